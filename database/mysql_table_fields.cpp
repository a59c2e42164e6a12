// How a MySQL result set reads text as a number and BLOB bytes as text.
#include <cstdlib>

#include "database/mysql_database.h"
#include "database/mysql_table.h"
#include "database/mysql_time_text.h"

namespace kv::db {

namespace {

// The leading number of a text: blanks, a sign, digits with a "." part and an exponent.
// complete tells whether nothing follows it.
double LeadingNumber(const std::string& text, bool& complete) {
    const char* start = text.c_str();
    char* end = nullptr;
    double value = std::strtod(start, &end);
    if (end == start) {
        complete = false;
        return 0;
    }
    complete = *end == '\0';
    return value;
}

}  // namespace

std::int64_t TMySQLTable::TextAsInt64(int, const std::string&) const {
    RaisePlain("Not an integer or numeric field");
}

double TMySQLTable::TextAsDouble(int Code, const std::string& Text) const {
    bool complete = false;
    double value = LeadingNumber(Text, complete);
    // Date and time columns read as text are read as date-times.
    if (!complete && Code == ftText && FOwnerDB->MySQLDateTimeAsString) return MySQLTextToDateTime(Text);
    return value;
}

std::string TMySQLTable::FieldAsBlobText(std::uint32_t I) const {
    base::TMemoryStream* stream = FieldAsBlob(I);
    return stream ? stream->Bytes() : std::string();
}

}  // namespace kv::db
