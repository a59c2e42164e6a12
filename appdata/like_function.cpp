// LIKE with Unicode letter case for every project connection, in place of SQLite's own.
#include "appdata/like_function.h"

#include <sqlite3.h>

#include <stdexcept>
#include <string_view>

#include "base/case_mapping.h"
#include "base/utf8.h"

namespace kv::appdata {

namespace {

// One step of a pattern, its letters already lower-cased: a character, "_" or "%".
struct TLikeToken {
    enum TKind : unsigned char { Literal, AnyOne, AnyRun };
    TKind Kind;
    char32_t Char;
};

// A pattern turned into steps once, so a search over many rows reads it only once.
struct TLikePattern {
    std::vector<TLikeToken> Tokens;
    // The escape argument it was prepared with (a statement may pass another one on the next row).
    bool HasEscapeArgument = false;
    std::string EscapeArgument;
};

// The next character of text, lower-cased, and i moved past it. ASCII needs no decoding and no
// table: nearly every byte of a search takes this road.
inline char32_t NextLowerChar(std::string_view text, std::size_t& i) {
    const unsigned char byte = static_cast<unsigned char>(text[i]);
    if (byte < 0x80) {
        ++i;
        return byte >= 'A' && byte <= 'Z' ? byte + 32u : byte;
    }
    return base::LowerCaseChar(base::DecodeUTF8At(text, i));
}

inline void SkipChar(std::string_view text, std::size_t& i) {
    if (static_cast<unsigned char>(text[i]) < 0x80)
        ++i;
    else
        base::DecodeUTF8At(text, i);
}

inline char AsciiLower(unsigned char byte) { return static_cast<char>(byte >= 'A' && byte <= 'Z' ? byte + 32 : byte); }

// Moves i to the first place where a step matching the character c could match: past every ASCII
// byte that lower-cases to something else. A byte above ASCII stops it, because such characters
// may lower-case to ASCII letters (KELVIN SIGN to "k", capital I with dot to "i").
inline void SkipToCandidate(std::string_view text, std::size_t& i, char32_t c) {
    if (c >= 0x80) return;
    while (i < text.size()) {
        const unsigned char byte = static_cast<unsigned char>(text[i]);
        if (byte >= 0x80 || static_cast<char32_t>(AsciiLower(byte)) == c) return;
        ++i;
    }
}

std::u32string LowerCodePoints(std::string_view text) {
    std::u32string points;
    points.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) points += NextLowerChar(text, i);
    return points;
}

TLikePattern Prepare(std::string_view pattern, const std::string* escape) {
    TLikePattern prepared;
    prepared.HasEscapeArgument = escape != nullptr;
    if (escape) prepared.EscapeArgument = *escape;
    const std::u32string escapePoints = LowerCodePoints(escape ? std::string_view(*escape) : std::string_view());
    if (escapePoints.size() > 1) throw std::invalid_argument("ESCAPE expression must be a single character");
    const bool hasEscape = !escapePoints.empty();
    const char32_t escapeChar = hasEscape ? escapePoints[0] : 0;
    const std::u32string points = LowerCodePoints(pattern);
    prepared.Tokens.reserve(points.size());
    for (std::size_t p = 0; p < points.size(); ++p) {
        const char32_t c = points[p];
        const bool isEscape = hasEscape && c == escapeChar;
        // An escape character as the last one of the pattern stands for itself.
        if (isEscape && p + 1 < points.size())
            prepared.Tokens.push_back({TLikeToken::Literal, points[++p]});
        else if (c == U'%' && !isEscape)
            prepared.Tokens.push_back({TLikeToken::AnyRun, 0});
        else if (c == U'_')
            prepared.Tokens.push_back({TLikeToken::AnyOne, 0});
        else
            prepared.Tokens.push_back({TLikeToken::Literal, c});
    }
    return prepared;
}

// Wildcard matching that remembers the last "%" and retries from there: no recursion, no
// allocation, and time in proportion to pattern length times text length at worst. The text is
// lower-cased character by character as it is read.
bool Matches(const std::vector<TLikeToken>& tokens, std::string_view text) {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t p = 0, t = 0, starP = kNone, starT = 0;
    while (t < text.size()) {
        if (p < tokens.size()) {
            const TLikeToken& token = tokens[p];
            if (token.Kind == TLikeToken::AnyRun) {
                starP = ++p;
                if (p < tokens.size() && tokens[p].Kind == TLikeToken::Literal) SkipToCandidate(text, t, tokens[p].Char);
                starT = t;
                continue;
            }
            std::size_t next = t;
            const char32_t c = NextLowerChar(text, next);
            if (token.Kind == TLikeToken::AnyOne || token.Char == c) {
                ++p;
                t = next;
                continue;
            }
        }
        if (starP == kNone) return false;
        p = starP;
        SkipChar(text, starT);
        if (p < tokens.size() && tokens[p].Kind == TLikeToken::Literal) SkipToCandidate(text, starT, tokens[p].Char);
        t = starT;
    }
    while (p < tokens.size() && tokens[p].Kind == TLikeToken::AnyRun) ++p;
    return p == tokens.size();
}

std::string_view TextOf(sqlite3_value* value) {
    const unsigned char* text = sqlite3_value_text(value);
    return text ? std::string_view(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_value_bytes(value)))
                : std::string_view();
}

void DeletePattern(void* pattern) { delete static_cast<TLikePattern*>(pattern); }

TLikePattern PrepareArguments(sqlite3_value** argv, int argc) {
    if (argc < 3) return Prepare(TextOf(argv[0]), nullptr);
    const std::string escape(TextOf(argv[2]));
    return Prepare(TextOf(argv[0]), &escape);
}

// The prepared pattern of this call: the one kept with the statement while the pattern argument
// stays the same (SQLite keeps it for a constant or bound pattern and drops it when that changes),
// else a new one, handed to SQLite to keep. Null when SQLite could not keep it.
const TLikePattern* KeptPattern(sqlite3_context* context, sqlite3_value** argv, int argc) {
    const auto* kept = static_cast<const TLikePattern*>(sqlite3_get_auxdata(context, 0));
    if (kept && kept->HasEscapeArgument == (argc == 3) &&
        (argc < 3 || std::string_view(kept->EscapeArgument) == TextOf(argv[2])))
        return kept;
    sqlite3_set_auxdata(context, 0, new TLikePattern(PrepareArguments(argv, argc)), DeletePattern);
    return static_cast<const TLikePattern*>(sqlite3_get_auxdata(context, 0));
}

void SqlLike(sqlite3_context* context, int argc, sqlite3_value** argv) {
    if (argc < 2 || argc > 3) {
        sqlite3_result_error(context, "LIKE takes two or three arguments", -1);
        return;
    }
    for (int i = 0; i < argc; ++i)
        if (sqlite3_value_type(argv[i]) == SQLITE_NULL) {
            sqlite3_result_null(context);
            return;
        }
    try {
        const TLikePattern* pattern = KeptPattern(context, argv, argc);
        const bool matches = pattern ? Matches(pattern->Tokens, TextOf(argv[1]))
                                     : Matches(PrepareArguments(argv, argc).Tokens, TextOf(argv[1]));
        sqlite3_result_int(context, matches ? 1 : 0);
    } catch (const std::exception& error) {
        sqlite3_result_error(context, error.what(), -1);
    }
}

}  // namespace

bool LikeMatches(const std::string& pattern, const std::string& text, const std::string& escape) {
    return Matches(Prepare(pattern, escape.empty() ? nullptr : &escape).Tokens, text);
}

const std::vector<TSQLFunction>& SearchFunctions() {
    // SQLite's LIKE is called as like(pattern, text[, escape]).
    static const std::vector<TSQLFunction> functions{{"like", SqlLike, -1}};
    return functions;
}

}  // namespace kv::appdata
