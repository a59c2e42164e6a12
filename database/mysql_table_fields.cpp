// Reading the cells of a MySQL result set's current row by the column's type code.
#include <cmath>
#include <cstdlib>

#include "base/ansi_code_page.h"
#include "base/utf8.h"
#include "database/mysql_database.h"
#include "database/mysql_table.h"
#include "database/mysql_time_text.h"
#include "database/sql_text.h"

namespace kv::db {

namespace {

using TCell = TMySQLTable::TCell;

bool IsNullCell(const TCell& cell) {
    return std::holds_alternative<std::monostate>(cell);
}

std::int64_t IntegerOf(const TCell& cell) {
    if (const auto* v = std::get_if<std::int64_t>(&cell)) return *v;
    if (const auto* v = std::get_if<double>(&cell)) return static_cast<std::int64_t>(std::trunc(*v));
    if (const auto* v = std::get_if<bool>(&cell)) return *v ? 1 : 0;
    return 0;
}

double FloatOf(const TCell& cell) {
    if (const auto* v = std::get_if<double>(&cell)) return *v;
    return static_cast<double>(IntegerOf(cell));
}

const std::string& TextOf(const TCell& cell) {
    static const std::string empty;
    const auto* v = std::get_if<std::string>(&cell);
    return v ? *v : empty;
}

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

const TCell& TMySQLTable::Cell(std::uint32_t I) const {
    if (Eof()) throw EMySQLException(0, "Table is at End of File");
    if (I >= fColCount) throw EMySQLException(0, "Column index out of range: " + std::to_string(I));
    std::size_t row = BufferedResult ? fCurrentRow : 0;
    return fResults[row * fColCount + I];
}

std::string TMySQLTable::GetFieldsW(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    switch (GetFieldType(I)) {
        case ftBlob:
        case ftBlobSmall:
        case ftBlobMedium:
        case ftBlobLarge:
            return IsNullCell(cell) ? std::string() : FieldAsBlobTextUTF8Decoded(I);
        // Each number is written by its own kind: a decimal column may hold both.
        case ftInteger:
        case ftInt64:
        case ftDouble:
        case ftNumeric:
            if (std::holds_alternative<double>(cell)) return Trim(DbFloatToStr(std::get<double>(cell)));
            return std::to_string(IntegerOf(cell));
        case ftBoolean:
            return IsNullCell(cell) ? std::string() : (FieldAsBool(I) ? "1" : "0");
        default:
            return TextOf(cell);
    }
}

std::string TMySQLTable::GetFieldsA(std::uint32_t I) const {
    if (IsBlobFieldType(GetFieldType(I))) return FieldAsBlobTextA(I);
    return base::UTF8ToAnsi(GetFieldsW(I));
}

std::int32_t TMySQLTable::FieldAsInteger(std::uint32_t I) const {
    return static_cast<std::int32_t>(FieldAsInt64(I));
}

std::int64_t TMySQLTable::FieldAsInt64(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (IsNullCell(cell)) return 0;
    switch (GetFieldType(I)) {
        case ftInteger:
        case ftInt64:
        case ftDouble:
        case ftNumeric:
        case ftBoolean:
            return IntegerOf(cell);
        default:
            throw EMySQLException(0, "Not an integer or numeric field");
    }
}

double TMySQLTable::FieldAsDouble(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (IsNullCell(cell)) return 0;
    switch (GetFieldType(I)) {
        case ftInteger:
        case ftInt64:
        case ftBoolean:
            return static_cast<double>(IntegerOf(cell));
        case ftDouble:
        case ftNumeric:
            return FloatOf(cell);
        case ftAnsiText:
        case ftText: {
            bool complete = false;
            double value = LeadingNumber(TextOf(cell), complete);
            // Date and time columns read as text are read as date-times.
            if (!complete && GetFieldType(I) == ftText && FOwnerDB->MySQLDateTimeAsString)
                return MySQLTextToDateTime(TextOf(cell));
            return value;
        }
        default:
            throw EMySQLException(0, "Not an integer or numeric field");
    }
}

bool TMySQLTable::FieldAsBool(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (IsNullCell(cell)) return false;
    switch (GetFieldType(I)) {
        case ftBoolean:
        case ftInteger:
        case ftInt64:
        case ftDouble:
        case ftNumeric:
            return IntegerOf(cell) > 0;
        case ftAnsiText:
        case ftText:
            return TextOf(cell) == "1";
        default:
            throw EMySQLException(0, "Not a boolean field");
    }
}

std::string TMySQLTable::FieldAsAnsiString(std::uint32_t I) const {
    return IsNullCell(Cell(I)) ? std::string() : GetFieldsA(I);
}

std::string TMySQLTable::FieldAsWideString(std::uint32_t I) const {
    return IsNullCell(Cell(I)) ? std::string() : GetFieldsW(I);
}

bool TMySQLTable::FieldIsNull(std::uint32_t I) const {
    return IsNullCell(Cell(I));
}

base::TMemoryStream* TMySQLTable::FieldAsBlob(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (IsNullCell(cell)) return nullptr;
    if (!IsBlobFieldType(GetFieldType(I))) throw EMySQLException(0, "Not a Blob field");
    const auto* stream = std::get_if<std::shared_ptr<base::TMemoryStream>>(&cell);
    return stream ? stream->get() : nullptr;
}

base::TMemoryStream* TMySQLTable::FieldAsMemStream(std::uint32_t I, int FieldType) const {
    if (!IsBlobFieldType(FieldType)) throw EMySQLException(0, "Not a Blob field (FieldAs)");
    return FieldAsBlob(I);
}

std::string TMySQLTable::FieldAsBlobText(std::uint32_t I) const {
    base::TMemoryStream* stream = FieldAsBlob(I);
    return stream ? stream->Bytes() : std::string();
}

std::string TMySQLTable::FieldAsBlobTextW(std::uint32_t I) const {
    std::string bytes = FieldAsBlobText(I);
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t i = 0; i < units.size(); ++i)
        units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                         (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
    return base::UTF16ToUTF8(units);
}

std::string TMySQLTable::FieldAsBlobTextUTF8Decoded(std::uint32_t I) const {
    std::string bytes = FieldAsBlobText(I);
    return base::IsWellFormedUTF8(bytes) ? bytes : base::AnsiToUTF8(bytes);
}

TVariant TMySQLTable::FieldAs(std::uint32_t I, int FieldType) const {
    switch (FieldType) {
        case ftInteger:
            return std::int64_t{FieldAsInteger(I)};
        case ftDouble:
        case ftNumeric:
            return FieldAsDouble(I);
        case ftAnsiText:
        case ftText:
            return FieldAsWideString(I);
        case ftInt64:
            return FieldAsInt64(I);
        case ftBoolean:
            return FieldAsBool(I);
        default:
            if (IsBlobFieldType(FieldType)) throw EMySQLException(0, "Not supported Blob field");
            return {};
    }
}

TSQLBindValue TMySQLTable::FieldAsSQLBindValue(std::uint32_t I) const {
    TSQLBindValue value;
    value.FieldType = GetFieldType(I);
    if (IsBlobFieldType(value.FieldType))
        value.BlobValue = FieldAsBlob(I);
    else
        value.Value = FieldAs(I, value.FieldType);
    return value;
}

bool TMySQLTable::SetFieldAsInteger(std::uint32_t I, std::int32_t value) {
    const TCell& cell = Cell(I);
    if (IsNullCell(cell)) return false;
    std::size_t row = BufferedResult ? fCurrentRow : 0;
    TCell& target = fResults[row * fColCount + I];
    switch (GetFieldType(I)) {
        case ftInteger:
        case ftInt64:
            target = std::int64_t{value};
            return true;
        case ftBoolean:
            target = value > 0;
            return true;
        default:
            throw EMySQLException(0, "Not an integer field");
    }
}

}  // namespace kv::db
