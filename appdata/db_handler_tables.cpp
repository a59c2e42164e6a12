// The application database's table routines: rows read, written, copied and counted by name.
#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "appdata/app_services.h"
#include "appdata/base64.h"
#include "appdata/db_handler.h"
#include "appdata/db_lease.h"
#include "appdata/number_bounds.h"
#include "appdata/text_replace.h"
#include "base/name_value_lists.h"
#include "base/text_encoding.h"

namespace kv::appdata {

using base::TStringList;

namespace {

// The double quotes let a column name that is also an SQL keyword stand as an identifier.
// CheckedName comes first, so the text between the quotes is what it hands back.
std::string Quoted(const std::string& name) {
    return "\"" + CheckedName(name) + "\"";
}

bool SameIgnoreCase(const std::string& a, const std::string& b) {
    return base::SameTextIgnoreCase(a, b);
}

// A linear search without regard to letter case, as SQL treats column names; callers use it to
// match names from a value list against the columns of a table.
bool ContainsIgnoreCase(const TStringArray& items, const std::string& name) {
    for (const auto& item : items)
        if (SameIgnoreCase(item, name)) return true;
    return false;
}

// The value as a number, 0 when it is none (the class library's StrToIntDef).
std::int64_t ToInt64Def(const std::string& text, std::int64_t fallback = 0) {
    std::int64_t value = 0;
    // from_chars takes no leading blank and no plus sign, and the end check refuses trailing text.
    // "42" gives 42; " 42", "+42", "4.2", an empty text and a number too large for 64 bits all
    // give the fallback.
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? value : fallback;
}

// Gives the first column of the first row. A missing row and a stored empty text look the same to
// the caller, so use a count where the difference matters.
std::string FirstText(db::TSQLDatabase& db, const std::string& sql, const db::TSQLBindValues& binds = {}) {
    auto table = binds.empty() ? db.GetTable(sql) : db.GetTable(sql, binds);
    return table->Eof() ? std::string() : table->FieldAsWideString(0);
}

// The result is 0 without a row. A COUNT query answers with one row even on an empty table, so
// there the 0 is the count itself.
std::int64_t FirstInt64(db::TSQLDatabase& db, const std::string& sql, const db::TSQLBindValues& binds = {}) {
    auto table = binds.empty() ? db.GetTable(sql) : db.GetTable(sql, binds);
    return table->Eof() ? 0 : table->FieldAsInt64(0);
}

// The list still holds ID and iLastUpdate; a caller that must not write them filters them out
// itself.
TStringArray Columns(db::TSQLDatabase& db, const std::string& tableName) {
    return db.GetDefinedFieldsWithOutType(CheckedName(tableName), false);
}

std::string Join(const TStringArray& parts, const std::string& separator) {
    std::string text;
    // The separator goes before each part but the first: "a" and "b" with ", " give "a, b", and an
    // empty list gives an empty text.
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? separator : "") + parts[i];
    return text;
}

// JSON written with every character outside printable ASCII escaped, as the
// pages expect it.
std::string AsciiJson(const nlohmann::ordered_json& value) {
    // The -1 keeps the text on one line, and true asks for the escapes. With the replace handler,
    // bytes that are no valid UTF-8 become the replacement character; the default handler would
    // throw here.
    return value.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
}

// Parses into ordered_json, so the keys keep the order in which the query named the columns. If
// the second attempt fails too, its parse_error reaches the caller.
nlohmann::ordered_json ParseJson(const std::string& text) {
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::json::parse_error&) {
        // Bytes of an older file that are no UTF-8 are read as Windows-1252.
        return nlohmann::ordered_json::parse(base::AutoDecodeUTF8(text));
    }
}

// Values always travel as binds: no value can end a literal early or cut the statement.
db::TSQLBindValues TextBinds(std::initializer_list<std::string> values) {
    // The order of the values is the order of the question marks in the statement, so changing one
    // means changing the other.
    db::TSQLBindValues binds;
    for (const std::string& value : values) db::AddSQLBindValue(binds, value);
    return binds;
}

// "name"=? terms joined by AND; the values go to binds, never into the SQL text.
std::string WhereTerms(const TStringArray& names, const TStringArray& values, db::TSQLBindValues& binds) {
    // Checked before anything is built: with more names than values the loop would read past the
    // end of values.
    if (names.size() != values.size()) throw EDbHandlerError("Feldnamen und Werte passen nicht zusammen.");
    TStringArray terms;
    for (std::size_t i = 0; i < names.size(); ++i) {
        terms.push_back(Quoted(names[i]) + "=?");
        db::AddSQLBindValue(binds, values[i]);
    }
    // Two empty lists pass the size check and give an empty text. A statement ending in a bare
    // WHERE is then refused by the engine as a syntax error and does not match every row.
    return Join(terms, " AND ");
}

}  // namespace

// --- Connections and transactions ---

db::TDatabaseFromPoolClass* TDbHandler::GetDatabaseFromPool() {
    // Both levels are tested: the pointer says that a bracket is open, the variable it points to
    // holds the connection. Inside a bracket all callers share that one connection and so see its
    // uncommitted rows.
    if (FLockedDatabaseFromPool && *FLockedDatabaseFromPool) return *FLockedDatabaseFromPool;
    return AquireDatabaseFromPool(db::opReading, false);
}

void TDbHandler::ReleaseDatabaseToPool(db::TDatabaseFromPoolClass* database) {
    // Inside a bracket nothing is given back, because the connection belongs to the bracket until
    // EndBracket releases it. Taking and releasing therefore belong on the same side of
    // BeginTransaction; a connection taken before it and released after it would stay out of the
    // pool.
    if (!database || (FLockedDatabaseFromPool && *FLockedDatabaseFromPool)) return;
    database->ReleaseDatabaseToPool();
}

// The handler keeps the address of the caller's variable, not a copy of the pointer. The variable
// must therefore stay alive and in place until Commit or Rollback has run.
void TDbHandler::BeginTransaction(db::TDatabaseFromPoolClass*& databaseFromPool) {
    databaseFromPool = AquireDatabaseFromPool(db::opWriting, false);
    if (!databaseFromPool) throw EDbHandlerError("Die Projektdatenbank ist nicht geöffnet.");
    try {
        // The write lock from the start: what the bracket reads (a next free number) stays true
        // until it commits, also against another program instance on the same file.
        if (!databaseFromPool->Database()->IsTransactionOpen())
            databaseFromPool->Database()->BeginWriteTransaction();
    } catch (...) {
        // The lock pointer is not set yet at this point, so after a failed begin the handler is as
        // it was before the call: connection returned, caller's variable null, no bracket open.
        databaseFromPool->ReleaseDatabaseToPool();
        databaseFromPool = nullptr;
        throw;
    }
    // Set last, so other routines switch to this connection only once its transaction is open.
    FLockedDatabaseFromPool = &databaseFromPool;
}

namespace {

// The shared end of Commit and Rollback; finish is the step in which they differ. The connection
// is copied first, because the caller's variable is cleared before the transaction is finished.
template <typename Finish>
void EndBracket(db::TDatabaseFromPoolClass*& databaseFromPool, db::TDatabaseFromPoolClass**& lock,
                Finish finish) {
    db::TDatabaseFromPoolClass* connection = databaseFromPool;
    // Lock and variable are cleared before finish runs. Should a commit throw, the handler is
    // already out of the bracket, and a following Rollback with the same variable finds null and
    // returns.
    lock = nullptr;
    databaseFromPool = nullptr;
    if (!connection) return;
    // The destructor gives the connection back on each way out, also when finish throws, and it
    // runs after finish, so the connection is still held while the transaction ends.
    struct TRelease {
        db::TDatabaseFromPoolClass* Connection;
        ~TRelease() { Connection->ReleaseDatabaseToPool(); }
    } release{connection};
    // The engine can end a transaction by itself after some errors, such as a full disk; a commit
    // or rollback without an open transaction would raise another error.
    if (connection->Database()->IsTransactionOpen()) finish(*connection->Database());
}

}  // namespace

void TDbHandler::Commit(db::TDatabaseFromPoolClass*& databaseFromPool) {
    EndBracket(databaseFromPool, FLockedDatabaseFromPool, [](db::TSQLDatabase& db) { db.Commit(); });
}

void TDbHandler::Rollback(db::TDatabaseFromPoolClass*& databaseFromPool) {
    EndBracket(databaseFromPool, FLockedDatabaseFromPool, [](db::TSQLDatabase& db) { db.Rollback(); });
}

// --- Reading ---

std::unique_ptr<db::TSQLTable> TDbHandler::GetAllFromTable(const std::string& tableName, std::int64_t id) {
    TDbLease lease(*this, db::opReading);
    std::string sql = "SELECT * FROM " + CheckedName(tableName);
    // An id of 0 or below means the whole table, which is how GetSellerSettings calls it.
    if (id > 0) sql += " WHERE ID=" + std::to_string(id);
    return lease.Db().GetTable(sql);
}

std::string TDbHandler::GetAllFromTableAsJSON(const std::string& tableName, std::int64_t id,
                                              const std::string& fieldNamesCommaSeparated,
                                              const std::string& where) {
    TDbLease lease(*this, db::opReading);
    // The real column list serves two ends: it is the default selection, and it is the filter for
    // the names the caller asks for.
    TStringArray columns = Columns(lease.Db(), tableName);
    // Two lists grow in step: selects feeds the inner query, pairs the json_object call around it.
    // Each entry of pairs refers to a column by the name the inner query gives it.
    TStringArray pairs, selects;
    auto add = [&](const std::string& name, bool decodeXml) {
        // SQLite writes an infinite real as a bare Inf, which no JSON reader takes: such a value
        // (stored by an older version) goes out as null, and the rest of the row stays readable.
        pairs.push_back("'" + name + "', CASE WHEN typeof(" + name + ")='real' AND abs(" + name +
                        ")>1.7976931348623157e308 THEN NULL ELSE " + name + " END");
        // The alias keeps the column's own name, so the pair built above picks up the decoded text
        // without knowing about the decoding. FROM_BASE64 is not built into SQLite; the connection
        // must have it registered.
        selects.push_back(decodeXml ? "FROM_BASE64(DocumentAsXML) AS DocumentAsXML" : name);
    };
    if (fieldNamesCommaSeparated.empty()) {
        // Without a field list the columns go out as stored, so DocumentAsXML stays in Base64 on
        // this path.
        for (const auto& column : columns) add(column, false);
    } else {
        std::size_t start = 0;
        // The comparison is <= so that the last name, which has no comma after it, gets its turn.
        // With "ID,Name" start runs 0, 3 and then 8, which is above the length 7 and ends the
        // loop. Names are not trimmed: "ID, Name" looks for " Name" and finds no column.
        while (start <= fieldNamesCommaSeparated.size()) {
            std::size_t end = fieldNamesCommaSeparated.find(',', start);
            if (end == std::string::npos) end = fieldNamesCommaSeparated.size();
            std::string name = fieldNamesCommaSeparated.substr(start, end - start);
            // Only names of existing columns reach the statement.
            for (const auto& column : columns)
                if (SameIgnoreCase(column, name)) {
                    // The table's own spelling goes into the statement, not the caller's. Decoding
                    // depends on the requested name being written exactly DocumentAsXML; another
                    // letter case selects the column as stored.
                    add(column, name == "DocumentAsXML");
                    break;
                }
            start = end + 1;
        }
    }
    // When no requested name is a column there is nothing to select, and the statement below would
    // have an empty column list.
    if (pairs.empty()) return "[]";
    std::string condition;
    if (id > 0) condition = " WHERE ID=" + std::to_string(id);
    if (!where.empty()) condition += (condition.empty() ? " WHERE " : " AND ") + where;
    // The inner query sorts the rows before the outer one gathers them into the array. Without
    // matching rows json_group_array still gives "[]", so the parser gets valid JSON. tableName
    // has been through CheckedName in Columns above.
    std::string sql = "SELECT json_group_array( json_object(" + Join(pairs, ", ") +
                      ")    ) AS json_result FROM (SELECT " + Join(selects, ",") + " FROM " + tableName +
                      condition + " ORDER BY id);";
    // The engine's JSON is parsed and written anew because only AsciiJson escapes the characters
    // outside ASCII.
    return AsciiJson(ParseJson(FirstText(lease.Db(), sql)));
}

std::string TDbHandler::GetSellerSetting(const std::string& fieldName) {
    TDbLease lease(*this, db::opReading);
    // There is no WHERE: the first row counts as the seller's, and an empty text comes back when
    // the table has none.
    return FirstText(lease.Db(), "SELECT " + CheckedName(fieldName) + " FROM SellerSettings");
}

std::unique_ptr<TStringList> TDbHandler::GetSellerSettings(bool forXML) {
    auto list = std::make_unique<TStringList>();
    auto table = GetAllFromTable("SellerSettings", 0);
    // Without a seller row the caller gets an empty list, not null. Further rows are not read,
    // since the loop below walks the columns of the first one.
    if (table->Eof()) return list;
    for (std::uint32_t i = 0; i < table->ColCount(); ++i) {
        std::string value = table->FieldAsWideString(i);
        // Decoded before the entry is put together, so the decoding touches the value alone and
        // not the column name.
        if (forXML) value = HTMLEntityDecode(value);
        list->Add(table->GetFieldNameFromIndex(i) + "=" + value);
    }
    return list;
}

std::string TDbHandler::GetBuyerSetting(const std::string& fieldName, std::int64_t id) {
    TDbLease lease(*this, db::opReading);
    // The id is a number turned into digits, so it can stand in the statement without a bind.
    return FirstText(lease.Db(),
                     "SELECT " + CheckedName(fieldName) + " FROM Buyers WHERE ID=" + std::to_string(id));
}

std::string TDbHandler::GetMailTemplateSetting(const std::string& fieldName, const std::string& findFieldName,
                                               const std::string& findValue) {
    return GetMailTemplateSetting(fieldName, TStringArray{findFieldName}, TStringArray{findValue});
}

std::string TDbHandler::GetMailTemplateSetting(const std::string& fieldName,
                                               const TStringArray& findFieldNames,
                                               const TStringArray& findValues) {
    TDbLease lease(*this, db::opReading);
    db::TSQLBindValues binds;
    // WhereTerms returns the condition and also fills binds, so it has to run before the query is
    // sent. Two names A and B give "A"=? AND "B"=?; if several templates match, the first row
    // returned is used.
    std::string where = WhereTerms(findFieldNames, findValues, binds);
    return FirstText(lease.Db(), "SELECT " + CheckedName(fieldName) + " FROM MailTemplates WHERE " + where,
                     binds);
}

std::string TDbHandler::GetDocumentTemplates(const std::string& documentType) {
    TDbLease lease(*this, db::opReading);
    auto table = lease.Db().GetTable("SELECT * FROM DocumentsTemplates WHERE DocumentType=?",
                                     TextBinds({documentType}));
    return AsciiJson(table->GetAsJSON("data", -1));
}

std::string TDbHandler::GetReminderLevelCharge(const std::string& reminderLevel) {
    TDbLease lease(*this, db::opReading);
    auto table = lease.Db().GetTable("SELECT ReminderCharge FROM DocumentReminders WHERE ReminderLevel=?",
                                     TextBinds({reminderLevel}));
    // "0" marks a missing row, while a stored fee of zero comes out as "0.00".
    if (table->Eof()) return "0";
    // A fee in euros and cents: 10.50 stays 10.50.
    char text[64];
    // A fee of 7.5 gives "7.50". snprintf cuts a longer result to the buffer, so even a huge
    // stored number cannot write past it.
    std::snprintf(text, sizeof text, "%.2f", table->FieldAsDouble(0));
    return text;
}

std::string TDbHandler::GetReminderLevelDays(const std::string& reminderLevel) {
    // The trimming happens in the statement because ToInt64Def accepts no blanks. " 14 " arrives
    // as "14" and gives 14; "14.5", a word or a missing row gives the fallback -1, which the range
    // check turns into an empty text.
    TDbLease lease(*this, db::opReading);
    // Read as text, as stored: the column's type would read an empty or a word as 0 days. The
    // settings page stores what was typed (" 14 "); the texts name a whole number of days.
    const std::int64_t days = ToInt64Def(
        FirstText(lease.Db(), "SELECT TRIM(ReminderDays, ' ' || char(9)) FROM DocumentReminders WHERE ReminderLevel=?",
                  TextBinds({reminderLevel})),
        -1);
    // The result is built from the number, so a stored "007" comes out as "7". The upper limit
    // keeps the value within an int: 2147483647 passes, 2147483648 gives an empty text.
    return days >= 0 && days <= std::numeric_limits<int>::max() ? std::to_string(days) : "";
}

TStringArray TDbHandler::GetFieldNames(const std::string& tableName) {
    TDbLease lease(*this, db::opReading);
    TStringArray names;
    // ID stays in the result; iLastUpdate is left out, compared here in this exact spelling.
    for (const auto& column : Columns(lease.Db(), tableName))
        if (column != "iLastUpdate") names.push_back(column);
    return names;
}

std::int64_t TDbHandler::GetHighestIdFromTable(const std::string& tableName) {
    TDbLease lease(*this, db::opReading);
    // On an empty table MAX still answers with one row, and that row holds NULL. The Eof test in
    // FirstInt64 does not catch this case; the result is what FieldAsInt64 makes of NULL.
    return FirstInt64(lease.Db(), "SELECT MAX(ID) FROM " + CheckedName(tableName));
}

std::int64_t TDbHandler::CountInTable(const std::string& tableName, const std::string& fieldName,
                                      const std::string& findValue) {
    TDbLease lease(*this, db::opReading);
    std::string sql = "SELECT COUNT(ID) FROM " + CheckedName(tableName);
    // An empty field name means no condition: all rows are counted and findValue is ignored.
    if (fieldName.empty()) return FirstInt64(lease.Db(), sql);
    return FirstInt64(lease.Db(), sql + " WHERE " + Quoted(fieldName) + "=?", TextBinds({findValue}));
}

std::int64_t TDbHandler::CountInTable(const std::string& tableName, const std::string& fieldName,
                                      const TStringArray& findValues) {
    TDbLease lease(*this, db::opReading);
    // Every value is bound: no value can end the list early or change the statement.
    TStringArray marks(findValues.size(), "?");
    db::TSQLBindValues binds;
    for (const auto& value : findValues) db::AddSQLBindValue(binds, value);
    return FirstInt64(lease.Db(),
                      "SELECT COUNT(ID) FROM " + CheckedName(tableName) + " WHERE " + Quoted(fieldName) +
                          " IN (" + Join(marks, ",") + ")",
                      binds);
}

std::int64_t TDbHandler::DocumentNumberCountInTable(const std::string& tableName,
                                                    const std::string& fieldName,
                                                    const std::string& fieldName1,
                                                    const std::string& findValue,
                                                    const std::string& dontFindValue) {
    TDbLease lease(*this, db::opReading);
    std::string sql = "SELECT COUNT(ID) FROM " + CheckedName(tableName) + " WHERE " + Quoted(fieldName) + "=?";
    if (fieldName1.empty()) return FirstInt64(lease.Db(), sql, TextBinds({findValue}));
    // In SQL a comparison with NULL is not true, so a row whose fieldName1 is NULL is not counted
    // here, although it does not hold dontFindValue.
    return FirstInt64(lease.Db(), sql + " AND " + Quoted(fieldName1) + "<>?", TextBinds({findValue, dontFindValue}));
}

bool TDbHandler::FindInTable(const std::string& tableName, const std::string& fieldName,
                             const std::string& findValue) {
    // Follows CountInTable in its special case too: with an empty field name the answer is whether
    // the table has a row at all.
    return CountInTable(tableName, fieldName, findValue) > 0;
}

std::string TDbHandler::FindValueInTable(const std::string& tableName, const std::string& fieldName,
                                         const std::string& toFindFieldValue, const std::string& findValue) {
    TDbLease lease(*this, db::opReading);
    // If several rows match, the first one the engine returns decides. An empty result can mean no
    // row or an empty field.
    return FirstText(lease.Db(),
                     "SELECT " + CheckedName(toFindFieldValue) + " FROM " + CheckedName(tableName) + " WHERE " +
                         Quoted(fieldName) + "=?",
                     TextBinds({findValue}));
}

bool TDbHandler::ValueInTableExists(const std::string& tableName, const std::string& fieldName,
                                    const std::string& findValue, const std::string& ignoreFieldName,
                                    const std::string& ignoreFieldValue) {
    TDbLease lease(*this, db::opReading);
    // Tells whether another row uses a value. To test the number "R-7" for the row with ID 3, pass
    // "ID" and "3" as the ignored pair: row 3 itself is left out, and a hit means a different row
    // holds "R-7".
    return FirstInt64(lease.Db(),
                      "SELECT COUNT(" + CheckedName(ignoreFieldName) + ") FROM " + CheckedName(tableName) +
                          " WHERE " + Quoted(fieldName) + "=? AND " + Quoted(ignoreFieldName) + "<>?",
                      TextBinds({findValue, ignoreFieldValue})) > 0;
}

bool TDbHandler::LoadDashboard(const std::string& dashboard, std::string& settings) {
    TDbLease lease(*this, db::opReading);
    // An empty name takes the first dashboard of the table, whichever it is.
    auto table = dashboard.empty() ? lease.Db().GetTable("SELECT * FROM Dashboards")
                                   : lease.Db().GetTable("SELECT * FROM Dashboards WHERE dashboard=?",
                                                         TextBinds({dashboard}));
    if (table->Eof()) return false;
    std::string value = table->FieldAsWideString(table->GetFieldIndex("settings"));
    // An empty stored value leaves settings as the caller set it, so a default put there
    // beforehand survives, although the result is still true.
    if (!value.empty()) settings = value;
    return true;
}

// --- Writing ---

std::int64_t TDbHandler::SaveSettings(TStringList& valueList, const std::string& tableName, bool removeAll,
                                      const std::string& ignoreSavingFieldName) {
    // The checks come before the connection is taken and before removeAll deletes anything, so a
    // list they refuse by throwing leaves the table as it was.
    RefuseNumbersOutOfBounds(valueList);
    // The position is kept because it is needed twice: to read the wanted ID and, after an insert,
    // to write the new one back into the caller's list.
    const int idAt = valueList.IndexOfName("ID");
    if (idAt >= 0) RefuseRowIdOutOfBounds(valueList.ValueFromIndex(idAt));
    TDbLease lease(*this, db::opWriting);
    db::TSQLDatabase& db = lease.Db();
    const std::string& table = CheckedName(tableName);
    // This runs before the duplicate check below, which then counts in an emptied table. With
    // removeAll set, old rows therefore do not lead to the -1 result.
    if (removeAll) db.ExecSQL("DELETE FROM " + table);
    if (!ignoreSavingFieldName.empty()) {
        std::string value = base::GetStringsValue(valueList, ignoreSavingFieldName);
        if (FirstInt64(db, "SELECT COUNT(*) FROM " + table + " WHERE " + CheckedName(ignoreSavingFieldName) + "=?",
                       TextBinds({value})) > 0)
            return -1;
    }
    TStringArray columns;
    bool hasLastUpdate = false;
    // ID and iLastUpdate are kept out of the writable columns, so entries of the list with these
    // names are not written as ordinary values. ID is handled on its own, and the time stamp is
    // set by the update below.
    for (const auto& column : Columns(db, table)) {
        if (SameIgnoreCase(column, "iLastUpdate"))
            hasLastUpdate = true;
        else if (!SameIgnoreCase(column, "ID"))
            columns.push_back(column);
    }

    // A row is only ever inserted or changed in place. Replacing it would delete, without a word,
    // any other row that holds the same customer, article or document number.
    const std::int64_t id = idAt >= 0 ? ToInt64Def(valueList.ValueFromIndex(idAt)) : 0;
    // names and binds grow together, one entry each, so the n-th mark of either statement below
    // belongs to the n-th name.
    TStringArray names;
    db::TSQLBindValues binds;
    for (int i = 0; i < valueList.Count(); ++i) {
        std::string name = valueList.Names(i);
        if (valueList.Entry(i).Nested || !ContainsIgnoreCase(columns, name)) continue;
        // The name goes into the SQL text as it stands in the list. That is possible because it
        // has just matched a real column; an entry that matches none was skipped and raises no
        // error.
        names.push_back(name);
        db::AddSQLBindValue(binds, valueList.ValueFromIndex(i));
    }
    // An ID of 0, a missing one or one that is no number fails the first test and leads to an
    // insert without an ID. An ID of 12 that is not in the table leads to an insert with ID 12.
    const bool exists =
        id > 0 && FirstInt64(db, "SELECT COUNT(*) FROM " + table + " WHERE ID=" + std::to_string(id)) > 0;
    if (exists) {
        // The whole row counts as written: its time stamp is renewed as for a new row.
        TStringArray assignments;
        for (const auto& name : names) assignments.push_back(name + "=?");
        // The time stamp is an SQL expression without a mark, so it needs no bind and does not
        // shift the others.
        if (hasLastUpdate) assignments.push_back("iLastUpdate=CURRENT_TIMESTAMP");
        // A list without a usable column, on a table without iLastUpdate, leaves nothing to set;
        // the statement is skipped and the id is still returned.
        if (!assignments.empty())
            db.ExecSQL("UPDATE " + table + " SET " + Join(assignments, ", ") + " WHERE ID=" + std::to_string(id),
                       binds);
        return id;
    }
    // The wanted ID joins names and binds at their end, after the update branch has left the
    // method; there it would have become an assignment.
    if (id > 0) {
        names.push_back("ID");
        db::AddSQLBindValue(binds, id);
    }
    TStringArray marks(names.size(), "?");
    // SQLite has no form of INSERT with an empty column list, so a row without values needs
    // DEFAULT VALUES. For example, the entries ID=0 and Name=Ann on a table with a Name column
    // give INSERT INTO t (Name) VALUES (?).
    db::TSQLExecResult result =
        names.empty() ? db.ExecSQL("INSERT INTO " + table + " DEFAULT VALUES")
                      : db.ExecSQL("INSERT INTO " + table + " (" + Join(names, ", ") + ") VALUES (" +
                                       Join(marks, ", ") + ")",
                                   binds);
    const std::int64_t newID = result.LastInsertedRowID();
    // Lets the caller go on with the same list: if the new row got id 8, the entry ID=0 now reads
    // ID=8. A list without an ID entry is not extended.
    if (idAt >= 0) base::SetStringsValue(valueList, "ID", std::to_string(newID));
    // A successful insert does not report 0: a row id of 0 is returned as 1.
    return newID != 0 ? newID : 1;
}

std::int64_t TDbHandler::UpdateSettings(const TStringList& valueList, const std::string& tableName) {
    // Unlike SaveSettings this method inserts no row, and its statement does not set iLastUpdate.
    RefuseNumbersOutOfBounds(valueList);
    TDbLease lease(*this, db::opWriting);
    db::TSQLDatabase& db = lease.Db();
    const std::string& table = CheckedName(tableName);
    TStringArray columns;
    for (const auto& column : Columns(db, table))
        if (!SameIgnoreCase(column, "iLastUpdate") && !SameIgnoreCase(column, "ID"))
            columns.push_back(column);

    TStringArray assignments;
    db::TSQLBindValues binds;
    // Builds the assignments and their binds in step. Nested entries, ID, iLastUpdate and names
    // that are no column are passed over without an error.
    for (int i = 0; i < valueList.Count(); ++i) {
        std::string name = valueList.Names(i);
        if (valueList.Entry(i).Nested || !ContainsIgnoreCase(columns, name)) continue;
        assignments.push_back(name + "=?");
        db::AddSQLBindValue(binds, valueList.ValueFromIndex(i));
    }
    // A list that names no column asks for no change; there is no statement to run.
    if (assignments.empty()) return 0;
    // Bound last because the mark for the ID is the last one in the statement. A missing or
    // malformed ID becomes 0.
    const std::int64_t id = ToInt64Def(base::GetStringsValue(valueList, "ID"));
    db::AddSQLBindValue(binds, id);
    db::TSQLExecResult result =
        db.ExecSQL("UPDATE " + table + " SET " + Join(assignments, ", ") + " WHERE ID=?", binds);
    // The row that was asked for, and only when it changed.
    return result.AffectedRows > 0 ? id : 0;
}

bool TDbHandler::RowHoldsValues(const TStringList& valueList, const std::string& tableName) {
    TDbLease lease(*this, db::opReading);
    db::TSQLDatabase& db = lease.Db();
    const std::string& table = CheckedName(tableName);
    const TStringArray columns = Columns(db, table);
    // The ID condition comes first and so must its bind, the reverse of UpdateSettings. A list
    // that names nothing but the ID thus asks whether the row exists.
    TStringArray conditions{"ID=?"};
    db::TSQLBindValues binds;
    db::AddSQLBindValue(binds, ToInt64Def(base::GetStringsValue(valueList, "ID")));
    // Each entry that names a column adds one condition and one bind. ID is skipped because it is
    // already the first condition, and a time stamp in the list does not take part in the
    // comparison.
    for (int i = 0; i < valueList.Count(); ++i) {
        const std::string name = valueList.Names(i);
        if (valueList.Entry(i).Nested || SameIgnoreCase(name, "ID") || SameIgnoreCase(name, "iLastUpdate") ||
            !ContainsIgnoreCase(columns, name))
            continue;
        // Binary: a change of letter case alone is a change to store.
        conditions.push_back(Quoted(name) + " IS ? COLLATE BINARY");
        db::AddSQLBindValue(binds, valueList.ValueFromIndex(i));
    }
    // The conditions are joined by AND, so one differing column brings the count to 0.
    return FirstInt64(db, "SELECT COUNT(ID) FROM " + table + " WHERE " + Join(conditions, " AND "), binds) > 0;
}

std::int64_t TDbHandler::SaveSettingsArray(const TStringList& valueList, const std::string& tableName,
                                           bool removeAll, const TStringArray& thisArrayFields) {
    RefuseNumbersOutOfBounds(valueList);
    db::TDatabaseFromPoolClass* connection = nullptr;
    // Inside a bracket that is already open this method writes through its connection and neither
    // commits nor rolls back; that is left to whoever opened it. Otherwise it opens and ends a
    // bracket of its own.
    const bool ownBracket = !HasLockedDatabase();
    db::TDatabaseFromPoolClass* locked = ownBracket ? nullptr : *FLockedDatabaseFromPool;
    if (ownBracket) BeginTransaction(connection);
    db::TSQLDatabase& db = *(ownBracket ? connection : locked)->Database();
    try {
        const std::string& table = CheckedName(tableName);
        // Part of the same transaction as the inserts, so if one of them fails in the method's own
        // bracket, the old rows come back.
        if (removeAll) db.ExecSQL("DELETE FROM " + table);
        TStringArray columns, marks;
        const TStringList* lastArray = nullptr;
        // Collects the columns from the nested entries. The name is compared with its brackets,
        // and the column is the part before them: an entry "Price[]" that is listed in
        // thisArrayFields fills the column Price.
        for (const auto& entry : valueList) {
            std::string name = entry.Text.substr(0, entry.Text.find('='));
            if (!entry.Nested || !ContainsIgnoreCase(thisArrayFields, name)) continue;
            columns.push_back(CheckedName(name.substr(0, name.find('['))));
            marks.push_back("?");
            lastArray = entry.Nested.get();
        }
        // The last matching array sets the number of rows. With arrays of 2 and 3 values, the
        // longer one last, three rows are written. With no rows nothing is inserted, but a
        // removeAll delete still takes effect.
        const int rows = lastArray ? lastArray->Count() : 0;
        if (rows > 0) {
            // In contrast to SaveSettings, a row that collides with a unique value here replaces
            // the stored one.
            db::TSQLDatabaseStatement statement =
                db.PrepareStatement("INSERT OR REPLACE INTO " + table + "(" + Join(columns, ", ") +
                                    ") VALUES (" + Join(marks, ", ") + ") ");
            // Frees the statement when this block is left, also by an exception. As the block lies
            // inside the try, this happens before the transaction is committed or rolled back.
            struct TFree {
                db::TSQLDatabase& Db;
                db::TSQLDatabaseStatement& Statement;
                ~TFree() { Db.FreePreparedStatement(Statement); }
            } freeStatement{db, statement};
            for (int row = 0; row < rows; ++row) {
                db::TSQLBindValues binds;
                // The values are bound in the order of thisArrayFields, whereas the columns were
                // collected in the order of valueList. Both must name the fields in the same order
                // for a value to reach its own column.
                for (const auto& field : thisArrayFields) {
                    int at = valueList.IndexOfName(field);
                    if (at < 0 || valueList.ValueFromIndex(at).empty()) continue;
                    const TStringList* values = valueList.Entry(at).Nested.get();
                    if (!values) continue;
                    // An array shorter than the row count is filled up with empty texts, so the
                    // number of binds stays the same from row to row.
                    db::AddSQLBindValue(binds,
                                        row < values->Count() ? values->ValueFromIndex(row) : std::string());
                }
                if (!binds.empty()) db.ExecSQL(statement, binds);
            }
        }
    } catch (...) {
        // Undoes a bracket of the method's own. In a caller's bracket the exception alone goes
        // out, and the rows written so far wait for the caller's decision.
        if (ownBracket) Rollback(connection);
        throw;
    }
    if (ownBracket) Commit(connection);
    // A fixed mark of success, not a row id; failures leave the method as exceptions.
    return 1;
}

bool TDbHandler::UpdateDocumentNumber(std::int64_t id, const std::string& newDocumentNumber) {
    TDbLease lease(*this, db::opWriting);
    std::string number = newDocumentNumber;
    // Blanks, tabs and line ends are cut on both sides: " R-12 " becomes "R-12". For a text of
    // blanks alone the first erase removes everything and the second has nothing left to do.
    number.erase(0, number.find_first_not_of(" \t\r\n"));
    number.erase(number.find_last_not_of(" \t\r\n") + 1);
    // The count includes the document itself, so setting the number it already has returns false
    // as well.
    if (CountInTable("Documents", "DocumentNumber", number) != 0) return false;
    db::TSQLBindValues binds;
    db::AddSQLBindValue(binds, number);
    db::AddSQLBindValue(binds, id);
    return lease.Db()
               .ExecSQL(
                   "UPDATE Documents SET DocumentNumber=?, "
                   "DocumentAsXML=\"\" WHERE ID=?",
                   binds)
               .AffectedRows > 0;
}

std::int64_t TDbHandler::DuplicateDocument(std::int64_t id, const std::string& newDocumentNumber) {
    TDbLease lease(*this, db::opWriting);
    db::TSQLDatabase& db = lease.Db();
    // Leaving ID out lets the engine give the copy a new one. The column list is read from the
    // table, so a column added later is copied without a change here.
    TStringArray columns;
    for (const auto& column : Columns(db, "Documents"))
        if (!SameIgnoreCase(column, "ID")) columns.push_back(column);
    std::string columnText = Join(columns, ",");
    // The added comma lets DocumentNumber match when it is the last column too; pop_back then
    // removes it. "Title,DocumentNumber,Total" becomes "Title,?,Total". The replacement works on
    // plain text and one number is bound, so no other column name may end in DocumentNumber.
    std::string selectText = ReplaceAll(columnText + ",", "DocumentNumber,", "?,");
    selectText.pop_back();
    db::TSQLExecResult result = db.ExecSQL(
        "INSERT INTO Documents (" + columnText + ")SELECT " + selectText + " FROM Documents WHERE ID=?",
        [&] {
            // The number comes first because its mark stands in the select list, ahead of the one
            // for the ID.
            db::TSQLBindValues binds = TextBinds({newDocumentNumber});
            db::AddSQLBindValue(binds, id);
            return binds;
        }());
    // An unknown id selects no row, so nothing is inserted. The last inserted row id would then
    // belong to an earlier insert, hence the test.
    return result.AffectedRows > 0 ? result.LastInsertedRowID() : 0;
}

void TDbHandler::SetDocumentSeen(std::int64_t id) {
    // Goes through UpdateSettings, so an id without a row changes nothing and no document is
    // created.
    UpdateSettings(TStringList{"ID=" + std::to_string(id), "DocumentSeen=1"}, "Documents");
}

void TDbHandler::SetDocumentAsXML(std::int64_t id, const std::string& xml) {
    if (id == 0) return;
    // The text is decoded, compacted and then stored as Base64, the form that
    // GetAllFromTableAsJSON undoes with FROM_BASE64. Both sides have to change together.
    std::string compact = Main().CompactXML(base::AutoDecodeUTF8(xml));
    UpdateSettings(TStringList{"ID=" + std::to_string(id), "DocumentAsXML=" + Base64EncodeString(compact)},
                   "Documents");
}

bool TDbHandler::SaveDashboard(const std::string& dashboard, const std::string& settings) {
    TDbLease lease(*this, db::opWriting);
    db::TSQLDatabase& db = lease.Db();
    // Removing the old row first makes this both the insert and the update path and leaves one row
    // for the name.
    db.ExecSQL("DELETE FROM Dashboards WHERE dashboard=?", TextBinds({dashboard}));
    db::TSQLBindValues binds;
    db::AddSQLBindValue(binds, dashboard);
    db::AddSQLBindValue(binds, settings);
    return db.ExecSQL("INSERT INTO Dashboards (dashboard, settings) VALUES(?, ?)", binds).AffectedRows > 0;
}

bool TDbHandler::SaveDocumentTemplate(const std::string& documentTemplateName,
                                      const std::string& documentType, const std::string& documentTemplate) {
    TDbLease lease(*this, db::opWriting);
    db::TSQLDatabase& db = lease.Db();
    // A template is identified by its type and name together, so the same name under another type
    // is kept. The insert below binds the name before the type, the other way round from this
    // statement.
    db.ExecSQL("DELETE FROM DocumentsTemplates WHERE DocumentType=? AND DocumentTemplateName=?",
               TextBinds({documentType, documentTemplateName}));
    db::TSQLBindValues binds;
    db::AddSQLBindValue(binds, documentTemplateName);
    db::AddSQLBindValue(binds, documentType);
    db::AddSQLBindValue(binds, documentTemplate);
    return db.ExecSQL(
                 "INSERT INTO DocumentsTemplates (DocumentTemplateName, "
                 "DocumentType, DocumentTemplate) "
                 "VALUES(?, ?, ?)",
                 binds)
               .AffectedRows > 0;
}

bool TDbHandler::DeleteRecord(const std::string& tableName, const std::string& fieldName,
                              const std::string& findValue) {
    return DeleteRecord(tableName, TStringArray{fieldName}, TStringArray{findValue});
}

bool TDbHandler::DeleteRecord(const std::string& tableName, const TStringArray& fieldNames,
                              const TStringArray& findValues) {
    TDbLease lease(*this, db::opWriting);
    db::TSQLBindValues binds;
    // Runs before the delete, so lists of different length throw while the table is still
    // untouched. False from this method means that no row matched.
    std::string where = WhereTerms(fieldNames, findValues, binds);
    return lease.Db()
               .ExecSQL("DELETE FROM " + CheckedName(tableName) + " WHERE " + where, binds)
               .AffectedRows > 0;
}

bool TDbHandler::RemoveFromTable(const std::string& tableName, std::int64_t id,
                                 const std::string& whereCondition) {
    TDbLease lease(*this, db::opWriting);
    std::string sql = "DELETE FROM " + CheckedName(tableName) + " WHERE ID=" + std::to_string(id);
    // In parentheses, so an OR in the condition cannot reach rows other than id.
    if (!whereCondition.empty()) sql += " AND (" + whereCondition + ")";
    // False means that nothing was deleted: either the row does not exist or it fails the extra
    // condition. The caller cannot tell the two apart.
    return lease.Db().ExecSQL(sql).AffectedRows > 0;
}

}  // namespace kv::appdata
