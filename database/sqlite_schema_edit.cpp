// Column changes of an SQLite table. Where the engine cannot change a table in place, the table is
// rebuilt through a temporary copy "temp_<table>", working on its CREATE text taken apart at the
// commas; definitions holding commas, quoted names or parentheses are outside what this supports.
#include <algorithm>

#include <sqlite3.h>

#include "base/case_mapping.h"
#include "base/text_search.h"
#include "database/sqlite_database.h"
#include "database/sql_text.h"

namespace kv::db {

namespace {

// Alters tables either by one ALTER TABLE statement or by a rebuild. For a rebuild, a public
// method fetches the CREATE text, splits it into pieces, edits or reorders them and joins them
// into a new CREATE text; RebuildTable then moves the rows and replays the saved index and trigger
// texts. Both ways run inside InOwnTransaction, which joins a transaction that is already open and
// turns a failure into an ESQLiteException with a prefix. That lets AddField call ExchangeFields
// in the middle of its own work. CreateTemporaryTable only borrows the text handling and runs a
// single statement.
const char* const kAlterFailed = "ALTER TABLE FAILED ";

// Searching backwards from position 0 can match only at the very start. The comparison respects
// case, so callers must spell a column as the CREATE text does.
bool StartsWith(const std::string& text, const std::string& start) { return text.rfind(start, 0) == 0; }

std::string ReplaceFirst(const std::string& text, const std::string& from, const std::string& to) {
    std::size_t at = text.find(from);
    return at == std::string::npos ? text : text.substr(0, at) + to + text.substr(at + from.size());
}

// Words that open a table-level constraint rather than a column.
bool IsConstraintWord(const std::string& word) {
    std::string upper = base::UpperCaseText(word);
    return upper == "PRIMARY" || upper == "UNIQUE" || upper == "CONSTRAINT" || upper == "FOREIGN" || upper == "CHECK";
}

// The CREATE text of a copy of the table: the table name (its first occurrence) replaced by
// another name, without the words "CREATE TABLE".
std::string RenamedCreateText(const std::string& createSQL, const std::string& table, const std::string& newName) {
    // Only the first occurrence is replaced, so a later column that contains the table name keeps
    // its own. "CREATE TABLE Buyers (ID ..." becomes "CREATE TABLE temp_Buyers (ID ...", and
    // cutting the 12 characters of "CREATE TABLE" leaves "temp_Buyers (ID ...", ready to follow
    // "CREATE TEMPORARY TABLE ".
    std::string text = ReplaceFirst(Trim(createSQL), table, newName);
    return Trim(text.size() > 12 ? text.substr(12) : std::string());
}

std::string JoinWith(const TDatabaseStringArray& items, const std::string& separator) {
    return JoinStringArray(items, separator, "", 0);
}

}  // namespace

// Runs work so that it takes effect as a whole or not at all. It commits only a transaction it
// began itself, so a nested call leaves the commit to the outer one. A failure rolls back whatever
// transaction is open, a caller's included. The result is true or an exception, not false.
template <typename Work>
bool TSQLiteDatabase::InOwnTransaction(const std::string& failurePrefix, Work work) {
    bool began = false;
    try {
        if (!isTransactionOpen()) began = BeginTransaction();
        work();
        if (began) Commit();
    } catch (const std::exception& error) {
        // An error of the rollback is swallowed so that the caller gets the first error, which
        // names the cause. This also covers an outer call whose nested call has already rolled
        // back.
        try {
            Rollback();
        } catch (...) {
        }
        throw ESQLiteException(0, failurePrefix + error.what());
    }
    return true;
}

// Replaces a table by a new one of the same name and moves the rows over through the temporary
// copy. copyIn and copyBack are appended directly to the table name of an INSERT, so they must
// begin with a blank, as in " SELECT * FROM Buyers".
bool TSQLiteDatabase::RebuildTable(const std::string& TableName, const std::string& tempCreate,
                                   const std::string& copyIn, const std::string& newCreateSQL,
                                   const std::string& copyBack, const std::string& skipIndexesWith,
                                   bool ignoreTriggerErrors, const std::string& failurePrefix) {
    // Read before anything changes: DROP TABLE also removes the table's indexes and triggers from
    // the catalogue, and their texts would be lost.
    TDatabaseFieldsArray indexes = GetIndexNamesForTable(TableName);
    TDatabaseFieldsArray triggers = GetTriggersForTable(TableName);
    return InOwnTransaction(failurePrefix, [&] {
        ExecSQL("CREATE TEMPORARY TABLE " + tempCreate);
        ExecSQL("INSERT INTO temp_" + TableName + copyIn);
        // The old table has to go before the CREATE below, which uses the same name; from here
        // until the copy back the rows exist only in the temporary table.
        ExecSQL("DROP TABLE " + TableName);
        ExecSQL(newCreateSQL);
        ExecSQL("INSERT INTO " + TableName + copyBack);
        ExecSQL("DROP TABLE temp_" + TableName);
        for (const TDatabaseFields& index : indexes) {
            // For the column City the text is "(City)", which is found in "ON Buyers(City)" but
            // not in "(City, Name)"; that one is tried and its failure ignored. An empty text
            // skips nothing.
            if (!skipIndexesWith.empty() && index.FieldValue.find(skipIndexesWith) != std::string::npos) continue;
            try {
                ExecSQL(index.FieldValue);
            } catch (const std::exception&) {
                // An index over a column that is gone cannot come back.
            }
        }
        for (const TDatabaseFields& trigger : triggers) {
            try {
                ExecSQL(trigger.FieldValue);
            } catch (const std::exception&) {
                // The rethrown error reaches InOwnTransaction and undoes the rebuild. RemoveField
                // and RenameField ask to ignore such errors, since a trigger may name the old
                // column.
                if (!ignoreTriggerErrors) throw;
            }
        }
    });
}

namespace {

std::string CreateText(TSQLiteDatabase& db, const std::string& table) {
    std::string sql = Trim(db.GetTableSQL(table));
    if (sql.empty()) throw ESQLiteException(0, "Table \"" + table + "\" not found");
    // The semicolon guarantees that the text ends in ");" when the column list closes it, which is
    // how the edits recognise the last column.
    if (sql.back() != ';') sql += ";";
    return sql;
}

// The first piece holds "CREATE TABLE name (" together with the first column, and the last one
// also holds the closing ");". Callers therefore treat index 0 apart and look for ");" before they
// append to a piece.
TDatabaseStringArray Pieces(const std::string& createSQL) {
    TDatabaseStringArray pieces;
    DbSplitToStringArray(createSQL, ",", pieces);
    return pieces;
}

// Builds the type and DEFAULT part of a column. The results end in a blank because AddField
// appends the collation directly.
std::string TypePart(int FieldType, const std::string& DefaultValue, int OptStringFieldLength) {
    std::string number;
    try {
        // Tried for text types too, before the type is looked at, so a default that is no number
        // must not end the call. Text that does not convert gives 0: "abc" for an INTEGER column
        // becomes DEFAULT 0.
        number = std::to_string(VariantToInt64(TVariant(DefaultValue)));
    } catch (const std::exception&) {
        number = "0";
    }
    std::string quoted = DefaultValue;
    // A quote inside a quoted default is written twice: a"b becomes "a""b".
    ReplaceAll(quoted, "\"", "\"\"");
    quoted = "\"" + quoted + "\"";
    auto numeric = [&](const char* type) {
        return DefaultValue.empty() ? std::string(type) + " " : std::string(type) + " DEFAULT " + number + " ";
    };
    // A length below 1 means 255 here, while ftText uses plain TEXT for it.
    std::string varchar = "VARCHAR(" + std::to_string(OptStringFieldLength < 1 ? 255 : OptStringFieldLength) + ")";
    switch (FieldType) {
        case ftInteger: return numeric("INTEGER");
        case ftDouble: return numeric("REAL");
        case ftInt64: return numeric("INT64");
        case ftNumeric: return numeric("NUMERIC");
        case ftAnsiText: return varchar + " DEFAULT " + quoted + " ";
        case ftText: return (OptStringFieldLength < 1 ? std::string("TEXT") : varchar) + " DEFAULT " + quoted + " ";
        case ftBoolean: {
            std::string lower = base::LowerCaseText(DefaultValue);
            if (DefaultValue.empty() || lower == "false") return "BOOLEAN DEFAULT FALSE ";
            // This compares texts, not numbers: "yes" is TRUE because y sorts after 1, and "-1" is
            // FALSE because the minus sign sorts before it.
            return lower == "true" || DefaultValue >= "1" ? "BOOLEAN DEFAULT TRUE " : "BOOLEAN DEFAULT FALSE ";
        }
        default: return IsBlobFieldType(FieldType) ? "BLOB DEFAULT NULL " : "";
    }
}

}  // namespace

bool TSQLiteDatabase::AddField(const std::string& TableName, const std::string& FieldName, const std::string& Collate,
                               int FieldType, const std::string& DefaultValue, int OptStringFieldLength, bool FIRST,
                               const std::string& AFTER) {
    return InOwnTransaction(kAlterFailed, [&] {
        // SQLite can add a column only at the end, so any other place needs the rebuild below.
        // Both steps share one transaction, and an unknown AFTER also takes the added column back.
        ExecSQL("ALTER TABLE " + TableName + " ADD \r\n" + FieldName + " " +
                TypePart(FieldType, DefaultValue, OptStringFieldLength) + Collate + "\r\n");
        if (!FIRST && AFTER.empty()) return;
        TDatabaseStringArray names = GetDefinedFieldsWithOutType(TableName, false);
        if (names.empty()) return;
        std::string added = names.back();
        if (FIRST) {
            names.pop_back();
            names.insert(names.begin(), added);
        } else {
            std::string wanted = base::LowerCaseText(AFTER);
            // The search stops before the last name, which is the new column itself; it must not
            // be found as its own predecessor.
            auto found = std::find_if(names.begin(), names.end() - 1,
                                      [&](const std::string& name) { return base::LowerCaseText(name) == wanted; });
            if (found == names.end() - 1) throw ESQLiteException(0, "Field \"" + AFTER + "\" not found");
            // The wanted column stands directly before the new one, so the order is already right
            // and the rebuild is saved.
            if (found == names.end() - 2) return;
            names.pop_back();
            // pop_back leaves found valid because found points further forward. With ID, BuyerId,
            // Name, City, LastUpdate, Street and AFTER "name", found is at index 2 and Street goes
            // in at 3.
            names.insert(found + 1, added);
        }
        ExchangeFields(TableName, names);
    });
}

bool TSQLiteDatabase::RemoveField(const std::string& TableName, const std::string& FieldName) {
    TDatabaseStringArray pieces;
    try {
        pieces = Pieces(CreateText(*this, TableName));
    } catch (const std::exception& error) {
        throw ESQLiteException(0, kAlterFailed + std::string(error.what()));
    }
    bool removed = false;
    // Starts at 1 because piece 0 also carries the opening of the statement.
    for (std::size_t i = 1; i < pieces.size() && !removed; ++i) {
        std::string trimmed = Trim(pieces[i]);
        // The blank after the name keeps City from matching CityCode.
        if (StartsWith(trimmed, ");") || !StartsWith(trimmed, FieldName + " ")) continue;
        // The last column carries the closing ");", which must stay.
        pieces[i] = pieces[i].find(");") == std::string::npos ? std::string() : ");";
        removed = true;
    }
    // The first column cannot be removed this way; saying so beats a rebuild that changes nothing.
    if (!removed) throw ESQLiteException(0, kAlterFailed + std::string("Field \"") + FieldName + "\" not found");

    std::string newCreate;
    TDatabaseStringArray copyColumns;
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (pieces[i].empty()) continue;
        if (!newCreate.empty() && pieces[i] != ")") newCreate += ", ";
        newCreate += pieces[i];
        std::string word = FirstWord(i == 0 ? ColumnDefinition(pieces[i]) : Trim(pieces[i]));
        // Constraint pieces stay in the CREATE text but are no columns to select.
        if (!word.empty() && !IsConstraintWord(word)) copyColumns.push_back(word);
    }
    newCreate = Trim(newCreate);
    // When the last column was removed, its piece is just ");" and the join gives "Name TEXT, );".
    // The comma left over would be a syntax error, so it is taken out.
    for (const char* ending : {", );", ",  );"}) ReplaceAll(newCreate, ending, ");");
    std::string list = JoinWith(copyColumns, ", ");
    // The copy in names its columns because the old table still has the removed one. The copy back
    // can use * since both new tables have the same columns in the same order.
    return RebuildTable(TableName, RenamedCreateText(newCreate, TableName, "temp_" + TableName),
                        " SELECT " + list + " FROM " + TableName, newCreate, " SELECT * FROM temp_" + TableName,
                        "(" + FieldName + ")", true, kAlterFailed);
}

bool TSQLiteDatabase::RenameField(const std::string& TableName, const std::string& FieldNameOld,
                                  const std::string& FieldNameNew) {
    if (std::string(sqlite3_libversion()) > "3.20.0") {
        return InOwnTransaction(kAlterFailed, [&] {
            // The engine also adjusts the indexes and triggers that use the column, so nothing has
            // to be replayed.
            ExecSQL("ALTER TABLE " + TableName + " RENAME COLUMN " + FieldNameOld + " TO " + FieldNameNew + ";");
        });
    }
    TDatabaseStringArray pieces = Pieces(CreateText(*this, TableName));
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        bool match = i == 0 ? FirstWord(ColumnDefinition(pieces[i])) == FieldNameOld
                            : StartsWith(Trim(pieces[i]), FieldNameOld + " ");
        if (!match) continue;
        pieces[i] = ReplaceFirst(pieces[i], FieldNameOld + " ", FieldNameNew + " ");
        break;
    }
    std::string newCreate = JoinWith(pieces, ",");
    // Only a name differs, so the rows are copied by position with * in both directions.
    return RebuildTable(TableName, RenamedCreateText(newCreate, TableName, "temp_" + TableName),
                        " SELECT * FROM " + TableName, newCreate, " SELECT * FROM temp_" + TableName,
                        "(" + FieldNameOld + ")", true, kAlterFailed);
}

bool TSQLiteDatabase::AddCollateToField(const std::string& TableName, const std::string& FieldName,
                                        const std::string& Collate) {
    TDatabaseStringArray pieces = Pieces(CreateText(*this, TableName));
    bool changed = false;
    for (std::size_t i = 0; i < pieces.size() && !changed; ++i) {
        // A piece that already holds the collation is passed over. A repeated call then changes
        // nothing and returns true below without a rebuild.
        if (base::PosIgnoreCase(Collate, pieces[i]) > 0) continue;
        if (i == 0) {
            if (FirstWord(ColumnDefinition(pieces[i])) != FieldName) continue;
            pieces[i] += " " + Collate;
        } else {
            if (!StartsWith(Trim(pieces[i]), FieldName + " ")) continue;
            std::size_t end = pieces[i].find(");");
            // The last column: the collation goes before the closing ");".
            if (end != std::string::npos) {
                pieces[i].insert(end, " " + Collate);
            } else {
                pieces[i] += " " + Collate;
            }
        }
        changed = true;
    }
    if (!changed) return true;
    std::string newCreate = JoinWith(pieces, ",");
    // No column goes away, so no index is skipped, and a trigger that cannot be created again
    // undoes the change.
    return RebuildTable(TableName, RenamedCreateText(newCreate, TableName, "temp_" + TableName),
                        " SELECT * FROM " + TableName, newCreate, " SELECT * FROM temp_" + TableName, "", false,
                        kAlterFailed);
}

// Rebuilds the table with just the named columns in the given order. A column missing from
// NewFieldNames is dropped with its data, and so is a table-level constraint, whose first word is
// not among the names.
bool TSQLiteDatabase::ExchangeFields(const std::string& TableName, const TDatabaseStringArray& NewFieldNames) {
    TDatabaseStringArray kept, oldColumns;
    for (const std::string& piece : Pieces(CreateText(*this, TableName))) {
        std::string definition = ColumnDefinition(piece);
        ReplaceAll(definition, "\r\n", " ");
        std::string word = FirstWord(definition);
        if (word.empty() || !DbStringInArrayIgnoreCase(word, NewFieldNames)) continue;
        kept.push_back(definition);
        oldColumns.push_back(word);
    }
    TDatabaseStringArray ordered, newColumns;
    for (const std::string& name : NewFieldNames) {
        // The blank makes the whole name match, so ID does not pick a definition that starts with
        // IDCode.
        std::string lowered = base::LowerCaseText(name + " ");
        for (const std::string& definition : kept) {
            if (base::LowerCaseText(definition).rfind(lowered, 0) != 0) continue;
            ordered.push_back(definition);
            newColumns.push_back(FirstWord(definition));
            break;
        }
    }
    // The temporary copy keeps the old order and the new table has the new one, so each INSERT
    // lists its columns in the order of its target. For {"BuyerName", "ID"} the rows go in as ID,
    // BuyerName and come back as BuyerName, ID.
    std::string tempCreate = "temp_" + TableName + "\r\n(" + JoinWith(kept, ",") + "\r\n);\r\n";
    std::string newCreate = "CREATE TABLE " + TableName + "\r\n(" + JoinWith(ordered, ",") + "\r\n);\r\n";
    return RebuildTable(TableName, tempCreate, " SELECT " + JoinWith(oldColumns, ", ") + " FROM " + TableName,
                        newCreate, " SELECT " + JoinWith(newColumns, ", ") + " FROM temp_" + TableName, "", false,
                        kAlterFailed);
}

bool TSQLiteDatabase::SortTableRandomly(const std::string& TableName, const std::string& IDFieldName) {
    std::string createSQL;
    TDatabaseStringArray columns;
    try {
        createSQL = CreateText(*this, TableName);
    } catch (const std::exception& error) {
        throw ESQLiteException(0, std::string("SORT TABLE FAILED ") + error.what());
    }
    for (const std::string& piece : Pieces(createSQL)) {
        std::string word = FirstWord(ColumnDefinition(piece));
        // The ID column is left out so that the temporary table numbers the rows afresh in their
        // random order. This relies on it being an INTEGER PRIMARY KEY. The old IDs are gone
        // afterwards, so IDs stored elsewhere no longer point to the same rows.
        if (!word.empty() && !IsConstraintWord(word) && word != IDFieldName) columns.push_back(word);
    }
    std::string list = JoinWith(columns, ", ");
    return RebuildTable(TableName, RenamedCreateText(createSQL, TableName, "temp_" + TableName),
                        " (" + list + ") SELECT " + list + " FROM " + TableName + " ORDER BY RANDOM();", createSQL,
                        " SELECT * FROM temp_" + TableName, "", false, "SORT TABLE FAILED ");
}

bool TSQLiteDatabase::CreateTemporaryTable(const std::string& TempTableName, const std::string& SrcTableName,
                                           const std::string&) {
    try {
        // Copies the structure only: columns, defaults and constraints come with the CREATE text,
        // while rows, separate indexes and triggers do not.
        ExecSQL("CREATE TEMPORARY TABLE " + RenamedCreateText(CreateText(*this, SrcTableName), SrcTableName,
                                                             TempTableName));
    } catch (const std::exception& error) {
        try {
            Rollback();
        } catch (...) {
        }
        throw ESQLiteException(0, std::string("CreateTemporaryTable FAILED ") + error.what());
    }
    return true;
}

}  // namespace kv::db
