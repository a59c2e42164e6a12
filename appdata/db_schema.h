#pragma once

#include <functional>
#include <string>
#include <vector>

namespace kv::appdata {

// One table of the project file as it is created when missing.
struct TTableDefinition {
    std::string Name;
    // Label appended to the error text when the table cannot be created.
    std::string ErrorLabel;
    // Column declarations after ID (and iLastUpdate), one per column, none containing a comma:
    // the column list is read back by splitting the stored CREATE text at commas.
    std::vector<std::string> Columns;
    // SellerSettings, Buyers, Products and Documents keep an update time stamp.
    bool HasLastUpdate = false;
    // A unique index created through the connection (name, column), empty when none.
    std::string UniqueIndexName, UniqueIndexColumn;
    // Further index statements, in order.
    std::vector<std::string> IndexStatements;
};

// The ten tables, in creation order.
const std::vector<TTableDefinition>& ProjectTables();

std::string CreateTableSQL(const TTableDefinition& table);
// The trigger that renews iLastUpdate when an update moves it backwards.
std::string LastUpdateTriggerSQL(const std::string& tableName);
// Tables with an update time stamp, in trigger order.
const std::vector<std::string>& LastUpdateTables();

std::string DefaultTaxesSQL();
std::string DefaultUnitsSQL();
// quote: the connection's quoting of a text value.
std::string DefaultRemindersSQL(const std::function<std::string(const std::string&)>& quote);

// A column name made safe for SQL (umlauts spelled out, reserved words get "_", at most maxLength).
std::string CorrectFieldName(const std::string& name, std::size_t maxLength = 128);

}  // namespace kv::appdata
