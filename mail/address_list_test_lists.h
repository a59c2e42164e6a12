#pragma once
// Copy lists made at random from the pieces users write into "Kopie an (CC)", and what becomes of
// each by the rule: every "@" outside a quoted display name before "<...>" and outside a quoted
// local part is the "@" of exactly one address that gets the mail, else the list is refused. The
// reader here is the tests' own, made for these pieces only: it reads the text as RFC 5322 lexes
// it and takes an entry only in the plain forms below.

#include <cctype>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace kv::mail::test_lists {

struct TExpected {
    bool Refused = false;
    std::vector<std::string> Addresses;  // as written, in order; none when refused
};

// One list of one to four entries between "," and ";", from the seeded generator.
inline std::string RandomCopyList(std::mt19937& random) {
    auto pick = [&](const std::vector<std::string>& choices) { return choices[random() % choices.size()]; };
    const std::vector<std::string> addresses = {"anna@kunde.test", "bernd@kunde.test", "carl@kunde.test",
                                                "eva@kunde.test",  "jan@kunde.test",   "kai@bücher.test"};
    const std::vector<std::string> comments = {"Büro",
                                               "Büro; Zentrale",
                                               "Lager, Nord",
                                               "Büro \"Nord",
                                               "Büro \\\"Nord\\\"",
                                               "Büro (Nord) Zentrale",
                                               "alt: " + pick(addresses)};
    const std::vector<std::string> names = {"Hans",
                                            "Hans Berg",
                                            "\"Müller, Hans\"",
                                            "\"Müller; Hans\"",
                                            "\"" + pick(addresses) + "\"",
                                            "\"Büro \\\"Nord\\\"\"",
                                            "\"a\\\\\"",
                                            "Müller, Hans",
                                            "=?utf-8?q?B=C3=A4r?="};
    const std::string a = pick(addresses), b = pick(addresses);
    const std::vector<std::string> plain = {
        a,
        a + " (" + pick(comments) + ")",
        pick(names) + " <" + a + ">",
        "<" + a + ">",
        "\"c(d@e)\"@kunde.test",
        "",
    };
    const std::vector<std::string> tricky = {
        "\"" + a + "\"",
        "\"" + a + ", " + b + "\"",
        "\"" + a + "; " + b + "\"",
        "\"anna maria\"@kunde.test",
        "\"eva;nord\"@kunde.test",
        "\"eva,nord\"@kunde.test",
        "Buchhaltung",
        a + "\"",
        "\"" + a + ", " + b + " (Büro \"Nord)",
        a + " " + b,
        "Team: " + a + ", " + b + ";",
        "Anna <" + a,
        "Anna (" + b + ") <" + a + ">",
        "\"offen",
        a + ")",
    };
    const std::vector<std::string> separators = {",", ";", ", ", "; ", " ,", " ; "};
    std::string list;
    const int entries = 1 + static_cast<int>(random() % 4);
    for (int i = 0; i < entries; ++i) {
        if (i > 0) list += pick(separators);
        list += random() % 10 < 7 ? pick(plain) : pick(tricky);
    }
    return list;
}

namespace detail {

enum class TKind { Word, Quoted, Comment, Blank, Special };
struct TLexeme {
    TKind Kind;
    std::string Text;
    bool Is(char special) const { return Kind == TKind::Special && Text[0] == special; }
};

// The text as RFC 5322 lexes it: quoted strings and (nested) comments with their backslash pairs,
// blanks, the special characters, and words. None when a quote or a comment is never closed.
inline std::optional<std::vector<TLexeme>> Lex(const std::string& text) {
    const std::string specials = "<>@,;:)";
    std::vector<TLexeme> lexemes;
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i + 1;
        TKind kind = TKind::Word;
        if (text[i] == '"') {
            while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
            if (end >= text.size()) return std::nullopt;
            ++end;
            kind = TKind::Quoted;
        } else if (text[i] == '(') {
            int depth = 1;
            for (; end < text.size() && depth > 0; ++end) {
                if (text[end] == '\\')
                    ++end;
                else
                    depth += text[end] == '(' ? 1 : text[end] == ')' ? -1 : 0;
            }
            if (depth > 0) return std::nullopt;
            kind = TKind::Comment;
        } else if (text[i] == ' ') {
            while (end < text.size() && text[end] == ' ') ++end;
            kind = TKind::Blank;
        } else if (specials.find(text[i]) != std::string::npos) {
            kind = TKind::Special;
        } else {
            while (end < text.size() && specials.find(text[end]) == std::string::npos &&
                   std::string(" \"(").find(text[end]) == std::string::npos)
                ++end;
        }
        lexemes.push_back({kind, text.substr(i, end - i)});
        i = end;
    }
    return lexemes;
}

// A word of letters, digits, dots and the other characters RFC 5322 lets an atom hold; a
// backslash outside quotes is none of them.
inline bool IsAtom(const TLexeme& lexeme) {
    if (lexeme.Kind != TKind::Word) return false;
    for (const char c : lexeme.Text)
        if (!std::isalnum(static_cast<unsigned char>(c)) && static_cast<unsigned char>(c) < 0x80 &&
            std::string(".!#$%&'*+-/=?^_`{|}~").find(c) == std::string::npos)
            return false;
    return true;
}

struct TEntry {
    std::vector<TLexeme> Lexemes;  // without the blanks at either end
    char EndedBy = 0;
    bool HoldsAt() const {
        for (const TLexeme& lexeme : Lexemes)
            if (lexeme.Text.find('@') != std::string::npos) return true;
        return false;
    }
};

// local "@" domain at lexemes[at...]: a word or a quoted string, the "@", a word.
inline std::optional<std::string> AddrSpec(const std::vector<TLexeme>& lexemes, std::size_t at) {
    if (at + 3 > lexemes.size()) return std::nullopt;
    const TLexeme& local = lexemes[at];
    if ((!IsAtom(local) && local.Kind != TKind::Quoted) || !lexemes[at + 1].Is('@') ||
        !IsAtom(lexemes[at + 2]))
        return std::nullopt;
    return local.Text + "@" + lexemes[at + 2].Text;
}

// Only blanks and comments without an "@" from lexemes[at] on.
inline bool OnlyRemarksFrom(const std::vector<TLexeme>& lexemes, std::size_t at) {
    for (; at < lexemes.size(); ++at)
        if (lexemes[at].Kind != TKind::Blank &&
            (lexemes[at].Kind != TKind::Comment || lexemes[at].Text.find('@') != std::string::npos))
            return false;
    return true;
}

// A display name: atoms, quoted strings (an "@" in them is no address) and blanks.
inline bool IsName(const std::vector<TLexeme>& lexemes, std::size_t end) {
    for (std::size_t i = 0; i < end; ++i)
        if (!IsAtom(lexemes[i]) && lexemes[i].Kind != TKind::Quoted && lexemes[i].Kind != TKind::Blank)
            return false;
    return true;
}

// The address of an entry written "local@domain (remark)", "<local@domain>" or
// "Name <local@domain> (remark)"; named tells whether a name stands before the angle bracket.
inline std::optional<std::string> AddressOf(const TEntry& entry, bool* named = nullptr) {
    const std::vector<TLexeme>& lexemes = entry.Lexemes;
    std::size_t open = 0;
    while (open < lexemes.size() && !lexemes[open].Is('<')) ++open;
    std::optional<std::string> address;
    if (open == lexemes.size()) {
        address = AddrSpec(lexemes, 0);
        if (!address || !OnlyRemarksFrom(lexemes, 3)) return std::nullopt;
    } else {
        address = AddrSpec(lexemes, open + 1);
        if (!address || !IsName(lexemes, open) || open + 4 >= lexemes.size() || !lexemes[open + 4].Is('>') ||
            !OnlyRemarksFrom(lexemes, open + 5))
            return std::nullopt;
    }
    if (named) *named = open > 0 && open < lexemes.size();
    // What an envelope cannot carry: a blank, a list, brackets (only a quoted local part holds them).
    if (address->find_first_of(" ,;<>") != std::string::npos) return std::nullopt;
    return address;
}

}  // namespace detail

// What the rule makes of the list: refused, or the addresses that get the mail.
inline TExpected ExpectedCopies(const std::string& text) {
    using namespace detail;
    const TExpected refused{true, {}};
    const std::optional<std::vector<TLexeme>> lexemes = Lex(text);
    if (!lexemes) return refused;
    std::vector<TEntry> entries(1);
    bool inAngle = false;
    for (const TLexeme& lexeme : *lexemes) {
        if (lexeme.Is(':') && !inAngle) return refused;  // a group gives the mail to none of its members
        inAngle = lexeme.Is('<') || (inAngle && !lexeme.Is('>'));
        if (!inAngle && (lexeme.Is(',') || lexeme.Is(';'))) {
            entries.back().EndedBy = lexeme.Text[0];
            entries.emplace_back();
        } else if (lexeme.Kind != TKind::Blank || !entries.back().Lexemes.empty()) {
            entries.back().Lexemes.push_back(lexeme);
        }
    }
    for (TEntry& entry : entries)
        while (!entry.Lexemes.empty() && entry.Lexemes.back().Kind == TKind::Blank) entry.Lexemes.pop_back();

    TExpected expected;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const TEntry& entry = entries[i];
        if (entry.Lexemes.empty()) continue;
        bool named = false;
        // "Müller, Hans <hans@kunde.test>": a name without any "@" before a "," and a named address.
        if (entry.EndedBy == ',' && !entry.HoldsAt() && IsName(entry.Lexemes, entry.Lexemes.size()) &&
            i + 1 < entries.size()) {
            const std::optional<std::string> next = AddressOf(entries[i + 1], &named);
            if (next && named) {
                expected.Addresses.push_back(*next);
                ++i;
                continue;
            }
        }
        const std::optional<std::string> address = AddressOf(entry);
        if (!address) return refused;
        expected.Addresses.push_back(*address);
    }
    return expected;
}

}  // namespace kv::mail::test_lists
