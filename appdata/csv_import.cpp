// The CSV import of buyers and products that the import pages post, in one transaction.
#include "appdata/csv_import.h"

#include <optional>
#include <vector>

#include "appdata/app_services.h"
#include "appdata/base64.h"
#include "appdata/country_codes.h"
#include "appdata/csv_formula_guard.h"
#include "appdata/csv_file_reader.h"
#include "appdata/db_handler.h"
#include "appdata/number_bounds.h"
#include "appdata/free_number.h"
#include "appdata/request_params.h"
#include "appdata/text_replace.h"
#include "appdata/text_values.h"
#include "appdata/user_error_text.h"
#include "appdata/write_transaction.h"
#include "base/name_value_lists.h"

namespace kv::appdata {

using base::TStringList;

namespace {

// What tells the two imports apart.
struct TImportKind {
    const char* Table;
    const char* NameColumn;    // duplicate key of "DupsIgnore"
    const char* NumberColumn;  // customer or article number: unique, the key of updates in place
    const char* SuccessText;   // %d: rows stored
    const char* FailureText;   // %s: the error
    // Brings the file's values into the stored form (codes, decimal points); line names the row.
    void (*Normalise)(TDbHandler& db, TStringList& row, int line);
    // Fills what a new row lacks.
    void (*FillDefaults)(TDbHandler& db, TStringList& row);
};

std::optional<int> IndexFromText(const std::string& text) {
    const std::int64_t value = IntegerFromText(text, -1);
    if (value < 0 || value > 1000000) return std::nullopt;
    return static_cast<int>(value);
}

bool IsEmptyValue(const TStringList& row, const char* name) {
    return base::GetStringsValue(row, name).empty();
}

void SetWhenEmpty(TStringList& row, const char* name, const std::string& value) {
    if (IsEmptyValue(row, name)) base::SetStringsValue(row, name, value);
}

void NormaliseBuyer(TDbHandler&, TStringList& row, int line) {
    const std::string country = base::GetStringsValue(row, "BuyerCountry");
    if (country.empty()) return;
    const std::string code = ImportedCountryCode(country);
    if (code.empty())
        throw base::Exception("Zeile " + std::to_string(line) + ": das Land \"" + HTMLEntityDecode(country) +
                              "\" ist unbekannt. Geben Sie den Namen oder den zweistelligen Code (ISO 3166) an.");
    base::SetStringsValue(row, "BuyerCountry", code);
}

void FillBuyerDefaults(TDbHandler& db, TStringList& row) {
    SetWhenEmpty(row, "BuyerActive", "1");
    if (IsEmptyValue(row, "BuyerId"))
        base::SetStringsValue(row, "BuyerId", FreeRecordNumber(db, "Buyers", "BuyerId"));
    SetWhenEmpty(row, "BuyerLegalOrgtype", "0088");
    SetWhenEmpty(row, "BuyerTaxRegtype", "FC");
    SetWhenEmpty(row, "BuyerCountry", "DE");
    SetWhenEmpty(row, "BuyerPaymentTypecode", "58");
    SetWhenEmpty(row, "BuyerPaymentDueDays", "30");
}

void NormaliseProduct(TDbHandler& db, TStringList& row, int) {
    if (const std::string unit = base::GetStringsValue(row, "ProductUnitCode"); !unit.empty()) {
        const std::string code = db.FindValueInTable("Units", "UnitCodeName", "UnitCode", unit);
        if (!code.empty()) base::SetStringsValue(row, "ProductUnitCode", code);
    }
    if (const std::string price = base::GetStringsValue(row, "ProductPrice"); !price.empty())
        base::SetStringsValue(row, "ProductPrice", ImportedPrice(price));
}

void FillProductDefaults(TDbHandler& db, TStringList& row) {
    if (IsEmptyValue(row, "ProductId"))
        base::SetStringsValue(row, "ProductId", FreeRecordNumber(db, "Products", "ProductId"));
    SetWhenEmpty(row, "ProductUnitCode", "H87");
    if (IsEmptyValue(row, "ProductTaxes_Name"))
        base::SetStringsValue(row, "ProductTaxes_Name", db.FindValueInTable("Taxes", "TaxCategory", "TaxName", "S"));
    SetWhenEmpty(row, "ProductTaxes_Name", "VAT19");
    SetWhenEmpty(row, "ProductPrice", "0.00");
}

const TImportKind kBuyers{"Buyers",
                          "BuyerName",
                          "BuyerId",
                          "Es wurden %d Kunden importiert.",
                          "Der Import der Kunden ist fehlgeschlagen: %s",
                          NormaliseBuyer,
                          FillBuyerDefaults};
const TImportKind kProducts{"Products",
                            "ProductName",
                            "ProductId",
                            "Es wurden %d Artikel importiert.",
                            "Der Import der Artikel ist fehlgeschlagen: %s",
                            NormaliseProduct,
                            FillProductDefaults};

// A table column fed by a file column.
struct TAssignment {
    std::string Column;
    int FileColumn;
};

// "assignTo[<table column position>]=<file column index>", positions counted over the table's
// columns without ID and iLastUpdate. The page sends every position, those without a file column
// empty; they, and entries that name no column, feed nothing.
std::vector<TAssignment> ReadAssignments(const TStringList& formParams, const std::vector<std::string>& columns) {
    std::vector<TAssignment> assignments;
    const TStringList* assignTo = NestedList(&formParams, "assignTo[]");
    if (!assignTo) return assignments;
    for (int i = 0; i < assignTo->Count(); ++i) {
        const std::optional<int> position = IndexFromText(assignTo->Names(i));
        const std::optional<int> fileColumn = IndexFromText(assignTo->ValueFromIndex(i));
        if (!position || !fileColumn || *position >= static_cast<int>(columns.size())) continue;
        assignments.push_back({columns[*position], *fileColumn});
    }
    return assignments;
}

std::vector<std::string> ImportColumns(TDbHandler& db, const char* table) {
    std::vector<std::string> columns;
    for (const auto& column : db.GetFieldNames(table))
        if (!base::SameTextIgnoreCase(column, "ID") && !base::SameTextIgnoreCase(column, "iLastUpdate"))
            columns.push_back(column);
    return columns;
}

// The file's non-empty cells of one record, by table column, cleaned as the pages' forms are.
TStringList CellsOf(const TCsvRecord& record, const std::vector<TAssignment>& assignments) {
    TStringList row;
    for (const TAssignment& assignment : assignments) {
        if (assignment.FileColumn >= static_cast<int>(record.size())) continue;
        const std::string value = SanitizeRequestValue(WithoutFormulaGuard(record[assignment.FileColumn]));
        if (!value.empty()) base::SetStringsValue(row, assignment.Column, value);
    }
    return row;
}

// Stores one record; true when it was stored. With dupsIgnore a record whose name the table holds
// already is neither stored nor counted, whatever its number. Otherwise a known number updates its
// row with the file's non-empty cells only: what the file leaves empty stays as it is, and no
// new-row default is written over a stored value.
bool StoreRecord(TDbHandler& db, const TImportKind& kind, TStringList row, bool dupsIgnore, int line) {
    if (dupsIgnore && db.CountInTable(kind.Table, kind.NameColumn, base::GetStringsValue(row, kind.NameColumn)) > 0)
        return false;
    const std::string number = base::GetStringsValue(row, kind.NumberColumn);
    const std::string existing = number.empty() ? "" : db.FindValueInTable(kind.Table, kind.NumberColumn, "ID", number);
    kind.Normalise(db, row, line);
    // A number the edit page would refuse stops the import, and the transaction takes back every row.
    const std::string refusal = NumberOutOfBounds(row);
    if (!refusal.empty()) throw base::Exception("Zeile " + std::to_string(line) + ": " + refusal);
    if (!existing.empty()) {
        // A row the file leaves as it is counts as not stored, and keeps its time of last change.
        row.Insert(0, "ID=" + existing);
        if (db.RowHoldsValues(row, kind.Table)) return false;
        return db.UpdateSettings(row, kind.Table) > 0;
    }
    kind.FillDefaults(db, row);
    return db.SaveSettings(row, kind.Table, false, "") > 0;
}

int ImportRecords(TDbHandler& db, const TImportKind& kind, const TStringList& formParams,
                  const std::vector<TCsvRecord>& records) {
    const std::vector<TAssignment> assignments = ReadAssignments(formParams, ImportColumns(db, kind.Table));
    bool namesFed = false;
    for (const TAssignment& assignment : assignments) namesFed = namesFed || assignment.Column == kind.NameColumn;
    if (!namesFed)
        throw base::Exception(std::string("Dem Feld ") + kind.NameColumn +
                              " ist keine Spalte der Datei zugeordnet; es wurde nichts importiert.");
    const bool dupsIgnore = formParams.Values("CSVDups") == "DupsIgnore";
    int stored = 0;
    // The first record is the header line.
    for (std::size_t r = 1; r < records.size(); ++r)
        if (StoreRecord(db, kind, CellsOf(records[r], assignments), dupsIgnore, static_cast<int>(r) + 1)) ++stored;
    return stored;
}

bool Import(const TImportKind& kind, const TStringList& formParams, std::string& message) {
    try {
        const std::string bytes = Base64DecodeString(formParams.Values("filecontentBASE64"));
        if (bytes.empty()) throw base::Exception("No file content");
        const std::string separator = CsvSeparatorFromParam(formParams.Values("CSVSeparator"));
        if (separator.empty())
            throw base::Exception("Es ist kein Trennzeichen angegeben; es wurde nichts importiert.");
        const TCsvLineBreak lineBreak = CsvLineBreakFromName(formParams.Values("CSVLineBreak"));
        const std::vector<TCsvRecord> records =
            SplitCsvRecords(DecodeCsvFile(bytes, formParams.Values("CSVEncoding"), lineBreak), separator, lineBreak);
        TDbHandler& db = Main().DbHandler();
        TWriteTransaction transaction(db);
        const int stored = ImportRecords(db, kind, formParams, records);
        transaction.Commit();
        message = ReplaceAll(kind.SuccessText, "%d", std::to_string(stored));
        return true;
    } catch (const std::exception& e) {
        message = ReplaceAll(kind.FailureText, "%s", UserErrorText(e));
        return false;
    }
}

}  // namespace

std::string ImportedCountryCode(const std::string& country) {
    return CountryCodeFromText(HTMLEntityDecode(country));
}

std::string ImportedPrice(const std::string& price) {
    if (price.find(',') == std::string::npos) return price;
    // A German price: "." groups the thousands, "," is the decimal point.
    return ReplaceAll(ReplaceAll(price, ".", ""), ",", ".");
}

bool ImportBuyersCSV(const TStringList& formParams, std::string& message) {
    return Import(kBuyers, formParams, message);
}

bool ImportProductsCSV(const TStringList& formParams, std::string& message) {
    return Import(kProducts, formParams, message);
}

}  // namespace kv::appdata
