// Address lists as users write them, read so that no address of them goes astray.
#include "mail/address_list.h"

#include "base/punycode.h"
#include "mail/smtp_send.h"

namespace kv::mail {

namespace {

constexpr std::size_t None = std::string_view::npos;

std::string_view Trimmed(std::string_view text) {
    const std::size_t begin = text.find_first_not_of(" \t");
    if (begin == None) return {};
    return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

enum class TTokenKind { Word, Quoted, Comment, Special, Space, StrayQuote };

// A piece of the text as mail addresses are written: a quoted string with its escapes, a comment
// with the comments nested in it, one of the special characters, a run of blanks, or a run of
// anything else.
struct TToken {
    TTokenKind Kind;
    std::size_t Begin, End;
    bool HoldsAt = false;  // an "@" within a quoted string or a comment

    char Special(std::string_view text) const { return Kind == TTokenKind::Special ? text[Begin] : 0; }
};

bool IsSpecial(char c) {
    return c == '<' || c == '>' || c == '@' || c == ',' || c == ';' || c == ':' || c == ')';
}
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// The end of the quoted string that opens at text[open], past its closing quote; None when no quote
// closes it.
std::size_t QuotedEnd(std::string_view text, std::size_t open) {
    for (std::size_t at = open + 1; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '"')
            return at + 1;
    }
    return None;
}

// The end of the comment that opens at text[open], past its closing parenthesis; the end of the text
// when it is never closed.
std::size_t CommentEnd(std::string_view text, std::size_t open) {
    int depth = 0;
    for (std::size_t at = open; at < text.size(); ++at) {
        if (text[at] == '\\')
            ++at;
        else if (text[at] == '(')
            ++depth;
        else if (text[at] == ')' && --depth == 0)
            return at + 1;
    }
    return text.size();
}

// The text in one pass from its start. A quote that no later quote closes opens nothing: it would
// hide the rest of the text, the separators and comments in it included; it stands for itself, which
// the reader then refuses. Once one quote found no closing quote, none after it can find one (each
// later quote was escaped on the way), so no quote is looked for twice.
std::vector<TToken> TokensOf(std::string_view text) {
    std::vector<TToken> tokens;
    bool quotesClose = true;
    for (std::size_t at = 0; at < text.size();) {
        const char c = text[at];
        TToken token{TTokenKind::Word, at, at + 1};
        if (c == '"') {
            const std::size_t end = quotesClose ? QuotedEnd(text, at) : None;
            quotesClose = end != None;
            token = end == None ? TToken{TTokenKind::StrayQuote, at, at + 1}
                                : TToken{TTokenKind::Quoted, at, end};
        } else if (c == '(') {
            token = {TTokenKind::Comment, at, CommentEnd(text, at)};
        } else if (IsSpecial(c)) {
            token.Kind = TTokenKind::Special;
        } else if (IsBlank(c)) {
            while (token.End < text.size() && IsBlank(text[token.End])) ++token.End;
            token.Kind = TTokenKind::Space;
        } else {
            while (token.End < text.size() && !IsSpecial(text[token.End]) && !IsBlank(text[token.End]) &&
                   text[token.End] != '"' && text[token.End] != '(')
                ++token.End;
        }
        if (token.Kind == TTokenKind::Quoted || token.Kind == TTokenKind::Comment)
            token.HoldsAt = text.substr(token.Begin, token.End - token.Begin).find('@') != None;
        tokens.push_back(token);
        at = token.End;
    }
    return tokens;
}

// One entry of the list as written: its tokens and the separator after it (0 at the end of the text).
struct TEntry {
    std::size_t First = 0, Last = 0;  // tokens [First, Last)
    bool Group = false;               // "Name: members;", which a mail carries as no recipient
    char EndedBy = 0;
};

// The entries between the separators outside angle brackets. A group runs to its ";", its members'
// commas included.
std::vector<TEntry> EntriesOf(std::string_view text, const std::vector<TToken>& tokens) {
    std::vector<TEntry> entries;
    TEntry entry;
    bool inAngle = false;
    auto finish = [&](std::size_t last, char separator) {
        entry.Last = last;
        entry.EndedBy = separator;
        entries.push_back(entry);
        entry = TEntry();
        entry.First = last + (separator == 0 ? 0 : 1);
    };
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const char c = tokens[i].Special(text);
        if (c == '<')
            inAngle = true;
        else if (c == '>')
            inAngle = false;
        else if (inAngle)
            continue;
        else if (c == ':')
            entry.Group = true;
        else if (c == ';' && entry.Group)
            finish(i + 1, 0);  // the group with its ";", the next after it
        else if ((c == ',' && !entry.Group) || c == ';')
            finish(i, c);
    }
    finish(tokens.size(), 0);
    return entries;
}

std::string_view TextOf(std::string_view text, const std::vector<TToken>& tokens, std::size_t first,
                        std::size_t last) {
    if (first >= last) return {};
    return text.substr(tokens[first].Begin, tokens[last - 1].End - tokens[first].Begin);
}

// The first token of the entry that is the special character c; None when there is none.
std::size_t FindSpecial(std::string_view text, const std::vector<TToken>& tokens, const TEntry& entry,
                        char c) {
    for (std::size_t i = entry.First; i < entry.Last; ++i)
        if (tokens[i].Special(text) == c) return i;
    return None;
}

int BareAtSigns(std::string_view text, const std::vector<TToken>& tokens, const TEntry& entry) {
    int count = 0;
    for (std::size_t i = entry.First; i < entry.Last; ++i) count += tokens[i].Special(text) == '@';
    return count;
}

// "Müller, Hans <hans@firma.de>": a name without an address before a comma and a named address
// in angle brackets are one entry. A part with an "@" anywhere, quoted or in a comment, is never
// such a name: an address written there would vanish into the next one's display name.
bool IsNameBefore(std::string_view text, const std::vector<TToken>& tokens, const TEntry& entry,
                  const TEntry& next) {
    const std::string_view written = Trimmed(TextOf(text, tokens, entry.First, entry.Last));
    const std::size_t angle = FindSpecial(text, tokens, next, '<');
    return !entry.Group && entry.EndedBy == ',' && written.find('@') == None && !written.empty() && !next.Group &&
           BareAtSigns(text, tokens, next) == 1 && angle != None &&
           !Trimmed(TextOf(text, tokens, next.First, angle)).empty();
}

// The "@" signs of the entry that must each be the "@" of an address: all but those in a display
// name before "<…>" and in a quoted local part ("c(d@e)"@firma.de). One in a comment counts: the
// mail library would take it for a name, and nobody of that address would get the mail.
int AddressAtSigns(std::string_view text, const std::vector<TToken>& tokens, const TEntry& entry) {
    const std::size_t angle = FindSpecial(text, tokens, entry, '<');
    int count = 0;
    for (std::size_t i = entry.First; i < entry.Last; ++i) {
        const TToken& token = tokens[i];
        if (token.Special(text) == '@') ++count;
        if (!token.HoldsAt) continue;
        const bool displayName = token.Kind == TTokenKind::Quoted && angle != None && i < angle;
        const bool localPart = token.Kind == TTokenKind::Quoted && i + 1 < entry.Last &&
                               tokens[i + 1].Special(text) == '@' &&
                               (i == entry.First || tokens[i - 1].Kind == TTokenKind::Space ||
                                tokens[i - 1].Special(text) == '<');
        if (!displayName && !localPart) ++count;
    }
    return count;
}

// The address as the entry writes it: within its angle brackets, or the whole entry, without blanks
// and comments. Anything else after the brackets makes it no address.
std::string WrittenAddress(std::string_view text, const std::vector<TToken>& tokens, const TEntry& entry) {
    std::size_t first = entry.First, last = entry.Last;
    const std::size_t open = FindSpecial(text, tokens, entry, '<');
    if (open != None) {
        const std::size_t close = FindSpecial(text, tokens, entry, '>');
        if (close == None || close < open) return {};
        for (std::size_t i = close + 1; i < entry.Last; ++i)
            if (tokens[i].Kind != TTokenKind::Space && tokens[i].Kind != TTokenKind::Comment) return {};
        first = open + 1;
        last = close;
    }
    std::string address;
    for (std::size_t i = first; i < last; ++i)
        if (tokens[i].Kind != TTokenKind::Space && tokens[i].Kind != TTokenKind::Comment)
            address += text.substr(tokens[i].Begin, tokens[i].End - tokens[i].Begin);
    return address;
}

// A local part, an "@" and a domain: the "@" stands outside quotes ("anna@kunde.test" in quotes is
// a local part alone, which no server delivers).
bool IsWholeAddress(const std::string& address) {
    std::size_t at = None;
    for (std::size_t i = 0; i < address.size(); ++i) {
        if (address[i] == '"') {
            i = QuotedEnd(address, i);
            if (i == None) return false;
            --i;
        } else if (address[i] == '@') {
            at = i;
        }
    }
    return at != None && at > 0 && at + 1 < address.size();
}

// The one address of the entry, read by the mail library and checked against the text: it is taken
// only when it is the address written there, so that no other one reaches envelope and header.
std::vector<TMailAddress> AddressOf(std::string_view text, const std::vector<TToken>& tokens,
                                    const TEntry& entry) {
    for (std::size_t i = entry.First; i < entry.Last; ++i)
        if (tokens[i].Kind == TTokenKind::StrayQuote) return {};
    if (entry.Group || AddressAtSigns(text, tokens, entry) != 1) return {};
    std::vector<TMailAddress> read = ParseAddressList(Trimmed(TextOf(text, tokens, entry.First, entry.Last)));
    if (read.size() != 1 || !IsWholeAddress(read[0].Address) ||
        read[0].Address != WrittenAddress(text, tokens, entry))
        return {};
    return read;
}

}  // namespace

TAddressList ReadAddressList(std::string_view text) {
    TAddressList list;
    const std::vector<TToken> tokens = TokensOf(text);
    const std::vector<TEntry> entries = EntriesOf(text, tokens);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        TEntry entry = entries[i];
        if (i + 1 < entries.size() && IsNameBefore(text, tokens, entry, entries[i + 1])) {
            entry.Last = entries[i + 1].Last;
            ++i;
        }
        const std::string piece(Trimmed(TextOf(text, tokens, entry.First, entry.Last)));
        if (piece.empty()) continue;
        const std::vector<TMailAddress> read = AddressOf(text, tokens, entry);
        if (read.size() == 1)
            list.Addresses.push_back(read[0]);
        else
            list.Unread.push_back(piece);
    }
    return list;
}

std::string CopyListRefusal(std::string_view text) {
    const TAddressList list = ReadAddressList(text);
    const std::string field = "Im Feld „Kopie an (CC)“ unter „Meine Firma“ › „E-Mail-Versand“ ";
    if (list.Unread.empty()) {
        // Each address as the send puts it into the envelope.
        for (const TMailAddress& copy : list.Addresses)
            if (const auto fault = EnvelopeAddressFault(base::EMailAddressToIDNA(copy.Address)))
                return field + "ist die E-Mail-Adresse „" + ShownAddress(copy.Address) + "“ ungültig: " + *fault;
        return {};
    }
    const std::vector<std::string>& unread = list.Unread;
    std::string pieces;
    for (std::size_t i = 0; i < unread.size(); ++i)
        pieces += (i == 0 ? "" : i + 1 == unread.size() ? " und " : ", ") + ("„" + unread[i] + "“");
    const bool one = unread.size() == 1;
    return field + std::string(one ? "ist " : "sind ") + pieces +
           (one ? " keine einzelne E-Mail-Adresse" : " keine einzelnen E-Mail-Adressen") +
           "; wer darin steht, erhielte keine Kopie. Schreiben Sie jede Adresse für sich, getrennt durch "
           "Komma oder Semikolon.";
}

}  // namespace kv::mail
