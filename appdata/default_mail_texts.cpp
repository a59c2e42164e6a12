// The default mail texts of a project: today's files and the earlier defaults they replace.
#include "appdata/default_mail_texts.h"

#include <map>
#include <set>
#include <vector>

#include <nlohmann/json.hpp>

#include "appdata/ansi_file.h"
#include "appdata/base64.h"
#include "base/text_encoding.h"
#include "database/sql_table.h"

namespace kv::appdata {

namespace {

// Replaces mail texts in a project that still equal an earlier default with today's default. The
// text files are first gathered into one history per type and state; then, in a single write
// transaction, the stored templates are decoded, compared in a normalized form and, on a match,
// encoded again with the new text. Templates are Base64 around JSON, and both writing paths go
// through the same ASCII-only dump, which escapes other characters and replaces invalid UTF-8
// instead of throwing.
std::string AsciiJson(const nlohmann::ordered_json& value) {
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// The text as it is compared with an earlier default: line ends as "\n", no blanks at its ends.
std::string ComparableText(const std::string& text) {
    std::string lines;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\r') {
            lines += text[i];
        } else {
            lines += '\n';
            // Skips the "\n" of a "\r\n" pair so that it counts as one line end; a lone "\r"
            // counts as one too. "\r\n A\rB \r\n" thus ends up as "A\nB".
            if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
        }
    }
    const char* blanks = " \t\n\v\f";
    const std::size_t first = lines.find_first_not_of(blanks);
    // A text of blanks only has no first character to start from; substr would throw on npos.
    if (first == std::string::npos) return {};
    return lines.substr(first, lines.find_last_not_of(blanks) - first + 1);
}

// Today's default and the earlier ones of one file.
struct TDefaultHistory {
    // Kept as read from the file, not normalized, because this text is what gets stored.
    std::string Today;
    std::set<std::string> Earlier;  // as ComparableText gives them
};

// Per "<Type>_<State>": the files of texts/earlier/ whose today's file is still there.
std::map<std::string, TDefaultHistory> DefaultHistories(const std::filesystem::path& textsFolder) {
    std::map<std::string, TDefaultHistory> histories;
    std::error_code error;
    // With the error code, a missing folder gives an empty iteration instead of an exception, and
    // so an empty map.
    for (const auto& entry : std::filesystem::directory_iterator(textsFolder / "earlier", error)) {
        const std::string name = entry.path().filename().string();
        if (!entry.is_regular_file() || entry.path().extension() != ".txt" || name.starts_with(".")) continue;
        // Cuts at the first dot, so "Invoice_Reminder.2.txt" and "Invoice_Reminder.1.txt" both
        // lead to "Invoice_Reminder" and share one history.
        const std::string stem = name.substr(0, name.find('.'));
        const std::filesystem::path today = textsFolder / (stem + ".txt");
        if (!std::filesystem::is_regular_file(today, error)) continue;
        TDefaultHistory& history = histories[stem];
        // Several earlier files can share a stem; today's text is loaded with the first of them.
        if (history.Today.empty()) history.Today = DefaultMailTextOfFile(today);
        history.Earlier.insert(ComparableText(DefaultMailTextOfFile(entry.path())));
    }
    return histories;
}

// The stored template with today's text, or empty when its text is no earlier default.
std::string RenewedTemplate(const std::string& stored, const TDefaultHistory& history) {
    // Parsing without exceptions turns broken JSON into a discarded value, which is_object()
    // rejects below. The ordered type keeps the stored key order.
    nlohmann::ordered_json body =
        nlohmann::ordered_json::parse(Base64DecodeString(stored), nullptr, false);
    if (!body.is_object() || !body.contains("Mailbody") || !body["Mailbody"].is_string()) return {};
    if (!history.Earlier.contains(ComparableText(body["Mailbody"].get<std::string>()))) return {};
    // Only the text is exchanged; other keys of the object survive.
    body["Mailbody"] = history.Today;
    return Base64EncodeString(AsciiJson(body));
}

}  // namespace

std::string DefaultMailTextOfFile(const std::filesystem::path& file) {
    return base::AutoDecodeUTF8(LoadFileAsAnsiString(file));
}

std::string StoredMailTemplate(const std::string& mailbody) {
    return Base64EncodeString(AsciiJson(nlohmann::ordered_json{{"Mailbody", mailbody}}));
}

int RenewEarlierDefaultMailTexts(db::TSQLDatabase& db, const std::filesystem::path& textsFolder) {
    const std::map<std::string, TDefaultHistory> histories = DefaultHistories(textsFolder);
    // Without histories there is nothing to compare, so no write transaction is opened.
    if (histories.empty()) return 0;

    struct TRenewal {
        std::int64_t Id;
        std::string Stored, Renewed;
    };
    if (!db.BeginWriteTransaction()) return 0;
    try {
        // Renewals are collected first, so the reading loop is finished before the first row
        // changes.
        std::vector<TRenewal> renewals;
        auto rows = db.GetTable("SELECT ID, DocumentType, DocumentState, DocumentTemplate FROM MailTemplates");
        for (; !rows->Eof(); rows->Next()) {
            // The key has to equal a file stem: "Invoice" and "Reminder1" look up
            // "Invoice_Reminder1".
            auto history = histories.find(rows->FieldAsWideString(1) + "_" + rows->FieldAsWideString(2));
            if (history == histories.end()) continue;
            const std::string stored = rows->FieldAsWideString(3);
            std::string renewed = RenewedTemplate(stored, history->second);
            if (!renewed.empty()) renewals.push_back({rows->FieldAsInt64(0), stored, std::move(renewed)});
        }
        int changed = 0;
        for (const TRenewal& renewal : renewals) {
            // The binds follow the order of the placeholders: new text, ID, text as read.
            db::TSQLBindValues binds;
            db::AddSQLBindValue(binds, renewal.Renewed);
            db::AddSQLBindValue(binds, renewal.Id);
            db::AddSQLBindValue(binds, renewal.Stored);
            // Adds 0 when the row no longer matches, so the sum counts real changes only.
            changed += static_cast<int>(
                db.ExecSQL("UPDATE MailTemplates SET DocumentTemplate = ? WHERE ID = ? AND DocumentTemplate = ?",
                           binds)
                    .AffectedRows);
        }
        db.Commit();
        return changed;
    } catch (...) {
        // Undoes the updates already made, so a failure leaves no half-renewed set, and passes the
        // error on to the caller.
        db.Rollback();
        throw;
    }
}

}  // namespace kv::appdata
