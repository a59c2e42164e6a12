// Small text steps of building and taking apart SQL texts.
#include "database/sql_text.h"

#include "base/text_search.h"

namespace kv::db {

std::string Trim(std::string_view text) {
    // The comparisons use unsigned char because UTF-8 bytes from 0x80 up would be negative in a
    // signed char and be cut off as blanks. A text of blanks alone ends with first == last and
    // gives "".
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    return std::string(text.substr(first, last - first));
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    if (from.empty()) return;
    // The search resumes behind the inserted text, so a replacement that contains from cannot
    // loop. Four blanks with "  " to " " therefore become two in one pass, not one.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
}

std::string FirstWord(const std::string& text) {
    std::size_t blank = text.find(' ');
    return blank == std::string::npos ? std::string() : text.substr(0, blank);
}

std::string ColumnDefinition(std::string piece) {
    int create = base::PosIgnoreCase("CREATE TABLE", piece);
    if (create > 0) {
        // create counts from 1, and 12 is the length of "CREATE TABLE". "CREATE TABLE t (id
        // INTEGER" becomes " t (id INTEGER" here and "id INTEGER" after the cut at the
        // parenthesis.
        piece.erase(0, static_cast<std::size_t>(create - 1) + 12);
        std::size_t paren = piece.find('(');
        if (paren != std::string::npos) piece.erase(0, paren + 1);
    }
    std::size_t end = piece.find(");");
    if (end != std::string::npos) piece.erase(end);
    return Trim(piece);
}

std::int64_t IntegerOrZero(const std::string& text) {
    try {
        std::size_t used = 0;
        long long value = std::stoll(text, &used);
        // "12abc" uses 2 of 5 characters and gives 0.
        return used == text.size() ? value : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

}  // namespace kv::db
