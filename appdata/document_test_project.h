#pragma once

// Test fixture of the document routes: a real project file opened through the application
// database, the repository's UI folder, a seller, buyers and products, and requests that go the
// whole way through the request intake.

#include <memory>
#include <regex>
#include <string>

#include <nlohmann/json.hpp>

#include "appdata/base64.h"
#include "appdata/db_lease.h"
#include "appdata/request_intake.h"
#include "appdata/test_main_services.h"
#include "appdata/text_replace.h"
#include "base/name_value_lists.h"
#include "base/stream.h"
#include "base/url_encoding.h"
#include "database/sql_table.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_seller.h"

namespace kv::appdata::test {

struct TReply {
    std::string Body;
    base::TStringList Headers;
};

class TDocumentTestProject {
public:
    TDocumentTestProject() : Services(kv::test::SourcePath("ui")) {
        Services.ProjectFile = (Dir / "project.kv").string();
        db::TDatabaseSettings settings;
        settings.SetSQlite(Dir.Path().string(), "project.kv");
        Db = std::make_unique<TDbHandler>();
        Db->SetDatabaseSettings(settings);
        Db->OpenDatabase();
        Services.Db = Db.get();
    }
    ~TDocumentTestProject() { Db->CloseDatabase(); }

    TReply Get(const std::string& pathAndQuery) {
        TReply reply;
        ProcessRequest(reply.Body, Services.UIOrigin() + pathAndQuery, "GET", nullptr, nullptr,
                       reply.Headers);
        return reply;
    }

    // A form the way the browser posts it: url-encoded name=value pairs to the bare path.
    TReply Post(const std::string& path, const base::TStringList& form) {
        std::string body;
        for (int i = 0; i < form.Count(); ++i)
            body += (i ? "&" : "") + base::URLEncodeText(form.Names(i)) + "=" +
                    base::URLEncodeText(form.ValueFromIndex(i));
        base::TStringList requestHeaders{"Content-Type=application/x-www-form-urlencoded"};
        base::TMemoryStream stream(body);
        TReply reply;
        ProcessRequest(reply.Body, Services.UIOrigin() + path, "POST", &requestHeaders, &stream,
                       reply.Headers);
        return reply;
    }

    std::int64_t AddSeller(const std::string& invoiceFormat = "RE-[Year]-[Number]",
                           const std::string& firstInvoice = "1000") {
        base::TStringList seller = kv::test::TestSeller(
            {"CompanyFirstInvoiceNumber=" + firstInvoice, "CompanyInvoiceNumberFormat=" + invoiceFormat,
             "CompanyFirstOfferNumber=500", "CompanyOfferNumberFormat=AN-[Number]",
             "CompanyFirstCreditNoteNumber=0", "CompanyCreditNoteNumberFormat=GS-[Number]",
             "CompanyEMailSettings=eyJTTVRQU2VydmVyIjoibWFpbC5leGFtcGxlIn0="});
        return Db->SaveSettings(seller, "SellerSettings", false, "");
    }

    std::int64_t AddBuyer(const std::string& name, const std::string& street, const std::string& postcode,
                          const std::string& city, const std::string& paymentDays = "14",
                          bool active = true) {
        base::TStringList buyer{"ID=0",
                                "BuyerName=" + name,
                                "BuyerId=K-" + name.substr(0, 3) + street.substr(0, 2),
                                "BuyerStreet=" + street,
                                "BuyerPostcode=" + postcode,
                                "BuyerCity=" + city,
                                "BuyerCountry=DE",
                                "BuyerEmailAdd=einkauf@example.org",
                                "BuyerPaymentDueDays=" + paymentDays,
                                std::string("BuyerActive=") + (active ? "1" : "0"),
                                "BuyerinternalCustomerId=77"};
        return Db->SaveSettings(buyer, "Buyers", false, "");
    }

    std::int64_t AddProduct(const std::string& id, const std::string& name, const std::string& price,
                            const std::string& taxName) {
        base::TStringList product{"ID=0",
                                  "ProductId=" + id,
                                  "ProductName=" + name,
                                  "ProductPrice=" + price,
                                  "ProductUnitCode=H87",
                                  "ProductTaxes_Name=" + taxName};
        return Db->SaveSettings(product, "Products", false, "");
    }

    // The stored row of a document as column=value entries; empty when there is none.
    std::unique_ptr<base::TStringList> Document(std::int64_t id) {
        return Db->GetAllFromTable("Documents", id)->GetAsTStringList(0);
    }

    std::int64_t DocumentCount() { return Db->CountInTable("Documents", "", ""); }

    // A statement of the test's own on the project's connection.
    void Exec(const std::string& sql) {
        TDbLease lease(*Db, db::opWriting);
        lease.Db().ExecSQL(sql);
    }

    kv::test::TTempDir Dir;
    TTestMainServices Services;
    std::unique_ptr<TDbHandler> Db;
};

// The JSON inside a Base64-wrapped column.
inline nlohmann::ordered_json DecodedJSON(const std::string& base64) {
    return nlohmann::ordered_json::parse(Base64DecodeString(base64));
}

// The value of "name=" in a URL-encoded text such as a redirect target.
inline std::string QueryValueOf(const std::string& text, const std::string& name) {
    std::size_t at = text.find(name + "=");
    if (at == std::string::npos) return {};
    at += name.size() + 1;
    return base::URLDecodeText(text.substr(at, text.find_first_of("&\"'", at) - at));
}

// The text of a double-quoted script literal as the browser reads it.
inline std::string UnescapeScriptLiteral(const std::string& literal) {
    std::string text;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        if (literal[i] != '\\' || i + 1 == literal.size()) {
            text += literal[i];
            continue;
        }
        char next = literal[++i];
        if (next == 'n')
            text += '\n';
        else if (next == 'u' && literal.compare(i + 1, 4, "003C") == 0)
            text += '<', i += 4;
        else
            text += next;
    }
    return text;
}

// The form fields as a page shows them after its restore script ran: what the browser posts back.
inline base::TStringList FormValuesOfPage(const std::string& page) {
    static const std::regex statement(
        R"re(\$\("\[name=\\"([^\\]+)\\"\]"\)\.val\( (HTMLEntityDecode\()?"((?:[^"\\]|\\.)*)")re");
    base::TStringList values;
    for (auto it = std::sregex_iterator(page.begin(), page.end(), statement); it != std::sregex_iterator();
         ++it) {
        std::string value = UnescapeScriptLiteral((*it)[3]);
        if ((*it)[2].matched) value = HTMLEntityDecode(value);
        base::SetStringsValue(values, (*it)[1].str(), value);
    }
    return values;
}

}  // namespace kv::appdata::test
