#include "tests/e2e_mainwin/mainwin_fixture.h"

#include "appdata/app_services.h"
#include "appdata/db_handler.h"
#include "host/browser/edge_browser_wrapper.h"
#include "tests/support/sqlite_file.h"

#include <cstdio>
#include <fstream>

#include <nlohmann/json.hpp>

namespace kv::test {

namespace {

// Just enough of the main window for the project to be created by the application database.
class TProjectMaker : public kv::appdata::IMainServices {
public:
    kv::appdata::TDbHandler& DbHandler() override { return FDb; }
    kv::base::TRegistrySettings* RegistrySettings() override { return nullptr; }
    std::string ProjectFileName() const override { return {}; }
    bool ExecuteScriptNoRes(const std::string&) override { return false; }
    std::string UIOrigin() const override { return "https://kalvora.invalid"; }
    std::string CompactXML(const std::string& xml) override { return xml; }
    void GetOAuth2Providers(kv::base::TStringList& list) override { list.Clear(); }
    std::string GetOAuth2ProviderIdFromName(const std::string&) override { return {}; }
    kv::appdata::TDbHandler FDb;
};

}  // namespace

std::int64_t MakeProjectWithInvoice(const std::filesystem::path& project) {
    {
        TProjectMaker maker;
        kv::db::TDatabaseSettings settings;
        settings.SetSQlite(project.parent_path().string(), project.filename().string());
        maker.FDb.SetDatabaseSettings(settings);
        maker.FDb.CloseDatabase();
    }
    // [{"BuyerName":"Anna Berg"}] as the documents keep their buyer's data.
    ExecSql(project.string(),
            "INSERT INTO Buyers (BuyerName, BuyerCity) VALUES ('Anna Berg', 'Köln');"
            "INSERT INTO Documents (DocumentNumber, DocumentType, DocumentState, DocumentBuyersID, "
            "DocumentBuyersData,"
            " DocumentTotalAmount, DocumentCurrency) VALUES ('RE-1001', 'Invoice', 'Open', 1,"
            " 'W3siQnV5ZXJOYW1lIjoiQW5uYSBCZXJnIn1d', '182.66', 'EUR');");
    return 1;
}

void CopyFixtureUI(const std::filesystem::path& folder) {
    std::filesystem::copy(SourcePath("tests/e2e_mainwin/ui"), folder,
                          std::filesystem::copy_options::recursive);
}

std::filesystem::path WriteOpenRecorder(const std::filesystem::path& folder,
                                        const std::filesystem::path& log) {
    const auto program = folder / "open-recorder";
    // The log is replaced by rename, so a test never reads it half written.
    const std::string quoted = "'" + log.string() + "'";
    WriteWholeFile(program, "#!/bin/sh\n{ cat " + quoted + " 2>/dev/null; printf '%s\\n' \"$1\"; } > " + quoted +
                                ".$$ && mv " + quoted + ".$$ " + quoted + "\n");
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    return program;
}

std::string PdfText(const std::filesystem::path& pdf) {
    std::string text;
    if (FILE* pipe = ::popen(("pdftotext '" + pdf.string() + "' - 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
        ::pclose(pipe);
    }
    return text;
}

bool MouseClick(kv::host::TEdgeBrowserWrapper& browser, const std::string& selector) {
    const auto box = nlohmann::json::parse(
        browser.ExecuteScript("(function(){ var e = document.querySelector(" + nlohmann::json(selector).dump() +
                                  "); if (!e) return 'null'; e.scrollIntoView({block: 'center'});"
                                  " var r = e.getBoundingClientRect();"
                                  " return JSON.stringify({x: r.left + r.width / 2, y: r.top + r.height / 2}); })()",
                              true),
        nullptr, false);
    if (!box.is_object()) return false;
    for (const char* type : {"mouseMoved", "mousePressed", "mouseReleased"}) {
        nlohmann::json event{{"type", type}, {"x", box["x"]}, {"y", box["y"]}, {"button", "left"}, {"clickCount", 1}};
        browser.DefaultInterface()->CallDevToolsProtocolMethod("Input.dispatchMouseEvent", event.dump(), nullptr);
    }
    return true;
}

}  // namespace kv::test
