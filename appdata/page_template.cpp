// The page-template engine: the UI folder's pages with their fragments, sidebar and placeholders.
#include "appdata/page_template.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "appdata/ansi_file.h"
#include "appdata/app_services.h"
#include "appdata/script_quoting.h"
#include "appdata/text_replace.h"
#include "base/exceptions.h"
#include "base/json_text.h"
#include "base/name_value_lists.h"
#include "base/shared_records.h"
#include "base/tag_blocks.h"
#include "base/text_search.h"

#ifndef KV_VERSION_MAJOR
// Turns an HTML template into a finished page by text replacement, without parsing the HTML.
// ExpandPageTemplate merges the sidebar, then the fragments, then the placeholders, so text
// brought in by one step is still seen by the next. After that it collects JavaScript for the
// saved values, page variables, message pop-up and background, and puts it in front of the closing
// body tag. Saved names and values, extra values and message texts pass through the inline-script
// escaping helpers before they join that code. No page or fragment is kept here between calls.
#define KV_VERSION_MAJOR 0
// Only the major macro is tested, so a build that defines it must define the other three too. With
// these zeros the version text reads x64 0.00 [0.00.0.0000].
#define KV_VERSION_MINOR 0
#define KV_VERSION_PATCH 0
#define KV_VERSION_TWEAK 0
#endif

namespace kv::appdata {

namespace {

// Indexed by TMessageKind, so the order must match the enum: mkSuccess is 3 and gives "success".
constexpr std::array<const char*, 5> kMessageKindNames = {"normal", "info", "alert", "success", "error"};

// Values that hold JSON text: restored as they are, without HTML entity decoding.
constexpr std::array<const char*, 6> kJsonColumns = {
    "DocumentBuyersData",      "DocumentData",      "DocumentLogisticsServiceCharge",
    "DocumentAllowanceCharge", "DocumentPositions", "DocumentTaxStack"};

constexpr const char* kProductName = "Kalvora";
// The 1.21 here is plain text and does not follow the KV_VERSION macros, so the two have to be
// changed separately.
constexpr const char* kFullProductName = "Kalvora 1.21";
constexpr const char* kProductWebsite = "https://www.kalvora.example/";
constexpr const char* kProductOrderWebsite = "https://www.kalvora.example/order";

// Goes into the ready handler as it stands, right behind other statements, so it has to remain a
// complete statement with its own semicolon.
constexpr const char* kCanceledBackground =
    "$(\"body,din-5008,textfeld,.PositionsTable\").each(function() {$(this).css(\"background-image\", "
    "\"url('images/canceled.png')\") });";
constexpr const char* kDraftBackground =
    "$(\"body,din-5008,textfeld,.PositionsTable\").each(function() {$(this).css(\"background-image\", "
    "\"url('images/pencil.png')\") });";

bool HasKind(const TSelectorKinds& kinds, const char* kind) {
    for (const auto& k : kinds)
        if (k == kind) return true;
    return false;
}

bool IsJsonColumn(const std::string& name) {
    for (const char* column : kJsonColumns)
        if (name == column) return true;
    return false;
}

// Joins the two parts without a separator, so the root folder must already end in one.
std::string UIFile(const std::string& name) {
    return Main().UIRootFolder() + name;
}

std::string Title(const std::string& page) {
    return base::ExtractTagContent(page, "<title>", "</title>");
}

// Pages are told apart by their title, not by file name. The dashboard owns the sidebar and only
// loses the marks around it; a page with another title gets its own sidebar content replaced by
// the dashboard's. The dashboard is loaded for such a page even if it has no sidebar block.
std::string ApplySidebar(std::string page) {
    if (Title(page) == "Dashboard") return base::RemoveTagMarks(page, "<sidebar>", "", true);
    std::string dashboard = LoadPageFile(UIFile("dashboard.html"));
    std::string sidebar = base::ExtractTagContent(dashboard, "<sidebar>", "</sidebar>");
    return base::ReplaceTagBlocks(page, "<sidebar>", "</sidebar>", sidebar, true);
}

std::string InsertFragments(std::string page) {
    // The blocks are collected before anything is replaced, so an insert mark that occurs only
    // inside a fragment is not expanded.
    std::vector<std::string> blocks;
    std::size_t from = 0;
    for (int at = base::PosIgnoreCase("<insert ", page, 1); at;
         at = base::PosIgnoreCase("<insert ", page, static_cast<int>(from) + 1)) {
        // PosIgnoreCase counts from 1 and returns 0 for no match, while substr counts from 0. A
        // mark at the very start gives at = 1 and pieceStart = 8, just behind the eight characters
        // of the mark.
        std::size_t pieceStart = static_cast<std::size_t>(at - 1) + 8;
        int next = base::PosIgnoreCase("<insert ", page, static_cast<int>(pieceStart) + 1);
        std::string piece = page.substr(
            pieceStart, next ? static_cast<std::size_t>(next - 1) - pieceStart : std::string::npos);
        std::size_t close = piece.find("</insert>");
        // Rebuilds the block's text to serve as the search key for the replacement below. The
        // piece may run on to the next mark, so it is cut at the closing tag.
        blocks.push_back("<insert " + piece.substr(0, close) + "</insert>");
        from = pieceStart;
    }
    for (const std::string& block : blocks) {
        std::size_t src = block.find("src=\"");
        // A missing src and a missing closing quote both leave end at npos and raise the same
        // exception as a file that cannot be opened.
        std::size_t end = src == std::string::npos ? src : block.find('"', src + 5);
        if (end == std::string::npos)
            throw base::EFOpenError("Fragment ohne Dateiname: " + block.substr(0, 80));
        // With src at 8 and the closing quote at 22, the name starts at 13 and is 22 - 8 - 5 = 9
        // characters long, as in frag.html.
        std::string fragment = LoadPageFile(UIFile(block.substr(src + 5, end - src - 5)));
        // Replaces identical blocks together; a later pass for the same block then finds nothing
        // left to replace.
        page = ReplaceAll(page, block, fragment);
    }
    return page;
}

std::string CopyrightText() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_year counts from 1900, hence the addition.
    return ReplaceAll(std::string(base::CopyrightFormat), "%s", std::to_string(1900 + local.tm_year));
}

// The @ is part of each key, so replacing @PRODUCTNAME leaves @FULLPRODUCTNAME alone. A new key
// must not begin with one that is replaced before it, or its front part would be consumed first.
std::string ReplacePlaceholders(std::string page) {
    page = ReplaceAll(page, "@PRODUCTNAME", kProductName);
    page = ReplaceAll(page, "@PRODUCTVERSION", GetProductVersionText());
    page = ReplaceAll(page, "@FULLPRODUCTNAME", kFullProductName);
    page = ReplaceAll(page, "@COPYRIGHT", CopyrightText());
    page = ReplaceAll(page, "@PRODUCTWEBSITE", kProductWebsite);
    page = ReplaceAll(page, "@PRODUCTURL", kProductWebsite);
    page = ReplaceAll(page, "@PRODUCTORDERWEBSITE", kProductOrderWebsite);
    return page;
}

// Changes only A to Z, so the bytes of multi-byte UTF-8 characters stay intact.
std::string LowerAscii(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return text;
}

// The statements that put the saved values back into the page's fields.
std::string RestoreStatements(const TSelectorKinds& kinds, const base::TStringList& values) {
    const bool byName = HasKind(kinds, "name"), byId = HasKind(kinds, "#"), byClass = HasKind(kinds, ".");
    std::string statements;
    for (int i = 0; i < values.Count(); ++i) {
        const std::string rawName = values.Names(i);
        // Names starting with @ carry page messages such as @SuccessText, not field values. Names
        // with a bracket are left out as well.
        if (rawName.empty() || rawName.find('[') != std::string::npos || rawName.starts_with("@")) continue;
        // The name ends up in a JavaScript string inside an inline script, so it is escaped for
        // the string first and for the script element second.
        const std::string name = EscapeForInlineScript(base::EscapeJavaScriptString(rawName, '"'));
        const std::string value = values.ValueFromIndex(i);
        const std::string quoted = QuoteForInlineScript(value);
        // This test is case-sensitive and covers the prefix only: (bool)TRUE counts as a flag,
        // (BOOL)1 is restored as text.
        if (!value.starts_with("(bool)")) {
            if (byName) {
                // val() sets plain text, so entities must be decoded first. In JSON, decoding
                // could turn an encoded quote inside a string into a bare one and break the
                // syntax.
                if (IsJsonColumn(rawName))
                    statements += "$(\"[name=\\\"" + name + "\\\"]\").val( " + quoted + " );";
                else
                    statements +=
                        "$(\"[name=\\\"" + name + "\\\"]\").val( HTMLEntityDecode(" + quoted + ") );";
            }
            // html() parses its argument as markup, so entities need no decoding here. If ids and
            // classes are both wanted, one selector such as #Name,.Name serves both.
            if (byId)
                statements += "$(\"#" + name + (byClass ? ",." + name : "") + "\").html( " + quoted + " );";
            else if (byClass)
                statements += "$(\"." + name + "\").html( " + quoted + " );";
        } else if (byName) {
            std::string flag = LowerAscii(value);
            // A false flag adds no statement, so a box that the page's markup has ticked stays
            // ticked.
            if (flag == "(bool)1" || flag == "(bool)true") {
                statements += "$(\"input:checkbox[name=\\\"" + name + "\\\"]\").prop(\"checked\", true);";
                statements += "$(\"input:radio[name=\\\"" + name + "\\\"]\").prop(\"checked\", true);";
            }
        }
    }
    return statements;
}

std::string BackgroundCode(const base::TStringList& values) {
    // Any non-empty value switches the backgrounds on, even 0.
    if (values.Values("showDocumentAsHTMLPDF").empty()) return {};
    std::string state = values.Values("DocumentState"), type = values.Values("DocumentType");
    // Cancellation applies to every document type; the draft picture is limited to invoices and
    // credit notes.
    if (state == "Canceled") return kCanceledBackground;
    if (state == "Draft" && (type == "Invoice" || type == "CreditNote")) return kDraftBackground;
    return {};
}

}  // namespace

std::string GetStringValue(const std::string& name, const TStringValueArray& values) {
    for (const auto& entry : values)
        if (entry.name == name) return entry.value;
    return {};
}

std::string ExpandPageTemplate(const TSelectorKinds& kinds, const base::TStringList* values, std::string page,
                               const std::string& messageText, int messageKind,
                               const TStringValueArray& extraValues) {
    page = ApplySidebar(std::move(page));
    page = InsertFragments(std::move(page));
    page = ReplacePlaceholders(std::move(page));

    std::string restoreFunction, readyCode, backgroundCode;
    if (values) {
        std::string statements = RestoreStatements(kinds, *values);
        if (!statements.empty()) {
            // Once the fields are filled, the change event and the optional UpdateData let the
            // page's own code react to the restored values.
            restoreFunction =
                "function RestoreSavedData(){" + statements +
                "$(document).trigger(\"change\"); if(typeof UpdateData === \"function\") UpdateData(); }";
            readyCode += "RestoreSavedData();";
        }
    }
    std::string searchWord = GetStringValue("SearchWord", extraValues);
    if (!searchWord.empty()) readyCode += "SearchWord=" + QuoteForInlineScript(searchWord) + ";";
    std::string documentType = GetStringValue("showDocumentType", extraValues);
    if (!documentType.empty()) {
        std::string quoted = QuoteForInlineScript(documentType);
        // Filling in the declaration gives scripts that run before the ready handler the value
        // too. For Offer it becomes var showDocumentType="Offer"; and the ready code then assigns
        // it again.
        page = ReplaceAll(page, "var showDocumentType;", "var showDocumentType=" + quoted + ";");
        readyCode += "showDocumentType=" + quoted + ";";
    }
    if (values) backgroundCode = BackgroundCode(*values);
    if (!messageText.empty()) {
        // A kind outside 0 to 4 falls back to 0, so 7 shows a "normal" pop-up and never indexes
        // past the array.
        int kind =
            messageKind >= 0 && messageKind < static_cast<int>(kMessageKindNames.size()) ? messageKind : 0;
        readyCode += "ShowMessagePopup(" + QuoteForInlineScript(messageText) + ", " +
                     QuoteForInlineScript(kMessageKindNames[static_cast<std::size_t>(kind)]) + ");";
    }

    // The replacement keeps the closing body tag, so the next one finds it again and puts the
    // ready script behind this function. A page without that tag gets neither script.
    if (!restoreFunction.empty())
        page = ReplaceAll(page, "</body>", "<script>" + restoreFunction + "</script></body>");
    if (!readyCode.empty())
        page = ReplaceAll(
            page, "</body>",
            "<script>$(document).ready(function() { " + readyCode + backgroundCode + " });</script></body>");
    return page;
}

std::string LoadAndExpandPage(const TSelectorKinds& kinds, const base::TStringList* values,
                              const std::string& fileName, const std::string& messageText, int messageKind,
                              const TStringValueArray& extraValues) {
    return ExpandPageTemplate(kinds, values, LoadPageFile(UIFile(fileName)), messageText, messageKind,
                              extraValues);
}

std::string GetPageMessage(const base::TStringList& params) {
    // The order sets the priority and must match GetPageMessageKind, or a text would be shown with
    // the kind of another.
    for (const char* name : {"@SuccessText", "@FailureText", "@InfoText"}) {
        std::string text = base::GetStringsValue(params, name);
        if (!text.empty()) return text;
    }
    return {};
}

int GetPageMessageKind(const base::TStringList& params) {
    if (!base::GetStringsValue(params, "@SuccessText").empty()) return mkSuccess;
    if (!base::GetStringsValue(params, "@FailureText").empty()) return mkError;
    if (!base::GetStringsValue(params, "@InfoText").empty()) return mkInfo;
    return mkNone;
}

std::string FormatProductVersionText(int major, int minor, int release, int build) {
    char text[96];
    // The widths are minimums: build 45 prints as 0045, while 12345 keeps all its digits. Six
    // 32-bit numbers at their longest need 78 bytes with the terminator, so the buffer suffices.
    std::snprintf(text, sizeof text, "x64 %d.%02d [%d.%02d.%d.%04d]", major, minor, major, minor, release,
                  build);
    return text;
}

std::string GetProductVersionText() {
    return FormatProductVersionText(KV_VERSION_MAJOR, KV_VERSION_MINOR, KV_VERSION_PATCH, KV_VERSION_TWEAK);
}

}  // namespace kv::appdata
