// The cursor and the column look-ups of a result set, the same for both engines.
#include "database/engine_table.h"

#include "base/ansi_code_page.h"
#include "base/case_mapping.h"

namespace kv::db {

// The test for row 0 comes first, so an unbuffered table still on its first row answers false
// instead of raising. From the end of a buffered table this steps back onto the last row.
bool TEngineTable::Previous() {
    if (fCurrentRow == 0) return false;
    if (!BufferedResult) RaiseWithEngineCode("Previous for unbuffered resultsets not possible.");
    --fCurrentRow;
    return true;
}

bool TEngineTable::MoveFirst() {
    if (fRowCount == 0) return false;
    // An unbuffered table that has not left row 0 still holds that row, so the query need not run
    // again.
    if (BufferedResult || fCurrentRow == 0) {
        fCurrentRow = 0;
        return true;
    }
    // Unbuffered rows cannot be read twice: the query runs again.
    return RunAgain();
}

bool TEngineTable::MoveLast() {
    if (fRowCount == 0) return false;
    if (BufferedResult) {
        fCurrentRow = fRowCount - 1;
        return true;
    }
    if (!Eof()) RaiseWithEngineCode("MoveLast for unbuffered resultsets not possible.");
    return true;
}

int TEngineTable::Seek(std::int64_t Offset, base::TSeekOrigin Origin) {
    if (fRowCount == 0) return -1;
    if (!BufferedResult) {
        if (Origin == base::TSeekOrigin::soBeginning && Offset == 0)
            return MoveFirst() ? static_cast<int>(fCurrentRow) : -1;
        if (Origin == base::TSeekOrigin::soEnd) {
            MoveLast();
            return static_cast<int>(fCurrentRow);
        }
        RaiseWithEngineCode("Seek for unbuffered resultsets not possible.");
    }
    const std::int64_t target = BufferedSeekTarget(Offset, Origin, fCurrentRow, fRowCount);
    if (target < 0) return -1;
    // The cursor is set only after the target was checked, so a failed seek leaves it on its row.
    // With 10 rows, offset 0 from the end lands on row 9.
    fCurrentRow = static_cast<std::uint32_t>(target);
    return static_cast<int>(target);
}

// Records count from 0. On an unbuffered table that has rows, only record 0 can be reached; other
// numbers raise.
bool TEngineTable::GotoRecord(std::uint32_t ARecord) {
    return Seek(static_cast<std::int64_t>(ARecord), base::TSeekOrigin::soBeginning) >= 0;
}

const TEngineTable::TCell& TEngineTable::CheckedCell(std::uint32_t I) const {
    if (Eof()) RaisePlain("Table is at End of File");
    if (I >= fColCount) RaisePlain("Column index out of range: " + std::to_string(I));
    // Cells lie row after row: with 3 columns, column 1 of row 2 is cell 7. An unbuffered table
    // keeps just the current row, at index 0.
    std::size_t row = BufferedResult ? fCurrentRow : 0;
    return fResults[row * fColCount + I];
}

int TEngineTable::GetFieldIndex(const std::string& FieldName) const {
    // Empty here means a result without columns; one with columns but no rows still resolves its
    // names.
    if (fColCount == 0) RaisePlain("Field " + FieldName + " Not found. Empty dataset");
    auto found = fCols.find(base::LowerCaseText(FieldName));
    if (found == fCols.end()) RaisePlain("Field not found in dataset: " + FieldName);
    return found->second;
}

std::string TEngineTable::FieldNameFromIndex(std::uint32_t Index) const {
    return Index < fColsUnsorted.size() ? fColsUnsorted[Index] : std::string();
}

std::string TEngineTable::ColumnsA(std::uint32_t I) const { return base::UTF8ToAnsi(FieldNameFromIndex(I)); }

void TEngineTable::SetFieldType(std::uint32_t I, int Value) {
    // An unknown column or a code the engine refuses is ignored silently.
    if (I < fColTypes.size() && AcceptsFieldType(fColTypes[I], Value)) fColTypes[I] = Value;
}

}  // namespace kv::db
