// The SQL functions and collations every SQLite connection registers before its first statement.
#include "database/sqlite_functions.h"

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// PCRE2 needs this before its header is included: the value 8 maps the plain pcre2_ names to the
// variants that work on bytes, which suits the UTF-8 std::string data passed to them below.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>
#include <sqlite3.h>

#include "base/text_encoding.h"
#include "base/base64.h"
#include "database/database_types.h"
#include "database/nocase_collation.h"
#include "base/case_mapping.h"

namespace kv::db {

namespace {

// An argument as text: numbers in their text form, NULL as the empty text.
std::string Arg(sqlite3_value** argv, int index) {
    const unsigned char* text = sqlite3_value_text(argv[index]);
    if (text == nullptr) return {};
    // The order of the two calls matters: sqlite3_value_text may convert the value first, and
    // sqlite3_value_bytes then gives the length of that converted text. Taking the length from
    // SQLite also keeps zero bytes inside the text.
    return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(sqlite3_value_bytes(argv[index])));
}

void ResultText(sqlite3_context* context, const std::string& text) {
    // SQLITE_TRANSIENT makes SQLite take its own copy at once. The callers pass temporaries and
    // locals that are gone when the function body ends.
    sqlite3_result_text64(context, text.data(), text.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
}

// Runs one function body; an exception fails the statement with "ERROR: " and its message.
template <typename Body>
void Guarded(sqlite3_context* context, Body body) {
    // SQLite calls these functions from C code, which a C++ exception must not unwind through, so
    // it becomes a statement error here.
    try {
        body();
    } catch (const std::exception& error) {
        std::string message = std::string("ERROR: ") + error.what();
        sqlite3_result_error(context, message.c_str(), static_cast<int>(message.size()));
    }
}

using TCode = std::unique_ptr<pcre2_code, decltype(&pcre2_code_free)>;
using TMatchData = std::unique_ptr<pcre2_match_data, decltype(&pcre2_match_data_free)>;

TCode Compile(const std::string& pattern, bool ignoreCase) {
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    // PCRE2_MATCH_INVALID_UTF lets pcre2_match run over a subject with broken UTF-8 instead of
    // rejecting it. The pattern itself must still be valid UTF-8, or compiling fails.
    std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | (ignoreCase ? PCRE2_CASELESS : 0);
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options,
                                     &errorCode, &errorOffset, nullptr);
    if (code == nullptr) {
        PCRE2_UCHAR buffer[256];
        pcre2_get_error_message(errorCode, buffer, sizeof buffer);
        // The offset counts bytes into the pattern, not characters. Guarded turns this exception
        // into the SQL error.
        throw std::runtime_error(std::string(reinterpret_cast<const char*>(buffer)) + " at offset " +
                                 std::to_string(errorOffset));
    }
    return TCode(code, &pcre2_code_free);
}

// Group references of the replacement text: "$1", "${1}" and "\1" name group 1; any other "$"
// is a plain character.
std::string ToSubstituteSyntax(const std::string& replacement) {
    std::string out;
    for (std::size_t i = 0; i < replacement.size(); ++i) {
        char c = replacement[i];
        // The zero stands for "no next character", so a backslash or "$" at the very end falls
        // through to the plain-character branches.
        char next = i + 1 < replacement.size() ? replacement[i + 1] : '\0';
        if (c == '\\' && next >= '0' && next <= '9') {
            // The braces end the group number after one digit: "\12" becomes "${1}2", group 1
            // followed by a literal 2. In contrast, "$12" is passed on unchanged and PCRE2 reads
            // it as group 12.
            out += "${";
            out += next;
            out += '}';
            ++i;
        } else if (c == '$' && ((next >= '0' && next <= '9') || next == '{')) {
            out += c;
        } else if (c == '$') {
            // PCRE2 reads "$$" as one literal dollar, so "US$" is sent as "US$$" and comes out as
            // "US$" again.
            out += "$$";
        } else {
            out += c;
        }
    }
    return out;
}

// Bytes of the UTF-8 sequence that starts at index (1 for a byte that starts none).
std::size_t Utf8SequenceLength(const std::string& text, std::size_t index) {
    unsigned char lead = static_cast<unsigned char>(text[index]);
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    // A sequence cut off by the end of the text counts as single bytes. The result is thus at
    // least 1 and never reaches past the end, which the loop in SqlReplaceIgnoreCase relies on to
    // advance.
    if (index + length > text.size()) return 1;
    for (std::size_t k = 1; k < length; ++k)
        if ((static_cast<unsigned char>(text[index + k]) & 0xC0) != 0x80) return 1;
    return length;
}

// Registered under the name and argument count of SQLite's built-in, this takes its place for the
// connection. Because Arg turns NULL into empty text, the result for NULL is text and not NULL.
void SqlUpper(sqlite3_context* context, int, sqlite3_value** argv) {
    Guarded(context, [&] { ResultText(context, base::UpperCaseText(Arg(argv, 0))); });
}

void SqlLower(sqlite3_context* context, int, sqlite3_value** argv) {
    Guarded(context, [&] { ResultText(context, base::LowerCaseText(Arg(argv, 0))); });
}

// Every occurrence of search, found without regard to case, replaced from left to right.
void SqlReplaceIgnoreCase(sqlite3_context* context, int, sqlite3_value** argv) {
    Guarded(context, [&] {
        std::string text = Arg(argv, 0), search = Arg(argv, 1), replacement = Arg(argv, 2);
        // An empty needle would be found again at the same position forever, since the search
        // moves on by the needle's length. The text is returned unchanged instead.
        if (search.empty()) return ResultText(context, text);
        // Lower-case the text character by character, remembering where each lowered byte came
        // from, so a hit in the lowered text maps back onto the original letters.
        std::string lowered;
        std::vector<std::size_t> origin;
        for (std::size_t i = 0; i < text.size();) {
            std::size_t length = Utf8SequenceLength(text, i);
            std::string piece = base::LowerCaseText(std::string_view(text).substr(i, length));
            lowered += piece;
            // Each lowered byte gets the start index of its whole character, even if lowering
            // changes the byte count. For "Añb" the entries are 0, 1, 1, 3, and the end mark added
            // after the loop is 4.
            origin.insert(origin.end(), piece.size(), i);
            i += length;
        }
        // A hit that ends with the text looks up the entry one past the last lowered byte, so that
        // entry must exist.
        origin.push_back(text.size());
        std::string needle = base::LowerCaseText(search);
        std::string result;
        std::size_t from = 0;
        // With text "xABCabc", search "abc" and replacement "-", the hits are at 1 and 4: the
        // first adds "x-" and sets from to 4, the second adds "-" and sets from to 7, giving
        // "x--". The search runs on the lowered text, not on the result, so a replacement that
        // contains the search text is not replaced again.
        for (std::size_t hit = lowered.find(needle); hit != std::string::npos;
             hit = lowered.find(needle, hit + needle.size())) {
            result.append(text, from, origin[hit] - from);
            result += replacement;
            from = origin[hit + needle.size()];
        }
        result.append(text, from, std::string::npos);
        ResultText(context, result);
    });
}

// REGEXP(pattern, subject): 1 when the pattern matches anywhere, letter case ignored.
void SqlRegExp(sqlite3_context* context, int, sqlite3_value** argv) {
    Guarded(context, [&] {
        // SQLite turns "X REGEXP Y" into regexp(Y, X), which is why the pattern comes first. A
        // NULL subject is matched as empty text.
        std::string pattern = Arg(argv, 0), subject = Arg(argv, 1);
        TCode code = Compile(pattern, true);
        TMatchData match(pcre2_match_data_create_from_pattern(code.get(), nullptr), &pcre2_match_data_free);
        int rc = pcre2_match(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0, 0,
                             match.get(), nullptr);
        sqlite3_result_int(context, rc >= 0 ? 1 : 0);
    });
}

// RegExp_REPLACE(subject, pattern, replacement, flag): the flag "0" ignores letter case.
void SqlRegExpReplace(sqlite3_context* context, int, sqlite3_value** argv) {
    Guarded(context, [&] {
        std::string subject = Arg(argv, 0), pattern = Arg(argv, 1);
        std::string replacement = ToSubstituteSyntax(Arg(argv, 2));
        // The number 0 and the text '0' both arrive as "0". Any other flag, NULL included, keeps
        // the match case-sensitive.
        TCode code = Compile(pattern, Arg(argv, 3) == "0");
        // With the overflow option, a buffer that is too small still makes PCRE2 work out the full
        // size needed and store it in length.
        std::uint32_t options = PCRE2_SUBSTITUTE_GLOBAL | PCRE2_SUBSTITUTE_OVERFLOW_LENGTH;
        std::string output(subject.size() + replacement.size() + 64, '\0');
        // The first buffer is a guess, the second has the exact size. Replacing "a" by "xyz" in
        // 100 letters "a" starts with 167 bytes but needs 301 with the closing zero, so the second
        // pass runs with 301.
        for (int attempt = 0; attempt < 2; ++attempt) {
            // This is both input and output: the capacity going in, the length written coming out,
            // so it is set afresh for each attempt.
            PCRE2_SIZE length = output.size();
            int rc = pcre2_substitute(code.get(), reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), 0,
                                      options, nullptr, nullptr, reinterpret_cast<PCRE2_SPTR>(replacement.data()),
                                      replacement.size(), reinterpret_cast<PCRE2_UCHAR*>(output.data()), &length);
            if (rc == PCRE2_ERROR_NOMEMORY && attempt == 0) {
                output.assign(length, '\0');
                continue;
            }
            // No match is not an error here: the call returns 0 and the output is a copy of the
            // subject. A reference to a group the pattern lacks does end up here.
            if (rc < 0) {
                PCRE2_UCHAR buffer[256];
                pcre2_get_error_message(rc, buffer, sizeof buffer);
                throw std::runtime_error(reinterpret_cast<const char*>(buffer));
            }
            // On success the length leaves out the closing zero, so this trims the buffer to the
            // text itself.
            output.resize(length);
            break;
        }
        ResultText(context, output);
    });
}

void SqlBase64Encode(sqlite3_context* context, int, sqlite3_value** argv) {
    Guarded(context, [&] { ResultText(context, base::Base64Encode(Arg(argv, 0))); });
}

void SqlBase64Decode(sqlite3_context* context, int, sqlite3_value** argv) {
    Guarded(context, [&] {
        std::string text = Arg(argv, 0);
        ResultText(context, text.empty() ? std::string() : base::AutoDecodeUTF8(base::Base64Decode(text)));
    });
}

// concat(X, ...): the texts of all arguments that are not NULL.
void SqlConcat(sqlite3_context* context, int argc, sqlite3_value** argv) {
    Guarded(context, [&] {
        std::string result;
        // Arg gives empty text for NULL, so a NULL adds nothing, unlike the || operator, where it
        // makes the whole result NULL.
        for (int i = 0; i < argc; ++i) result += Arg(argv, i);
        ResultText(context, result);
    });
}

// SQLite passes lengths because the texts need not end in a zero. Indexes on NOCASE columns are
// stored in this order, so a change in how CompareNoCase sorts requires a REINDEX of existing
// databases.
int NoCaseCollation(void*, int lengthA, const void* a, int lengthB, const void* b) {
    return CompareNoCase(std::string_view(static_cast<const char*>(a), static_cast<std::size_t>(lengthA)),
                         std::string_view(static_cast<const char*>(b), static_cast<std::size_t>(lengthB)));
}

int Register(sqlite3* db, const char* name, int argCount, TSQLite3RegularFunction function) {
    // SQLITE_DETERMINISTIC promises the same result for the same arguments, which lets SQLite
    // reuse results and accept the function in index expressions. A function that reads changing
    // state must not be registered through here.
    return sqlite3_create_function(db, name, argCount, SQLITE_UTF8 | SQLITE_DETERMINISTIC, nullptr, function,
                                   nullptr, nullptr);
}

}  // namespace

bool RegisterSQLiteExtensions(sqlite3* db) {
    Register(db, "UPPER", 1, SqlUpper);
    Register(db, "LOWER", 1, SqlLower);
    // This replaces the built-in NOCASE, which folds only ASCII letters, for this connection
    // alone.
    sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, nullptr, NoCaseCollation);
    Register(db, "REPLACEi", 3, SqlReplaceIgnoreCase);
    Register(db, "REGEXP", 2, SqlRegExp);
    Register(db, "RegExp_REPLACE", 4, SqlRegExpReplace);
    Register(db, "base64_encode", 1, SqlBase64Encode);
    Register(db, "base64_decode", 1, SqlBase64Decode);
    Register(db, "TO_BASE64", 1, SqlBase64Encode);
    // The count -1 accepts any number of arguments.
    Register(db, "concat", -1, SqlConcat);
    return Register(db, "FROM_BASE64", 1, SqlBase64Decode) == SQLITE_OK;
}

}  // namespace kv::db
