/*
 * Drives ProcessRequest with GET and POST requests and returns the reply text, leaving the
 * response headers in Headers. The constructor first writes the page files into the UI folder that
 * the base class created, then opens the project. The static helpers build the script statements
 * that tests look for in a reply.
 */
#pragma once

// A project with a UI folder of small pages, requested through the real request intake: tests of
// routes that answer with pages, redirects and script replies.

#include <string>

#include "appdata/request_intake.h"
#include "appdata/test_project.h"
#include "base/stream.h"

namespace kv::appdata::test {

class TPagesTest : public TProjectTest {
protected:
    TPagesTest() {
        const auto ui = Dir / "ui";
        kv::test::WriteWholeFile(ui / "dashboard.html", "<title>Dashboard</title><sidebar>S</sidebar>");
        kv::test::WriteWholeFile(ui / "blank.html", "<html><body></body></html>");
        kv::test::WriteWholeFile(ui / "document_template.html",
                                 "<html><document_generator>generated</document_generator><p>T</p></html>");
        for (const char* page : {"buyerslist.html", "productslist.html", "buyeredit.html", "productedit.html",
                                 "settings.html", "buyers_import.html", "products_import.html"})
            kv::test::WriteWholeFile(ui / page, std::string("<title>") + page + "</title><sidebar></sidebar></body>");
        Open();
    }

    std::string Get(const std::string& path) {
        std::string reply;
        // Cleared for each request, so that Headers describes the latest reply only.
        Headers.Clear();
        ProcessRequest(reply, Origin + path, "GET", nullptr, nullptr, Headers, false);
        return reply;
    }
    std::string Post(const std::string& path, const std::string& form,
                     const std::string& contentType = "application/x-www-form-urlencoded") {
        // The content type can be changed to send another kind of body, such as JSON. These
        // headers and the stream live only for this call.
        base::TStringList requestHeaders{"Content-Type=" + contentType};
        base::TMemoryStream stream(form);
        std::string reply;
        Headers.Clear();
        ProcessRequest(reply, Origin + path, "POST", &requestHeaders, &stream, Headers, false);
        return reply;
    }
    // The statement of the restore script that fills the form field name with value.
    static std::string FieldRestore(const std::string& name, const std::string& value) {
        // The value is inserted as it is, so it must be passed already escaped the way the script
        // shows it. Name "A" and value "b" give $("[name=\"A\"]").val( HTMLEntityDecode("b") );
        return "$(\"[name=\\\"" + name + "\\\"]\").val( HTMLEntityDecode(\"" + value + "\") );";
    }
    static std::string CheckBoxTicked(const std::string& name) {
        return "$(\"input:checkbox[name=\\\"" + name + "\\\"]\").prop(\"checked\", true);";
    }
    static bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

    // The same text as UIOrigin of the services double; change both together.
    const std::string Origin = "https://kalvora.ui";
    base::TStringList Headers;
};

}  // namespace kv::appdata::test
