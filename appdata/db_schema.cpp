// The tables, indexes and triggers of a project file as they are created when missing.
#include "appdata/db_schema.h"

#include <array>

#include "appdata/document_names.h"
#include "appdata/text_replace.h"
#include "base/shared_records.h"

namespace kv::appdata {

namespace {

// Describes the project database as data and turns it into SQL text; nothing here runs a
// statement. ProjectTables supplies the definitions, CreateTableSQL and LastUpdateTriggerSQL build
// the statements for one table, and the Default functions build the inserts for lookup tables.
// Those inserts name columns of the definitions and leave others to the column defaults, so both
// must be changed together. Separate from this, CorrectFieldName makes a usable column name from
// any text, with the help of the keyword list.
constexpr const char* kCrLf = "\r\n";

// Joins each name with the same type text, so "BuyerIBAN" and "TEXT COLLATE NOCASE" become
// "BuyerIBAN TEXT COLLATE NOCASE". The order of the names is kept and becomes the column order of
// the table.
std::vector<std::string> WithDeclaration(std::initializer_list<const char*> names,
                                         const std::string& declaration) {
    std::vector<std::string> columns;
    for (const char* name : names) columns.push_back(std::string(name) + " " + declaration);
    return columns;
}

void Append(std::vector<std::string>& to, const std::vector<std::string>& columns) {
    to.insert(to.end(), columns.begin(), columns.end());
}

// The list is built in pieces because columns with their own default or type stand between runs of
// equal ones; the pieces must be appended in column order.
std::vector<std::string> SellerSettingsColumns() {
    // NOCASE makes comparisons and sorting ignore case, but in SQLite only for the letters A to Z:
    // "gmbh" equals "GmbH", while "Ü" and "ü" stay different.
    const std::string nocase = "TEXT COLLATE NOCASE";
    std::vector<std::string> c = WithDeclaration(
        {"CompanyName", "CompanyPhone", "CompanyStreet", "CompanyPostcode", "CompanyCity", "CompanyState",
         "CompanyCountry", "CompanyAddressLine2", "CompanyAddressLine3", "CompanyFC", "CompanyVA",
         "CompanyContactPersonSalutation", "CompanyContactPersonFirstName", "CompanyContactPersonLastName",
         "CompanyContactDepartmentName", "CompanyContactPhoneno", "CompanyContactFaxno",
         "CompanyContactEmailAdd"},
        nocase);
    // SQLite accepts a double-quoted word as a text default, so the column gets 58 as text, not as
    // a number.
    c.push_back("CompanyAccountType TEXT COLLATE NOCASE DEFAULT \"58\"");
    Append(c, WithDeclaration({"CompanyIBAN", "CompanyBankAccountHolder", "CompanyBIC",
                               "CompanyBankAccountName", "CompanyEmailAdd", "CompanyWebsite"},
                              nocase));
    c.push_back("CompanyFirstInvoiceNumber INTEGER");
    c.push_back("CompanyInvoiceNumberFormat TEXT COLLATE NOCASE");
    c.push_back("CompanyFirstOfferNumber INTEGER");
    c.push_back("CompanyOfferNumberFormat TEXT COLLATE NOCASE");
    c.push_back("CompanyFirstCreditNoteNumber INTEGER");
    c.push_back("CompanyCreditNoteNumberFormat TEXT COLLATE NOCASE");
    // These columns have no NOCASE, so a comparison on them is exact to the letter.
    Append(c, WithDeclaration({"CompanyPDFSignature",
                               "SellerTaxRepresentativeName",
                               "SellerTaxRepresentativeLine1",
                               "SellerTaxRepresentativeLine2",
                               "SellerTaxRepresentativeLine3",
                               "SellerTaxRepresentativePostcode",
                               "SellerTaxRepresentativeCity",
                               "SellerTaxRepresentativeState",
                               "SellerTaxRepresentativeCountry",
                               "SellerTaxRepresentativeTaxIdType",
                               "SellerTaxRepresentativeTaxId",
                               "SellerTaxRepresentativeContactPersonName",
                               "SellerTaxRepresentativeContactDepartmentName",
                               "SellerTaxRepresentativeContactPhoneno",
                               "SellerTaxRepresentativeContactFaxno",
                               "SellerTaxRepresentativeContactEmailAdd",
                               "CompanyDocumentTemplate",
                               "CompanyLogo",
                               "CompanyEMailSettings",
                               "CompanyEMailSignature"},
                              "TEXT"));
    return c;
}

std::vector<std::string> BuyersColumns() {
    const std::string nocase = "TEXT COLLATE NOCASE";
    // SQLite has no boolean type; the column holds 1 or 0, and a buyer saved without this entry is
    // active.
    std::vector<std::string> c{"BuyerActive BOOLEAN DEFAULT 1"};
    // BuyerId is among these columns, so an index on it ignores case as well unless it names
    // another collation.
    Append(c, WithDeclaration({"BuyerName",
                               "BuyerLegalOrgname",
                               "BuyerId",
                               "BuyerLegalOrgtype",
                               "BuyerLegalOrgId",
                               "BuyerTaxRegtype",
                               "BuyerTaxRegid",
                               "BuyerReferenceRouteId",
                               "BuyerSellerGivenId",
                               "BuyerEmailAdd",
                               "BuyerStreet",
                               "BuyerAddressLine2",
                               "BuyerPostcode",
                               "BuyerCity",
                               "BuyerState",
                               "BuyerCountry",
                               "BuyerAddressLine3",
                               "BuyerinternalCustomerId",
                               "BuyerContactPersonSalutation",
                               "BuyerContactPersonName",
                               "BuyerContactDepartmentName",
                               "BuyerContactPhoneno",
                               "BuyerContactFaxno",
                               "BuyerContactEmailAdd"},
                              nocase));
    c.push_back("BuyerContactBirthday TEXT");
    c.push_back("BuyerContactNewsletter BOOLEAN DEFAULT 0");
    Append(c, WithDeclaration({"BuyerPaymentTypecode", "BuyerPaymentReference", "BuyerIBAN", "BuyerBIC",
                               "BuyerCreditorReferenceID"},
                              nocase));
    // Applies only when an insert leaves the column out; a NULL that is written explicitly stays
    // NULL.
    c.push_back("BuyerPaymentDueDays INTEGER DEFAULT 30");
    c.push_back("BuyerPaymentConditions TEXT COLLATE NOCASE");
    return c;
}

std::vector<std::string> DocumentsColumns() {
    // A row inserted without state and type is a draft invoice.
    std::vector<std::string> c{"DocumentState TEXT COLLATE NOCASE DEFAULT \"Draft\"",
                               "DocumentType TEXT COLLATE NOCASE DEFAULT \"Invoice\"",
                               "DocumentDate TEXT",
                               "DocumentPaidDate TEXT",
                               "DocumentSeen INTEGER DEFAULT 0",
                               "DocumentBT25 TEXT DEFAULT \"\"",
                               "DocumentBT26 TEXT DEFAULT \"\"",
                               "DocumentBuyersID INTEGER"};
    // These values are kept as text, including the due dates, so sorting and comparing them goes
    // by characters.
    Append(c, WithDeclaration(
                  {"DocumentBuyersData", "DocumentBuyersVisibleName", "DocumentCurrency", "DocumentNumber",
                   "DocumentDueDate", "DocumentDueDateLastReminder", "DocumentNote", "internDocumentNote"},
                  "TEXT"));
    // Amounts are floating point and start at 0, so sums over new documents do not meet NULL
    // unless it was written explicitly.
    Append(c, WithDeclaration({"DocumentTotalAmount", "DocumentNetTotalAmount", "DocumentTaxTotalAmount",
                               "DocumentTotalAmountPaid"},
                              "DOUBLE DEFAULT 0"));
    Append(c, WithDeclaration({"DocumentData", "DocumentLogisticsServiceCharge", "DocumentAllowanceCharge",
                               "DocumentPositions", "DocumentTaxStack", "DocumentAsXML"},
                              "TEXT"));
    return c;
}

// Builds the definitions in the order in which the tables are created. The values of each entry
// are the table name, the suffix for the error message, the columns, whether it has iLastUpdate,
// name and column of the unique index, and the statements for further indexes. ID and iLastUpdate
// are not listed as columns because CreateTableSQL adds them.
std::vector<TTableDefinition> MakeTables() {
    std::vector<TTableDefinition> t;
    t.push_back({"Dashboards",
                 " INIT 1",
                 {"dashboard TEXT", "settings TEXT"},
                 false,
                 "",
                 "",
                 {"CREATE INDEX Dashboardsdashboardindex ON Dashboards (dashboard);"}});
    // The suffix does not identify a table: Units shares " INIT 1" with Dashboards, and four
    // tables share " INIT 2".
    t.push_back({"Units",
                 " INIT 1",
                 {"UnitCodeName TEXT", "UnitCode TEXT"},
                 false,
                 "",
                 "",
                 {"CREATE INDEX UnitsUnitCodeNameindex ON Units (UnitCodeName);"}});
    // TaxExemptionReason stands last because a column added to an existing SQLite table goes to
    // the end; older and new files thus have the same column order.
    t.push_back({"Taxes",
                 " INIT 2",
                 {"TaxName TEXT", "TaxCategory TEXT", "TaxRate REAL", "TaxExemptionReason TEXT"},
                 false,
                 "",
                 "",
                 {"CREATE INDEX TaxesTaxNameindex ON Taxes (TaxName);"}});
    // A table marked true here must also be in LastUpdateTables, or its stamp gets no trigger; the
    // reverse would create a trigger on a column that does not exist.
    t.push_back({"SellerSettings",
                 " INIT 3",
                 SellerSettingsColumns(),
                 true,
                 "",
                 "",
                 {"CREATE INDEX SellerSettingsCompanyNameindex ON SellerSettings (CompanyName);"}});
    // With an index name and column given, the table gets a unique index, here on BuyerId. Empty
    // strings in these two places mean that there is none.
    t.push_back({"Buyers",
                 " INIT 4",
                 BuyersColumns(),
                 true,
                 "BuyersBuyerIdindex",
                 "BuyerId",
                 {"CREATE INDEX BuyersBuyerNameLegalOrgnameindex ON Buyers (BuyerName, BuyerLegalOrgname)"}});
    // ProductId has no NOCASE, unlike the name and description, so P1 and p1 are different values
    // in a comparison on this column.
    t.push_back(
        {"Products",
         " INIT 5",
         {"ProductId TEXT", "ProductName TEXT COLLATE NOCASE", "ProductDescription TEXT COLLATE NOCASE",
          "ProductInternalNotice TEXT COLLATE NOCASE", "ProductUnitCode TEXT DEFAULT \"H87\"",
          "ProductPrice REAL DEFAULT 0.0", "ProductTaxes_Name TEXT"},
         true,
         "ProductsProductIdindex",
         "ProductId",
         {"CREATE INDEX ProductsProductIdNameindex ON Products (ProductId, ProductName, "
          "ProductDescription);"}});
    // The unique number is what makes saving a second document under a used number fail in the
    // database itself.
    t.push_back(
        {"Documents",
         " INIT 6",
         DocumentsColumns(),
         true,
         "DocumentsDocumentNumberIndex",
         "DocumentNumber",
         {"CREATE INDEX DocumentsDocumentStateDateIndex ON Documents (DocumentState, DocumentDate);"}});
    t.push_back({"MailTemplates",
                 " INIT 2",
                 {"DocumentType TEXT COLLATE NOCASE DEFAULT \"Invoice\"",
                  "DocumentState TEXT COLLATE NOCASE DEFAULT \"Open\"", "DocumentTemplate TEXT"},
                 false,
                 "",
                 "",
                 {"CREATE INDEX MailTemplatesDocumentTypeindex ON MailTemplates (DocumentType);"}});
    // The index starts with the template name, so it serves searches by name or by name and type,
    // but hardly one by type alone.
    t.push_back(
        {"DocumentsTemplates",
         " INIT 2",
         {"DocumentTemplateName TEXT", "DocumentType TEXT DEFAULT \"Invoice\"", "DocumentTemplate TEXT"},
         false,
         "",
         "",
         {"CREATE INDEX DocumentsTemplatesDocumentTypeindex ON DocumentsTemplates (DocumentTemplateName, "
          "DocumentType);"}});
    // The defaults matter beyond empty input: DefaultRemindersSQL sets only level and description
    // and relies on them for the other three columns.
    t.push_back({"DocumentReminders",
                 " INIT 2",
                 {"ReminderActive BOOLEAN DEFAULT 1", "ReminderLevel TEXT DEFAULT \"Reminder\"",
                  "ReminderDescription TEXT", "ReminderCharge DOUBLE DEFAULT 0.00",
                  "ReminderDays INTEGER DEFAULT 10"},
                 false,
                 "",
                 "",
                 {"CREATE INDEX DocumentRemindersReminderLevelindex ON DocumentReminders (ReminderLevel);"}});
    return t;
}

}  // namespace

// The list is built on the first call and then lives until the program ends, so callers may keep
// references to its entries.
const std::vector<TTableDefinition>& ProjectTables() {
    static const std::vector<TTableDefinition> tables = MakeTables();
    return tables;
}

// For Units the result is "CREATE TABLE Units (ID INTEGER PRIMARY KEY AUTOINCREMENT, UnitCodeName
// TEXT, UnitCode TEXT );", with line breaks between the parts. There is no IF NOT EXISTS, so the
// statement fails on an existing table and may only run when the table is missing. The definition
// needs at least one column, otherwise a comma would be left before the closing bracket.
std::string CreateTableSQL(const TTableDefinition& table) {
    std::string sql = "CREATE TABLE " + table.Name + kCrLf + " (ID INTEGER PRIMARY KEY AUTOINCREMENT,";
    if (!table.HasLastUpdate) {
        sql += kCrLf;
        // The separator goes in front of every column but the first, so none trails after the last
        // one.
        for (std::size_t i = 0; i < table.Columns.size(); ++i)
            sql += (i ? std::string(",") + kCrLf : "") + table.Columns[i];
        return sql + kCrLf + " );" + kCrLf;
    }
    // The blank means nothing to SQLite, but sqlite_master keeps the statement as text, so it is
    // part of the stored schema of these two tables.
    if (table.Name == "SellerSettings" || table.Name == "Buyers") sql += " ";
    // The default fills the stamp on insert only, as UTC text such as "2020-01-01 10:00:00".
    // Updates have to write it themselves.
    sql += std::string(kCrLf) + " iLastUpdate DATETIME DEFAULT CURRENT_TIMESTAMP, " + kCrLf;
    // Here the comma follows each column except the last; with two columns, only the first gets
    // one.
    for (std::size_t i = 0; i < table.Columns.size(); ++i)
        sql += table.Columns[i] + (i + 1 < table.Columns.size() ? "," : "") + kCrLf;
    return sql + " );" + kCrLf;
}

// Must name exactly the tables whose definition has HasLastUpdate set, at present these four.
const std::vector<std::string>& LastUpdateTables() {
    static const std::vector<std::string> tables{"SellerSettings", "Buyers", "Products", "Documents"};
    return tables;
}

// Builds a trigger that replaces a stamp moved backwards by the current time. From 10:00 to 09:00
// it fires; with an equal or later stamp it does not, nor when either is NULL. The inner update
// normally moves the stamp forward, so it does not meet the condition again. IF NOT EXISTS lets
// the statement run on every open, but a trigger already in the file keeps its old body. The table
// name is spliced in unquoted and must be a plain identifier.
std::string LastUpdateTriggerSQL(const std::string& t) {
    std::string sql;
    // The list in braces needs one common type for all its entries, so the plain literals are
    // wrapped in std::string to match the concatenated ones.
    for (const std::string& line :
         {"CREATE TRIGGER IF NOT EXISTS " + t + "__iLastUpdateTrigger", std::string("    AFTER UPDATE"),
          "    ON " + t, std::string("    FOR EACH ROW"),
          std::string("    WHEN NEW.iLastUpdate < OLD.iLastUpdate"), std::string("BEGIN"),
          "    UPDATE " + t + " SET iLastUpdate=CURRENT_TIMESTAMP WHERE id=OLD.id;", std::string("END;")})
        sql += line + kCrLf;
    return sql;
}

// Meant for an empty table, since nothing here stops the names from being inserted twice.
// TaxExemptionReason is not set and stays NULL.
std::string DefaultTaxesSQL() {
    // No column is in scope inside VALUES, so SQLite falls back to reading the double-quoted words
    // as text. A build of SQLite with that fallback turned off would refuse the statement.
    return "INSERT INTO Taxes (TaxName, TaxCategory, TaxRate) VALUES "
           "(\"VAT19\", \"S\", 19.0 ), (\"VAT7\", \"S\", 7.0 ), (\"VAT20\", \"S\", 20.0 ), "
           "(\"ZeroRate\", \"Z\", 0.0 ), (\"Reverse Charge\", \"AE\", 0.0 )";
}

std::string DefaultUnitsSQL() {
    // The size must be raised with each new unit. Too many entries do not compile, but too few
    // would leave null pointers at the end, which the loop below would try to append as text.
    static constexpr std::array<std::pair<const char*, const char*>, 12> kUnits{{{"Stück", "H87"},
                                                                                 {"Prozent", "P1"},
                                                                                 {"Einheit", "XUN"},
                                                                                 {"Meter", "MTR"},
                                                                                 {"Service Einheit", "E48"},
                                                                                 {"Arbeitstage", "E49"},
                                                                                 {"Monate", "MON"},
                                                                                 {"Stunden", "HUR"},
                                                                                 {"Personen", "IE"},
                                                                                 {"Kilogramm", "KGM"},
                                                                                 {"Liter", "LTR"},
                                                                                 {"Milliliter", "MLT"}}};
    std::string sql = "INSERT INTO Units (UnitCodeName, UnitCode) VALUES ";
    // Yields ("Stück", "H87" ), ("Prozent", "P1" ) and so on. The names are not escaped, so none
    // of them may contain a double quote.
    for (std::size_t i = 0; i < kUnits.size(); ++i)
        sql += std::string(i ? ", " : "") + "(\"" + kUnits[i].first + "\", \"" + kUnits[i].second + "\" )";
    return sql;
}

// The caller supplies quote, which must turn a text into a complete SQL literal including its
// quotation marks, because the values are spliced in as returned.
std::string DefaultRemindersSQL(const std::function<std::string(const std::string&)>& quote) {
    std::string sql = "INSERT INTO DocumentReminders (ReminderLevel, ReminderDescription) VALUES ";
    // One row per reminder state, in the order of the shared list: Reminder1 is stored with the
    // description "Mahnstufe 1". A state added there reaches new projects without a change here.
    for (std::string_view state : base::ReminderStates) {
        const std::string level(state);
        sql += "(" + quote(level) + ", " + quote(DocumentStateDisplayName(level)) + " ),";
    }
    // Removes the comma after the last row. This counts on at least one state; with none, the
    // statement would end after VALUES.
    sql.pop_back();
    return sql;
}

namespace {

// Words that CorrectFieldName does not let through as a column name. Entries must be in upper
// case, since the name is converted before the comparison. Order and duplicates do not matter
// because the search is linear. Adding or removing a word changes the name computed for that text,
// so it would no longer match columns created earlier. The last few entries are not SQL keywords
// but are treated alike.
constexpr const char* kReservedWords[] = {"ABORT",
                                          "ACTION",
                                          "ADD",
                                          "AFTER",
                                          "ALL",
                                          "ALTER",
                                          "ANALYZE",
                                          "AND",
                                          "AS",
                                          "ASC",
                                          "ATTACH",
                                          "AUTOINCREMENT",
                                          "BEFORE",
                                          "BEGIN",
                                          "BETWEEN",
                                          "BY",
                                          "CASCADE",
                                          "CASE",
                                          "CAST",
                                          "CHECK",
                                          "COLLATE",
                                          "COLUMN",
                                          "COMMIT",
                                          "CONFLICT",
                                          "CONSTRAINT",
                                          "CREATE",
                                          "CROSS",
                                          "CURRENT_DATE",
                                          "CURRENT_TIME",
                                          "CURRENT_TIMESTAMP",
                                          "DATABASE",
                                          "DEFAULT",
                                          "DEFERRABLE",
                                          "DEFERRED",
                                          "DELETE",
                                          "DESC",
                                          "DETACH",
                                          "DISTINCT",
                                          "DROP",
                                          "EACH",
                                          "ELSE",
                                          "END",
                                          "ESCAPE",
                                          "EXCEPT",
                                          "EXCLUSIVE",
                                          "EXISTS",
                                          "EXPLAIN",
                                          "FAIL",
                                          "FOR",
                                          "FOREIGN",
                                          "FROM",
                                          "FULL",
                                          "GLOB",
                                          "GROUP",
                                          "HAVING",
                                          "IF",
                                          "IGNORE",
                                          "IMMEDIATE",
                                          "IN",
                                          "INDEX",
                                          "INDEXED",
                                          "INITIALLY",
                                          "INNER",
                                          "INSERT",
                                          "INSTEAD",
                                          "INTERSECT",
                                          "INSTR",
                                          "INTO",
                                          "IS",
                                          "ISNULL",
                                          "JOIN",
                                          "KEY",
                                          "LEFT",
                                          "LIKE",
                                          "LIKELIHOOD",
                                          "LIMIT",
                                          "MATCH",
                                          "NATURAL",
                                          "NO",
                                          "NOT",
                                          "NOTNULL",
                                          "NULL",
                                          "OF",
                                          "OFFSET",
                                          "ON",
                                          "OR",
                                          "ORDER",
                                          "OUTER",
                                          "PLAN",
                                          "PRAGMA",
                                          "PRIMARY",
                                          "QUERY",
                                          "RAISE",
                                          "REFERENCES",
                                          "REGEXP",
                                          "REINDEX",
                                          "RELEASE",
                                          "RENAME",
                                          "REPLACE",
                                          "RESTRICT",
                                          "RIGHT",
                                          "ROLLBACK",
                                          "ROW",
                                          "SAVEPOINT",
                                          "SELECT",
                                          "SET",
                                          "TABLE",
                                          "TEMP",
                                          "TEMPORARY",
                                          "THEN",
                                          "TO",
                                          "TRANSACTION",
                                          "TRIGGER",
                                          "UNION",
                                          "UNIQUE",
                                          "UNICODE",
                                          "UNLIKELY",
                                          "UPDATE",
                                          "USING",
                                          "VACUUM",
                                          "VALUES",
                                          "VIEW",
                                          "VIRTUAL",
                                          "WHEN",
                                          "WHERE",
                                          "ROWID",
                                          "GROUP",
                                          "GROUPID",
                                          "RECIPIENTSID",
                                          "RECIPIENTSCATEGORIESID",
                                          "RECIPIENTSCATEGORIES"};

// Takes an unsigned char because isalnum is undefined for the negative values that bytes above 127
// have in a signed char.
bool IsAsciiWordChar(unsigned char c) {
    return std::isalnum(c) || c == '_';
}

// Reads the length of a character from its first byte: 0xC3 gives 2, 0xE2 gives 3, 0xF0 gives 4. A
// stray continuation byte, 0x80 to 0xBF, gives 1, so a loop stepping by this length always moves
// on.
std::size_t Utf8Length(unsigned char lead) {
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

// Turns any text into a plain ASCII column name: " Größe-Nr. 1 " becomes "GroesseNr__1". Different
// texts can end up the same, as "a b" and "a.b" both give "a_b", so a caller that needs distinct
// names has to check for that.
std::string CorrectFieldName(const std::string& name, std::size_t maxLength) {
    std::string text = name;
    // Has to come before the loop that replaces foreign characters, which would turn each umlaut
    // into a bare underscore.
    for (auto [from, to] :
         {std::pair{"Ä", "Ae"}, {"Ö", "Oe"}, {"Ü", "Ue"}, {"ä", "ae"}, {"ö", "oe"}, {"ü", "ue"}, {"ß", "ss"}})
        text = ReplaceAll(text, from, to);
    // Hyphens vanish instead of becoming underscores: "E-Mail" gives "EMail". Doing this before
    // the trim also removes blanks that stood behind a leading hyphen.
    text = ReplaceAll(text, "-", "");
    // Trims blanks and control characters at both ends. The casts keep UTF-8 bytes from counting
    // as negative and being cut off as well.
    std::size_t first = 0, last = text.size();
    while (first < last && static_cast<unsigned char>(text[first]) <= ' ') ++first;
    while (last > first && static_cast<unsigned char>(text[last - 1]) <= ' ') --last;
    text = text.substr(first, last - first);

    std::string safe;
    for (std::size_t i = 0; i < text.size();) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        safe += IsAsciiWordChar(c) ? static_cast<char>(c) : '_';
        // Steps over a whole UTF-8 character, so "€" with its three bytes leaves one underscore
        // and not three. The minimum stops the step at the end of the text when the last character
        // is cut short.
        i += c < 0x80 ? 1 : std::min(Utf8Length(c), text.size() - i);
    }
    // The upper-case copy serves only the comparison; the result keeps its own spelling, so
    // "Order" becomes "Order_".
    std::string upper = safe;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    for (const char* word : kReservedWords)
        if (upper == word) {
            safe += "_";
            break;
        }
    // Only ASCII is left at this point, so cutting by bytes cannot split a character.
    if (safe.size() > maxLength) safe.resize(maxLength);
    // Reached with input of only blanks or hyphens, such as "---", or with a maxLength of 0. It
    // must come before the next check, which reads the first character.
    if (safe.empty()) safe = "No_fieldname";
    // An unquoted SQL name may not start with a digit, so "1Name" becomes "A1Name".
    if (std::isdigit(static_cast<unsigned char>(safe[0]))) safe = "A" + safe;
    return safe;
}

}  // namespace kv::appdata
