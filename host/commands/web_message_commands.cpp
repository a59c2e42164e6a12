// The table of the web messages a page may post, and how a message is matched and its argument read.
#include "host/commands/web_message_commands.h"

#include "host/commands/action_areas.h"
#include "host/commands/command_host.h"
#include "host/commands/page_support_actions.h"
#include "host/commands/project_actions.h"

#include "appdata/base64.h"
#include "base/text_lists.h"

#include <algorithm>
#include <array>

namespace kv::host {

namespace {

// Equals takes the bare command only: "Quit" matches, "Quit now" does not. StartsWith leaves room
// for arguments after the command text.
enum class TMatch { Equals, StartsWith };

// How a row stores its arguments in the context.
enum class TCut {
    // Leaves the context's arguments as they were.
    None,
    MessageAndIdAfterColon,  // vS := the message, IDstring := the text after the first colon, trimmed
    PDFArguments,            // the ";" list after the first colon, at least three items
    // Cut like PDFArguments, but stored in the context's XML list.
    XMLArguments,
    FromPosition,        // vS := the text from Position (1-based) on
    Base64FromPosition,  // vS := the Base64 decoding of the text from Position on
    OpenFileName,        // the path between "<" and ">"
};

// Position is used by the two FromPosition cuts and must be the length of the command text plus
// one. "SendMail: " has 10 characters, so its row says 11; changing a command text means changing
// this number too.
struct TCommandRow {
    std::string_view Command;
    TWebCommandAction Run;
    TMatch Match;
    std::array<std::string_view, 4> Texts;  // any of them; empty entries unused
    TCut Cut = TCut::None;
    std::size_t Position = 0;
};

// What a window closed during a mail action shows until the mail is sent and the program ends.
constexpr std::string_view MailStillSendingText = "Die E-Mail wird noch versendet. Das Programm wird danach beendet.";

// The areas' actions, reached through the window that carries the command out.
void SavePDF(ICommandHost& host, TWebMessageContext& c) {
    // The lambda captures host and c by reference, so both must live until the action has run.
    host.RunRecordedAction([&] { host.DocumentOutputActions().SavePDF(c); }, "");
}
void SaveXML(ICommandHost& host, TWebMessageContext& c) {
    host.RunRecordedAction([&] { host.DocumentOutputActions().SaveXML(c); }, "");
}
void KositValidator(ICommandHost& host, TWebMessageContext& c) {
    host.ValidationActions().KositValidator(c);
}
void XsdValidator(ICommandHost& host, TWebMessageContext& c) {
    host.ValidationActions().XsdValidator(c);
}
void VisualizePDFXML(ICommandHost& host, TWebMessageContext& c) {
    host.ValidationActions().VisualizePDFXML(c);
}
void TestEMail(ICommandHost& host, TWebMessageContext& c) {
    // The text is copied into a string of its own for the call, unlike the PDF and XML actions,
    // which pass an empty one.
    host.RunRecordedAction([&] { host.MailActions().TestEMail(c); }, std::string(MailStillSendingText));
}
void SendMail(ICommandHost& host, TWebMessageContext& c) {
    host.RunRecordedAction([&] { host.MailActions().SendMail(c); }, std::string(MailStillSendingText));
}
void OnlineUpdateExecute(ICommandHost& host, TWebMessageContext& c) {
    host.SettingsActions().OnlineUpdateExecute(c);
}
void OAuth2ManageApps(ICommandHost& host, TWebMessageContext& c) {
    host.SettingsActions().OAuth2ManageApps(c);
}
void ChangePDFSignatureSettings(ICommandHost& host, TWebMessageContext& c) {
    host.SettingsActions().ChangePDFSignatureSettings(c);
}
void RepairInstallation(ICommandHost& host, TWebMessageContext& c) {
    host.SettingsActions().RepairInstallation(c);
}

// The table, in the order the rows are tested.
const TCommandRow kCommandTable[] = {
    {"Quit", QuitAction, TMatch::Equals, {"Quit"}},
    {"OnlineUpdateExecute", OnlineUpdateExecute, TMatch::Equals, {"OnlineUpdateExecute"}},
    {"NewDatabase", NewDatabaseAction, TMatch::Equals, {"NewDatabase"}},
    {"OpenDatabase", OpenDatabaseAction, TMatch::Equals, {"OpenDatabase"}},
    {"OpenNamedDatabase",
     OpenNamedDatabaseAction,
     TMatch::StartsWith,
     {"OpenDatabase: <"},
     TCut::OpenFileName},
    {"BuyersExport", BuyersExportAction, TMatch::StartsWith, {"BuyersExport"}},
    {"ProductsExport", ProductsExportAction, TMatch::StartsWith, {"ProductsExport"}},
    {"ClosenewWindow", CloseSendingWindowAction, TMatch::Equals, {"ClosenewWindow"}},
    {"ClosenewWindowAndShowErrorMessage",
     CloseSendingWindowWithErrorAction,
     TMatch::StartsWith,
     {"ClosenewWindowAndShowErrorMessage: "},
     TCut::MessageAndIdAfterColon},
    {"BuyerIntoDocument",
     BuyerIntoDocumentAction,
     TMatch::StartsWith,
     {"_fromNewBuyer:", "_fromDocumentEdit:"},
     TCut::MessageAndIdAfterColon},
    {"ProductIntoDocument",
     ProductIntoDocumentAction,
     TMatch::StartsWith,
     {"_fromDocumentProductEdit"},
     TCut::MessageAndIdAfterColon},
    {"CreatePDF",
     SavePDF,
     TMatch::StartsWith,
     {"CreatePDF: ", "CreateDeliveryNote: ", "CreatePDFZUGFeRD: ", "CreatePDFXRechnung3: "},
     TCut::PDFArguments},
    {"CreateXML",
     SaveXML,
     TMatch::StartsWith,
     {"CreateXMLZUGFeRD: ", "CreateXRechnung3: "},
     TCut::XMLArguments},
    {"GetSourceCode", GetSourceCodeAction, TMatch::StartsWith, {"GetSourceCode"}},
    {"KositValidator", KositValidator, TMatch::StartsWith, {"KositValidator"}},
    {"XsdValidator", XsdValidator, TMatch::StartsWith, {"XsdValidator"}},
    {"VisualizePDFXML", VisualizePDFXML, TMatch::StartsWith, {"VisualizePDFXML"}},
    {"OAuth2ManageApps", OAuth2ManageApps, TMatch::Equals, {"OAuth2ManageApps"}},
    {"TestEMail", TestEMail, TMatch::StartsWith, {"TestEMail: "}, TCut::FromPosition, 12},
    {"SendMail", SendMail, TMatch::StartsWith, {"SendMail: "}, TCut::FromPosition, 11},
    {"Preview", PreviewAction, TMatch::StartsWith, {"Preview: "}, TCut::Base64FromPosition, 10},
    {"EmbeddedDocumentDownload",
     EmbeddedDocumentDownloadAction,
     TMatch::StartsWith,
     {"embeddedDocument_download: "},
     TCut::FromPosition,
     28},
    {"ChangePDFSignatureSettings",
     ChangePDFSignatureSettings,
     TMatch::Equals,
     {"ChangePDFSignatureSettings"}},
    {"DocumentsExport",
     DocumentsExportAction,
     TMatch::StartsWith,
     {"documentsexport: "},
     TCut::FromPosition,
     18},
    {"RepairInstallation", RepairInstallation, TMatch::StartsWith, {"RepairInstallation"}},
};

// Unused entries of Texts are empty, and every string starts with an empty one. Without the skip,
// a StartsWith row with a free entry would match each message and hide the rows after it.
bool RowMatches(const TCommandRow& row, const std::string& text) {
    return std::any_of(row.Texts.begin(), row.Texts.end(), [&](std::string_view command) {
        if (command.empty()) return false;
        return row.Match == TMatch::Equals ? text == command : text.starts_with(command);
    });
}

std::string Trimmed(std::string_view text) {
    // Blanks here are the space and the control characters below it. The cast matters where char
    // is signed: bytes of UTF-8 letters such as "ü" would be negative and be cut off as blanks.
    auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return std::string(text);
}

// The ";" items after the first colon, at least three.
base::TStringArray ArgumentList(const std::string& text) {
    // Filling up to three lets callers read the first three items without a length check; missing
    // ones are empty. For "CreatePDF: 17;2" the text given to the split is " 17;2", and an empty
    // third item is added if the split yields two.
    base::TStringArray items;
    base::SplitToStringArray(TextAfterFirstColon(text), ";", items);
    while (items.size() < 3) items.emplace_back();
    return items;
}

// Position counts from 1. "SendMail: abc" with 11 gives "abc"; the bare "SendMail: " gives an
// empty string, since index 10 is not below its length of 10. Position 0 wraps to the largest
// value and gives an empty string as well.
std::string FromPosition(const std::string& text, std::size_t position) {
    return position - 1 < text.size() ? text.substr(position - 1) : std::string();
}

// The path of "OpenDatabase: <path>": the text after the first "<" up to its first ">".
std::string OpenFileNameOf(const std::string& text) {
    // "OpenDatabase: </data/a.db>" gives "/data/a.db". The row's command text ends in "<", so a
    // matched message has one. The path ends at the first ">", even if the file name itself holds
    // that character; without a closing ">" the result is empty, and OpenNamedDatabaseAction then
    // finds no such file.
    std::string rest = text.substr(text.find('<') + 1);
    std::size_t close = rest.find('>');
    return close == std::string::npos ? std::string() : rest.substr(0, close);
}

}  // namespace

// Later colons stay in the result, and so does the blank that follows the first one: "a: b:c"
// gives " b:c". Callers that need a clean id trim it themselves.
std::string TextAfterFirstColon(std::string_view text) {
    std::size_t colon = text.find(':');
    return colon == std::string_view::npos ? std::string() : std::string(text.substr(colon + 1));
}

// The rows are tried in table order, and the context is written only after a match. A new row
// whose command text begins with that of an earlier StartsWith row would never be reached, so the
// longer text has to come first.
std::optional<TMatchedWebMessage> MatchWebMessage(const std::string& text, TWebMessageContext& context) {
    for (const TCommandRow& row : kCommandTable) {
        if (!RowMatches(row, text)) continue;
        // Command is a view of a literal in the static table, so it stays valid after the return.
        TMatchedWebMessage matched{row.Command, row.Run};
        switch (row.Cut) {
            case TCut::None:
                break;
            case TCut::MessageAndIdAfterColon:
                // vS keeps the whole message including its command text, which is what tells the
                // two forms of a row such as BuyerIntoDocument apart. "_fromNewBuyer: 5" gives the
                // id "5"; a message without a colon gives an empty id.
                context.vS = text;
                context.IDstring = Trimmed(TextAfterFirstColon(text));
                break;
            case TCut::PDFArguments:
            case TCut::XMLArguments: {
                base::TStringArray items = ArgumentList(text);
                // The id is copied before the list is moved into the context below; reading it
                // afterwards would find a moved-from list. ArgumentList returns at least three
                // items, so front() always exists.
                context.IDstring = items.front();
                // The full message stays available because several commands share a row:
                // "CreatePDF: " and "CreateDeliveryNote: " both run SavePDF and differ only in
                // this text.
                context.vS = text;
                (row.Cut == TCut::PDFArguments ? context.PDFArguments : context.XMLArguments) =
                    std::move(items);
                break;
            }
            case TCut::FromPosition:
                // For "documentsexport: {...}" the row's position 18 leaves just the JSON that
                // DocumentsExportAction parses.
                context.vS = FromPosition(text, row.Position);
                break;
            case TCut::Base64FromPosition:
                // The part after the command text is cut off first, because "Preview: " itself is
                // not part of the encoded data.
                context.vS = appdata::Base64DecodeString(FromPosition(text, row.Position));
                break;
            case TCut::OpenFileName:
                // Linux paths keep their "/"; the program's own separator is the path delimiter.
                context.OpenFileName = OpenFileNameOf(text);
                break;
        }
        return matched;
    }
    // No row matched: the context is unchanged and no action is named.
    return std::nullopt;
}

std::string DocumentTypeFileName(const std::string& documentType, bool forPDF) {
    if (documentType == "Invoice") return "Rechnung";
    if (documentType == "Offer") return "Angebot";
    if (documentType == "CreditNote") return "Gutschrift";
    // With forPDF false a delivery note falls through to the last line and keeps the name
    // "DeliveryNote", as does a type not listed here.
    if (documentType == "DeliveryNote" && forPDF) return "Lieferschein";
    return documentType;
}

}  // namespace kv::host
