// Reading the current row's cells by the column's type code, the same for both engines; text
// read as a number or a date follows the engine's own rules.
#include <cmath>

#include "base/ansi_code_page.h"
#include "base/utf8.h"
#include "database/engine_table.h"

namespace kv::db {

namespace {

using TCell = TEngineTable::TCell;

// FieldAsInt64, FieldAsDouble and FieldAsBool test this before the type code, so a NULL reads as 0
// or false in a column of any kind, even a blob one.
bool IsNullCell(const TCell& cell) { return std::holds_alternative<std::monostate>(cell); }

// The kinds of column codes, asked for every field read.
bool IsIntegerCode(int code) { return code == ftInteger || code == ftInt64; }
bool IsFloatCode(int code) { return code == ftDouble || code == ftNumeric; }
bool IsBlobCode(int code) { return code == ftBlob || code == ftBlobSmall || code == ftBlobMedium || code == ftBlobLarge; }

// TextOf returns a reference, so a cell without text needs an object that outlives the call; a
// temporary would dangle.
const std::string kNoText;

// Goes by the kind of value the cell holds, not by the column's code. A double loses its fraction
// toward zero, so 2.9 gives 2 and -2.9 gives -2; text, streams and NULL give 0.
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
    const auto* v = std::get_if<std::string>(&cell);
    return v ? *v : kNoText;
}

// The pointer is borrowed: the cell's shared_ptr stays the owner. A cell that holds no stream
// gives null.
base::TMemoryStream* StreamOf(const TCell& cell) {
    const auto* stream = std::get_if<std::shared_ptr<base::TMemoryStream>>(&cell);
    return stream ? stream->get() : nullptr;
}

}  // namespace

// A NULL becomes "0" in a numeric column and empty text elsewhere; FieldAsWideString alone would
// give empty text for both.
std::string TEngineTable::FieldsW(std::uint32_t I) const {
    if (IsNullCell(Cell(I))) return IsNumericFieldType(fColTypes[I]) ? "0" : "";
    return FieldAsWideString(I);
}

std::string TEngineTable::Fields(std::uint32_t I) const {
    if (IsNullCell(Cell(I))) return IsNumericFieldType(fColTypes[I]) ? "0" : "";
    return FieldAsAnsiString(I);
}

std::int64_t TEngineTable::FieldAsInt64(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (IsNullCell(cell)) return 0;
    const int code = fColTypes[I];
    if (IsIntegerCode(code) || IsFloatCode(code) || code == ftBoolean) return IntegerOf(cell);
    // Blob codes are kept out even if ReadsAsText accepts them, so a blob column raises here
    // instead of being parsed as digits.
    if (!IsBlobCode(code) && ReadsAsText(code)) return TextAsInt64(code, TextOf(cell));
    RaisePlain("Not an integer or numeric field");
}

double TEngineTable::FieldAsDouble(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (IsNullCell(cell)) return 0;
    const int code = fColTypes[I];
    if (IsFloatCode(code)) return FloatOf(cell);
    // A double holds whole numbers exactly only up to 2^53, so larger 64-bit values come back
    // rounded.
    if (IsIntegerCode(code) || code == ftBoolean) return static_cast<double>(IntegerOf(cell));
    if (!IsBlobCode(code) && ReadsAsText(code)) return TextAsDouble(code, TextOf(cell));
    RaisePlain("Not an integer or numeric field");
}

bool TEngineTable::FieldAsBool(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (IsNullCell(cell)) return false;
    const int code = fColTypes[I];
    // The fraction is cut before the comparison, so 0.5 becomes 0 and reads as false; negative
    // numbers are false too.
    if (IsIntegerCode(code) || IsFloatCode(code) || code == ftBoolean) return IntegerOf(cell) > 0;
    // Only the exact text "1" is true; "true" or "2" reads as false.
    if (!IsBlobCode(code) && ReadsAsText(code)) return TextOf(cell) == "1";
    RaisePlain("Not a boolean field");
}

double TEngineTable::FieldAsDateTime(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (IsNullCell(cell)) return 0;
    // Only ftText goes through the date parser. Every other code takes the number path, with its
    // conversions and its error.
    if (fColTypes[I] == ftText) return TextAsDateTime(TextOf(cell));
    return FieldAsDouble(I);
}

// The result is UTF-8, which is why FieldAsAnsiString can pass it to UTF8ToAnsi.
std::string TEngineTable::FieldAsWideString(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (IsNullCell(cell)) return {};
    const int code = fColTypes[I];
    if (IsBlobCode(code)) {
        const base::TMemoryStream* stream = StreamOf(cell);
        return stream ? DecodedBlobText(stream->Bytes()) : std::string();
    }
    // Each number is written by its own kind: a decimal column may hold both.
    if (IsIntegerCode(code) || IsFloatCode(code)) {
        if (const auto* d = std::get_if<double>(&cell)) return DbFloatToStr(*d);
        return std::to_string(IntegerOf(cell));
    }
    if (code == ftBoolean) return IntegerOf(cell) > 0 ? "1" : "0";
    return TextOf(cell);
}

std::string TEngineTable::FieldAsAnsiString(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    if (IsNullCell(cell)) return {};
    // Blob bytes go out as stored, without DecodedBlobText or a code page conversion that could
    // change them.
    if (IsBlobCode(fColTypes[I])) {
        const base::TMemoryStream* stream = StreamOf(cell);
        return stream ? stream->Bytes() : std::string();
    }
    return base::UTF8ToAnsi(FieldAsWideString(I));
}

base::TMemoryStream* TEngineTable::FieldAsBlob(std::uint32_t I) const {
    const TCell& cell = Cell(I);
    // The engine decides whether a NULL in a column of another kind gives null or raises. In a
    // blob column a NULL gives null either way, through StreamOf.
    if (IsNullCell(cell) && NullPassesKindCheck()) return nullptr;
    if (!IsBlobCode(fColTypes[I])) RaisePlain("Not a Blob field");
    return StreamOf(cell);
}

base::TMemoryStream* TEngineTable::FieldAsMemStream(std::uint32_t I, int FieldType) const {
    // Checks the type asked for; FieldAsBlob then checks the column's own type.
    if (!IsBlobFieldType(FieldType)) RaisePlain("Not a Blob field (FieldAs)");
    return FieldAsBlob(I);
}

std::string TEngineTable::FieldAsBlobTextW(std::uint32_t I) const {
    std::string bytes = FieldAsBlobText(I);
    // Two bytes make one UTF-16 unit, low byte first: 41 00 becomes U+0041. An odd last byte is
    // dropped, so 5 bytes give 2 units.
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t k = 0; k < units.size(); ++k)
        units[k] = static_cast<char16_t>(std::uint8_t(bytes[2 * k]) | (std::uint8_t(bytes[2 * k + 1]) << 8));
    return base::UTF16ToUTF8(units);
}

// The requested type picks the getter, and the getter converts from the column's own type or
// raises. An unlisted code that is no blob gives a default variant.
TVariant TEngineTable::FieldAs(std::uint32_t I, int FieldType) const {
    switch (FieldType) {
        case ftInteger: return std::int64_t{FieldAsInteger(I)};
        case ftDouble:
        case ftNumeric: return FieldAsDouble(I);
        case ftAnsiText:
        case ftText: return FieldAsWideString(I);
        case ftInt64: return FieldAsInt64(I);
        case ftBoolean: return FieldAsBool(I);
        default:
            if (IsBlobFieldType(FieldType)) RaisePlain("Not supported Blob field");
            return {};
    }
}

TSQLBindValue TEngineTable::FieldAsSQLBindValue(std::uint32_t I) const {
    TSQLBindValue value;
    value.FieldType = FieldType(I);
    if (IsBlobFieldType(value.FieldType)) {
        // The stream still belongs to the cell and BindStream binds its bytes in place, so the row
        // must stay loaded until the statement has run.
        value.BlobValue = FieldAsBlob(I);
    } else {
        value.Value = FieldAs(I, value.FieldType);
    }
    return value;
}

bool TEngineTable::SetFieldAsInteger(std::uint32_t I, std::int32_t value) {
    const bool isNull = IsNullCell(Cell(I));
    // A NULL is never overwritten. The engine only decides whether a column of the wrong kind
    // raises before false is returned.
    if (isNull && NullPassesKindCheck()) return false;
    const int code = fColTypes[I];
    if (!IsIntegerCode(code) && code != ftBoolean) RaisePlain("Not an integer field");
    if (isNull) return false;
    // The cells lie row after row in one array: with 5 columns, row 2 and field 3 are at 2 * 5 + 3
    // = 13. Without buffering the current row starts at 0.
    TCell& cell = fResults[(BufferedResult ? fCurrentRow : 0) * fColCount + I];
    if (code == ftBoolean) {
        // Stores a bool by the same "above zero" rule that FieldAsBool reads with, so -1 is stored
        // as false.
        cell = value > 0;
    } else {
        cell = std::int64_t{value};
    }
    return true;
}

}  // namespace kv::db
