#include "appdata/csv_import.h"

#include <optional>
#include <vector>

#include "appdata/app_services.h"
#include "appdata/base64.h"
#include "appdata/csv_file_reader.h"
#include "appdata/db_handler.h"
#include "appdata/free_number.h"
#include "appdata/request_intake.h"
#include "appdata/request_params.h"
#include "appdata/text_replace.h"
#include "appdata/text_values.h"
#include "base/case_mapping.h"
#include "base/name_value_lists.h"
#include "base/utf8.h"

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
    void (*FillDefaults)(TDbHandler& db, TStringList& row);
};

std::optional<int> IndexFromText(const std::string& text) {
    const std::int64_t value = IntegerFromText(text, -1);
    if (value < 0 || value > 1000000) return std::nullopt;
    return static_cast<int>(value);
}

std::size_t CharacterCount(const std::string& text) {
    std::size_t count = 0;
    for (char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

bool IsEmptyValue(const TStringList& row, const char* name) {
    return base::GetStringsValue(row, name).empty();
}

void SetWhenEmpty(TStringList& row, const char* name, const std::string& value) {
    if (IsEmptyValue(row, name)) base::SetStringsValue(row, name, value);
}

void FillBuyerDefaults(TDbHandler& db, TStringList& row) {
    SetWhenEmpty(row, "BuyerActive", "1");
    if (IsEmptyValue(row, "BuyerId")) base::SetStringsValue(row, "BuyerId", FreeRecordNumber(db, "Buyers", "BuyerId"));
    SetWhenEmpty(row, "BuyerLegalOrgtype", "0088");
    SetWhenEmpty(row, "BuyerTaxRegtype", "FC");
    SetWhenEmpty(row, "BuyerCountry", "DE");
    SetWhenEmpty(row, "BuyerPaymentTypecode", "58");
    SetWhenEmpty(row, "BuyerPaymentDueDays", "30");
    base::SetStringsValue(row, "BuyerCountry", ImportedCountryCode(base::GetStringsValue(row, "BuyerCountry")));
}

void FillProductDefaults(TDbHandler& db, TStringList& row) {
    if (IsEmptyValue(row, "ProductId"))
        base::SetStringsValue(row, "ProductId", FreeRecordNumber(db, "Products", "ProductId"));
    if (const std::string unit = base::GetStringsValue(row, "ProductUnitCode"); !unit.empty()) {
        const std::string code = db.FindValueInTable("Units", "UnitCodeName", "UnitCode", unit);
        if (!code.empty()) base::SetStringsValue(row, "ProductUnitCode", code);
    }
    SetWhenEmpty(row, "ProductUnitCode", "H87");
    if (IsEmptyValue(row, "ProductTaxes_Name"))
        base::SetStringsValue(row, "ProductTaxes_Name", db.FindValueInTable("Taxes", "TaxCategory", "TaxName", "S"));
    SetWhenEmpty(row, "ProductTaxes_Name", "VAT19");
    SetWhenEmpty(row, "ProductPrice", "0.00");
    base::SetStringsValue(row, "ProductPrice", ImportedPrice(base::GetStringsValue(row, "ProductPrice")));
}

const TImportKind kBuyers{"Buyers",
                          "BuyerName",
                          "BuyerId",
                          "Es wurden %d Kunden importiert.",
                          "Der Import der Kunden ist fehlgeschlagen: %s",
                          FillBuyerDefaults};
const TImportKind kProducts{"Products",
                            "ProductName",
                            "ProductId",
                            "Es wurden %d Artikel importiert.",
                            "Der Import der Artikel ist fehlgeschlagen: %s",
                            FillProductDefaults};

// A table column fed by a file column (none: the column gets the empty text).
struct TAssignment {
    std::string Column;
    std::optional<int> FileColumn;
};

// "assignTo[<table column position>]=<file column index>", positions counted over the table's
// columns without ID and iLastUpdate. Entries that name no column are left out.
std::vector<TAssignment> ReadAssignments(const TStringList& formParams, const std::vector<std::string>& columns) {
    std::vector<TAssignment> assignments;
    const TStringList* assignTo = NestedList(&formParams, "assignTo[]");
    if (!assignTo) return assignments;
    for (int i = 0; i < assignTo->Count(); ++i) {
        const std::optional<int> position = IndexFromText(assignTo->Names(i));
        if (!position || *position >= static_cast<int>(columns.size())) continue;
        assignments.push_back({columns[*position], IndexFromText(assignTo->ValueFromIndex(i))});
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

// Stores one row; true when it was stored.
bool StoreRow(TDbHandler& db, const TImportKind& kind, TStringList& row, const std::vector<TAssignment>& assignments,
              bool dupsIgnore) {
    if (dupsIgnore && db.CountInTable(kind.Table, kind.NameColumn, base::GetStringsValue(row, kind.NameColumn)) > 0)
        return false;
    const std::string existing =
        db.FindValueInTable(kind.Table, kind.NumberColumn, "ID", base::GetStringsValue(row, kind.NumberColumn));
    if (!existing.empty()) {
        // Only the file's columns change; the row keeps its ID and everything else.
        TStringList update{"ID=" + existing};
        for (const TAssignment& assignment : assignments)
            if (const int i = row.IndexOfName(assignment.Column); i >= 0 && update.IndexOfName(assignment.Column) < 0)
                update.Add(row[i]);
        return db.UpdateSettings(update, kind.Table) > 0;
    }
    return db.SaveSettings(row, kind.Table, false, "") > 0;
}

int ImportRecords(TDbHandler& db, const TImportKind& kind, const TStringList& formParams,
                  const std::vector<TCsvRecord>& records) {
    const std::vector<TAssignment> assignments = ReadAssignments(formParams, ImportColumns(db, kind.Table));
    const bool dupsIgnore = formParams.Values("CSVDups") == "DupsIgnore";
    int stored = 0;
    // The first record is the header line.
    for (std::size_t r = 1; r < records.size(); ++r) {
        TStringList row;
        for (const TAssignment& assignment : assignments) {
            const TCsvRecord& record = records[r];
            const bool present = assignment.FileColumn && *assignment.FileColumn < static_cast<int>(record.size());
            // Stored in the same cleaned form as values typed into the pages' forms.
            base::SetStringsValue(row, assignment.Column,
                                  present ? SanitizeRequestValue(record[*assignment.FileColumn]) : "");
        }
        kind.FillDefaults(db, row);
        if (StoreRow(db, kind, row, assignments, dupsIgnore)) ++stored;
    }
    return stored;
}

bool Import(const TImportKind& kind, const TStringList& formParams, std::string& message) {
    try {
        const std::string bytes = Base64DecodeString(formParams.Values("filecontentBASE64"));
        if (bytes.empty()) throw base::Exception("No file content");
        const std::vector<TCsvRecord> records =
            SplitCsvRecords(DecodeCsvFile(bytes, formParams.Values("CSVEncoding")),
                            CsvSeparatorFromParam(formParams.Values("CSVSeparator")),
                            CsvLineBreakFromName(formParams.Values("CSVLineBreak")));
        TDbHandler& db = Main().DbHandler();
        db::TDatabaseFromPoolClass* connection = nullptr;
        db.BeginTransaction(connection);
        int stored = 0;
        try {
            stored = ImportRecords(db, kind, formParams, records);
        } catch (...) {
            db.Rollback(connection);
            throw;
        }
        db.Commit(connection);
        message = ReplaceAll(kind.SuccessText, "%d", std::to_string(stored));
        return true;
    } catch (const std::exception& e) {
        message = ReplaceAll(kind.FailureText, "%s", e.what());
        return false;
    }
}

}  // namespace

std::string ImportedCountryCode(const std::string& country) {
    if (CharacterCount(country) <= 2) return country;
    const std::string lower = base::LowerCaseText(country);
    if (lower == "österreich") return "AT";
    if (lower == "schweiz") return "CH";
    return "DE";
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
