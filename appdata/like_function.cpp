#include "appdata/like_function.h"

#include <sqlite3.h>

#include <stdexcept>

#include "base/case_mapping.h"
#include "base/utf8.h"

namespace kv::appdata {

namespace {

std::u32string LowerCodePoints(const std::string& text) {
    const std::string lower = base::LowerCaseText(text);
    std::u32string points;
    points.reserve(lower.size());
    for (std::size_t i = 0; i < lower.size();) points += base::DecodeUTF8At(lower, i);
    return points;
}

// Wildcard matching that remembers the last "%" and retries from there: no recursion, and time in
// proportion to pattern length times text length at worst.
bool Matches(const std::u32string& pattern, const std::u32string& text, char32_t escape, bool hasEscape) {
    std::size_t p = 0, t = 0, starP = std::u32string::npos, starT = 0;
    while (t < text.size()) {
        if (p < pattern.size()) {
            const char32_t c = pattern[p];
            if (c == U'%' && !(hasEscape && c == escape)) {
                starP = ++p;
                starT = t;
                continue;
            }
            if (hasEscape && c == escape && p + 1 < pattern.size()) {
                if (pattern[p + 1] == text[t]) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (c == U'_' || c == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        if (starP == std::u32string::npos) return false;
        p = starP;
        t = ++starT;
    }
    while (p < pattern.size() && pattern[p] == U'%' && !(hasEscape && escape == U'%')) ++p;
    return p == pattern.size();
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
    auto text = [&](int i) {
        const unsigned char* value = sqlite3_value_text(argv[i]);
        return value ? std::string(reinterpret_cast<const char*>(value), sqlite3_value_bytes(argv[i])) : std::string();
    };
    try {
        sqlite3_result_int(context, LikeMatches(text(0), text(1), argc == 3 ? text(2) : std::string()) ? 1 : 0);
    } catch (const std::exception& error) {
        sqlite3_result_error(context, error.what(), -1);
    }
}

}  // namespace

bool LikeMatches(const std::string& pattern, const std::string& text, const std::string& escape) {
    const std::u32string escapePoints = LowerCodePoints(escape);
    if (escapePoints.size() > 1) throw std::invalid_argument("ESCAPE expression must be a single character");
    return Matches(LowerCodePoints(pattern), LowerCodePoints(text), escapePoints.empty() ? 0 : escapePoints[0],
                   !escapePoints.empty());
}

const std::vector<TSQLFunction>& SearchFunctions() {
    // SQLite's LIKE is called as like(pattern, text[, escape]).
    static const std::vector<TSQLFunction> functions{{"like", SqlLike, -1}};
    return functions;
}

}  // namespace kv::appdata
