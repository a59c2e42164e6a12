// Address lists as users write them, read so that no address of them goes astray.
#include "mail/address_list.h"

namespace kv::mail {

namespace {

constexpr std::size_t None = std::string_view::npos;

std::string_view Trimmed(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == None) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

// One entry of the list as written: where it stands and what its structure says about it.
struct TEntry {
    std::size_t Begin = 0, End = 0;
    int AtSigns = 0;             // outside quotes and comments
    bool AtInComment = false;    // "c@kunde.test (d@kunde.test)": an address the mail would not reach
    bool StrayQuote = false;     // a quote that no later quote closes
    bool Group = false;          // "Name: members;", which a mail carries as no recipient
    std::size_t AngleAt = None;  // the first "<" outside quotes and comments
    char EndedBy = 0;            // the separator after it; 0 at the end of the text
};

// Where the last quote stands that can close a quoted string: one that no odd run of backslashes
// escapes. A quote opened after it is never closed.
std::size_t LastClosingQuote(std::string_view text) {
    for (std::size_t at = text.size(); at-- > 0;) {
        if (text[at] != '"') continue;
        std::size_t backslashes = 0;
        while (backslashes < at && text[at - 1 - backslashes] == '\\') ++backslashes;
        if (backslashes % 2 == 0) return at;
    }
    return None;
}

// The entries between the separators, with quoted strings (and their escapes), comments and angle
// brackets passed over. A group runs to its ";", its members' commas included. A quote that is never
// closed opens nothing: it would hide the rest of the text, the separators and comments in it
// included; it marks its entry instead, which the reader then refuses, and the rest is read as
// written.
std::vector<TEntry> EntriesOf(std::string_view text) {
    std::vector<TEntry> entries;
    const std::size_t lastClosingQuote = LastClosingQuote(text);
    TEntry entry;
    bool quoted = false, escaped = false, inAngle = false;
    int commentDepth = 0;
    auto finish = [&](std::size_t end, char separator) {
        entry.End = end;
        entry.EndedBy = separator;
        entries.push_back(entry);
        // The next entry starts after the separator; a group's piece holds its ";" already.
        const std::size_t next = separator == 0 || entry.Group ? end : end + 1;
        entry = TEntry();
        entry.Begin = next;
    };
    for (std::size_t at = 0; at < text.size(); ++at) {
        const char c = text[at];
        if (escaped) {
            escaped = false;
        } else if ((quoted || commentDepth > 0) && c == '\\') {
            escaped = true;
        } else if (quoted) {
            quoted = c != '"';
        } else if (commentDepth > 0) {
            commentDepth += c == '(' ? 1 : c == ')' ? -1 : 0;
            entry.AtInComment = entry.AtInComment || c == '@';
        } else if (c == '"') {
            quoted = lastClosingQuote != None && at < lastClosingQuote;
            entry.StrayQuote = entry.StrayQuote || !quoted;
        } else if (c == '(') {
            commentDepth = 1;
        } else if (c == '@') {
            ++entry.AtSigns;
        } else if (c == '<') {
            if (entry.AngleAt == None) entry.AngleAt = at;
            inAngle = true;
        } else if (c == '>') {
            inAngle = false;
        } else if (inAngle) {
            continue;
        } else if (c == ':') {
            entry.Group = true;
        } else if (c == ';' && entry.Group) {
            finish(at + 1, c);  // the group with its closing ";"
        } else if (c == ',' && !entry.Group) {
            finish(at, c);
        } else if (c == ';') {
            finish(at, c);
        }
    }
    finish(text.size(), 0);
    return entries;
}

// "Müller, Hans <hans@firma.de>": a name without an address before a comma and a named address
// in angle brackets are one entry.
bool IsNameBefore(std::string_view text, const TEntry& entry, const TEntry& next) {
    return !entry.Group && entry.AtSigns == 0 && entry.EndedBy == ',' &&
           !Trimmed(text.substr(entry.Begin, entry.End - entry.Begin)).empty() && !next.Group &&
           next.AtSigns == 1 && next.AngleAt != None &&
           !Trimmed(text.substr(next.Begin, next.AngleAt - next.Begin)).empty();
}

bool IsWholeAddress(const std::string& address) {
    const std::size_t at = address.find('@');
    return at != std::string::npos && at > 0 && at + 1 < address.size();
}

}  // namespace

TAddressList ReadAddressList(std::string_view text) {
    TAddressList list;
    std::vector<TEntry> entries = EntriesOf(text);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TEntry entry = entries[i];
        if (i + 1 < entries.size() && IsNameBefore(text, entry, entries[i + 1])) {
            entry.End = entries[i + 1].End;
            entry.AtSigns = 1;
            entry.AtInComment = entry.AtInComment || entries[i + 1].AtInComment;
            entry.StrayQuote = entry.StrayQuote || entries[i + 1].StrayQuote;
            ++i;
        }
        const std::string piece(Trimmed(text.substr(entry.Begin, entry.End - entry.Begin)));
        if (piece.empty()) continue;
        std::vector<TMailAddress> read;
        if (!entry.Group && !entry.AtInComment && !entry.StrayQuote && entry.AtSigns == 1)
            read = ParseAddressList(piece);
        if (read.size() == 1 && IsWholeAddress(read[0].Address))
            list.Addresses.push_back(read[0]);
        else
            list.Unread.push_back(piece);
    }
    return list;
}

}  // namespace kv::mail
