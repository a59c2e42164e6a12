// The cursor and the column look-ups of a MySQL result set.
#include "base/ansi_code_page.h"
#include "base/case_mapping.h"
#include "database/mysql_client_library.h"
#include "database/mysql_database.h"
#include "database/mysql_table.h"

namespace kv::db {

bool TMySQLTable::Eof() const {
    if (BufferedResult) return fCurrentRow >= fRowCount;
    return LastStepResult == 0 && fCurrentRow >= fRowCount;
}

std::int64_t TMySQLTable::CountResult() const {
    return Eof() ? 0 : FieldAsInt64(0);
}

bool TMySQLTable::Next() {
    if (Eof()) return false;
    ++fCurrentRow;
    if (BufferedResult) return true;
    if (LastStepResult != 10) return false;
    LastStepResult = FetchRows(LastStepResult);
    // False once no row follows; a row stored with that last fetch is still readable.
    return LastStepResult == 10;
}

bool TMySQLTable::Previous() {
    if (fCurrentRow == 0) return false;
    if (!BufferedResult) RaiseTableError("Previous for unbuffered resultsets not possible.");
    --fCurrentRow;
    return true;
}

bool TMySQLTable::MoveFirst() {
    if (fRowCount == 0) return false;
    if (BufferedResult) {
        fCurrentRow = 0;
        return true;
    }
    if (fCurrentRow == 0) return true;
    // Unbuffered rows cannot be read twice: the query runs again, with the same values.
    ClearResults();
    ReleaseStatement();
    FPreparedStatement.AutoFreeStatement = false;
    FOwnerDB->Ping();
    OpenResult(FSQL, FArgsList);
    return fRowCount > 0;
}

bool TMySQLTable::MoveLast() {
    if (fRowCount == 0) return false;
    if (BufferedResult) {
        fCurrentRow = fRowCount - 1;
        return true;
    }
    if (!Eof()) RaiseTableError("MoveLast for unbuffered resultsets not possible.");
    return true;
}

int TMySQLTable::Seek(std::int64_t Offset, base::TSeekOrigin Origin) {
    if (fRowCount == 0) return -1;
    if (!BufferedResult) {
        if (Origin == base::TSeekOrigin::soBeginning && Offset == 0)
            return MoveFirst() ? static_cast<int>(fCurrentRow) : -1;
        if (Origin == base::TSeekOrigin::soEnd) {
            MoveLast();
            return static_cast<int>(fCurrentRow);
        }
        RaiseTableError("Seek for unbuffered resultsets not possible.");
    }
    const std::int64_t target = BufferedSeekTarget(Offset, Origin, fCurrentRow, fRowCount);
    if (target < 0) return -1;
    fCurrentRow = static_cast<std::uint32_t>(target);
    return static_cast<int>(target);
}

bool TMySQLTable::GotoRecord(std::uint32_t ARecord) {
    return Seek(ARecord, base::TSeekOrigin::soBeginning) >= 0;
}

std::string TMySQLTable::GetColumnsW(std::uint32_t I) const {
    return I < fColsUnsorted.size() ? fColsUnsorted[I] : std::string();
}

std::string TMySQLTable::GetColumnsA(std::uint32_t I) const {
    return base::UTF8ToAnsi(GetColumnsW(I));
}

int TMySQLTable::GetFieldIndex(const std::string& FieldName) const {
    if (fColCount == 0) throw EMySQLException(0, "Field " + FieldName + " Not found. Empty dataset");
    auto found = fCols.find(base::LowerCaseText(FieldName));
    if (found == fCols.end()) throw EMySQLException(0, "Field not found in dataset: " + FieldName);
    return found->second;
}

int TMySQLTable::GetFieldType(std::uint32_t I) const {
    return I < fColTypes.size() ? fColTypes[I] : ftNull;
}

void TMySQLTable::SetFieldType(std::uint32_t I, int SQLiteFieldType) {
    if (I < fColTypes.size()) fColTypes[I] = SQLiteFieldType;
}

}  // namespace kv::db
