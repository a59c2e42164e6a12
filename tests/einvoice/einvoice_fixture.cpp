// The project with the documents the e-invoice tests and the benchmark make e-invoices of.
#include "tests/einvoice/einvoice_fixture.h"

#include <filesystem>
#include <memory>
#include <vector>

#include <nlohmann/json.hpp>

#include "appdata/app_services.h"
#include "appdata/base64.h"
#include "appdata/db_handler.h"
#include "appdata/documents_list.h"
#include "base/string_list.h"
#include "tests/support/test_seller.h"

namespace kv::test {
namespace {

using json = nlohmann::ordered_json;

// Fills a project database with one seller, several buyers and a set of documents, and returns the
// documents' record numbers by name. The services object owns the database handler and is
// registered as the main services while the data is written. Each document is first assembled in
// memory with its amounts as literal texts, then a writer turns it into Name=Value lines and saves
// it. Buyers must be saved before the documents that refer to them, because a document stores both
// the buyer's number and a snapshot of its data. Nothing here calculates an amount, so a changed
// price needs its net, tax and total changed by hand.
class TFixtureServices : public appdata::IMainServices {
public:
    explicit TFixtureServices(std::string projectFile) : FProjectFile(std::move(projectFile)) {
        // The raw pointer is registered once the members are constructed; the destructor body
        // clears it before Db is destroyed. Only one such object should live at a time, since a
        // second would replace the first and its end would leave none registered.
        appdata::SetMain(this);
    }
    ~TFixtureServices() override { appdata::SetMain(nullptr); }
    appdata::TDbHandler& DbHandler() override { return Db; }
    base::TRegistrySettings* RegistrySettings() override { return nullptr; }
    std::string ProjectFileName() const override { return FProjectFile; }
    bool ExecuteScriptNoRes(const std::string&) override { return true; }
    std::string UIRootFolder() const override { return {}; }
    std::string UIOrigin() const override { return {}; }
    std::string CompactXML(const std::string& xml) override { return xml; }
    void GetOAuth2Providers(base::TStringList& list) override { list.Clear(); }
    std::string GetOAuth2ProviderIdFromName(const std::string&) override { return {}; }

    appdata::TDbHandler Db;

private:
    std::string FProjectFile;
};

// The ordered JSON type keeps keys in the order they were inserted, so the same document gives the
// same text on each run. dump() throws on invalid UTF-8, so the escaped bytes in the texts below
// must form whole characters.
std::string Wrapped(const json& value) {
    return appdata::Base64EncodeString(value.dump());
}

// Quantities, prices and rates are stored as JSON strings, exactly as passed, so "6.5" stays
// "6.5". The tax name is built from the rate: "19" gives "VAT19", an empty rate just "VAT". The
// net amount is the caller's and is not checked against quantity times price. With eight string
// parameters in a row, the compiler notices no swapped arguments.
json Position(const std::string& id, const std::string& name, const std::string& quantity,
              const std::string& unit, const std::string& price, const std::string& category,
              const std::string& rate, const std::string& net) {
    return json{{"ProductsID", 1},  {"ProductId", id}, {"ProductName", name},     {"Quantity", quantity},
                {"UnitCode", unit}, {"Price", price},  {"TaxName", "VAT" + rate}, {"TaxCategory", category},
                {"TaxRate", rate},  {"NetAmount", net}};
}

// The defaults describe a plain invoice without allowances or shipping. Amounts, number and buyer
// have no useful default and must be set before the document is saved.
struct TDocument {
    std::string Type = "Invoice";
    std::string Number;
    std::int64_t Buyer = 0;
    json Positions = json::array();
    json AllowanceCharge = json::array();
    json Shipping = json::array();
    // The explicit json::array matters: the column holds a list with one object, and assigning
    // Data later replaces that whole list, including this date.
    json Data = json::array({json{{"DocumentEffectiveSpecifiedPeriodAsCompleteDate", "2026-03-02"}}});
    std::string Net, Tax, Total;
    std::string Note;
    std::string BT25, BT26;
};

// An invoice of positions to a buyer, with its totals as the editor computes them.
TDocument Invoice(std::string number, std::int64_t buyer, std::vector<json> positions, std::string net,
                  std::string tax, std::string total) {
    TDocument document;
    document.Number = std::move(number);
    document.Buyer = buyer;
    // Parentheses convert the vector itself into the JSON array; braces would pick the
    // initializer-list constructor, which can wrap it in a second array.
    document.Positions = json(std::move(positions));
    document.Net = std::move(net), document.Tax = std::move(tax), document.Total = std::move(total);
    return document;
}

// The same document once more under another number, to another buyer.
TDocument Again(TDocument document, std::string number, std::int64_t buyer) {
    // The document came in by value, so the caller's one keeps its number and buyer. Type,
    // positions, totals, note and data are carried over unchanged.
    document.Number = std::move(number);
    document.Buyer = buyer;
    return document;
}

// Keeps a reference to the handler, which must outlive the writer and have its database open
// before the first save.
class TFixtureWriter {
public:
    explicit TFixtureWriter(appdata::TDbHandler& db) : FDb(db) {}

    void Seller() {
        // The first number and the number format are settings only; the documents below spell out
        // their numbers, such as RE-1001, themselves.
        base::TStringList seller =
            TestSeller({"CompanyCountry=DE", "CompanyVA=DE123456789", "CompanyFC=22/815/08154",
                        "CompanyContactPersonFirstName=Jana", "CompanyContactPersonLastName=Sommer",
                        "CompanyContactPhoneno=+49 40 1234567",
                        "CompanyContactEmailAdd=buchhaltung@werkstatt-sommer.example",
                        "CompanyEmailAdd=rechnung@werkstatt-sommer.example", "CompanyAccountType=58",
                        "CompanyIBAN=DE02 1203 0000 0000 2020 51", "CompanyBIC=BYLADEM1001",
                        "CompanyBankAccountHolder=Werkstatt Sommer GmbH", "CompanyFirstInvoiceNumber=1000",
                        "CompanyInvoiceNumberFormat=RE-[Number]"});
        FDb.SaveSettings(seller, "SellerSettings", false, "");
    }

    std::int64_t Buyer(base::TStringList values) {
        // The list is the method's own copy, so the added ID line does not reach the caller. The
        // number SaveSettings returns is what the documents use as their buyer.
        values.Insert(0, "ID=0");
        return FDb.SaveSettings(values, "Buyers", false, "");
    }

    // Saves one document and returns its record number. The snapshot is asked for by buyer number,
    // so that buyer must have been saved already. Empty allowance and shipping lists become an
    // empty text instead of the Base64 form of "[]", while positions and data are encoded in
    // either case. Dates, currency, state and paid amount are the same for all documents. The note
    // goes in as given, so it must already be HTML-encoded.
    std::int64_t Document(const TDocument& d) {
        base::TStringList values{
            "ID=0",
            "DocumentState=Open",
            "DocumentType=" + d.Type,
            "DocumentDate=2026-03-02",
            "DocumentDueDate=2026-03-16",
            "DocumentNumber=" + d.Number,
            "DocumentCurrency=EUR",
            "DocumentBuyersID=" + std::to_string(d.Buyer),
            "DocumentBuyersData=" + appdata::GetBuyerSnapshot(d.Buyer),
            "DocumentPositions=" + Wrapped(d.Positions),
            "DocumentAllowanceCharge=" + (d.AllowanceCharge.empty() ? "" : Wrapped(d.AllowanceCharge)),
            "DocumentLogisticsServiceCharge=" + (d.Shipping.empty() ? "" : Wrapped(d.Shipping)),
            "DocumentData=" + Wrapped(d.Data),
            "DocumentNetTotalAmount=" + d.Net,
            "DocumentTaxTotalAmount=" + d.Tax,
            "DocumentTotalAmount=" + d.Total,
            "DocumentTotalAmountPaid=0",
            "DocumentNote=" + d.Note,
            "DocumentBT25=" + d.BT25,
            "DocumentBT26=" + d.BT26};
        return FDb.SaveSettings(values, "Documents", false, "");
    }

private:
    appdata::TDbHandler& FDb;
};

}  // namespace

TEInvoiceFixture CreateEInvoiceFixture(const std::string& projectFile) {
    // The path is made absolute first because folder and file name are passed on separately: a
    // bare "out.kv" would have an empty parent folder.
    const std::filesystem::path path = std::filesystem::absolute(projectFile);
    TFixtureServices services(path.string());
    db::TDatabaseSettings settings;
    settings.SetSQlite(path.parent_path().string(), path.filename().string());
    // The handler has to know the file before OpenDatabase, and the database has to be open before
    // the writer saves anything.
    services.Db.SetDatabaseSettings(settings);
    services.Db.OpenDatabase();

    TEInvoiceFixture fixture{path.string(), {}};
    TFixtureWriter w(services.Db);
    w.Seller();
    // Texts stored HTML-encoded, as the request intake stores every form value.
    const std::int64_t mueller = w.Buyer(
        {"BuyerName=M\xC3\xBCller &amp; S\xC3\xB6hne KG", "BuyerId=K-100", "BuyerStreet=Lindenallee 12",
         "BuyerPostcode=50667", "BuyerCity=K\xC3\xB6ln", "BuyerCountry=DE",
         "BuyerEmailAdd=einkauf@mueller-soehne.example", "BuyerContactPersonName=Frau M\xC3\xBCller"});
    // The one buyer here with a VAT identifier; the reverse charge and intra-community invoices
    // are addressed to it for that reason.
    const std::int64_t lyon =
        w.Buyer({"BuyerName=Atelier Lumi\xC3\xA8re SARL", "BuyerId=K-200",
                 "BuyerStreet=12 rue de la R\xC3\xA9publique", "BuyerPostcode=69002", "BuyerCity=Lyon",
                 "BuyerCountry=FR", "BuyerTaxRegtype=VA", "BuyerTaxRegid=FR40303265045",
                 "BuyerEmailAdd=compta@lumiere.example"});
    const std::int64_t authority =
        w.Buyer({"BuyerName=Bezirksamt Altona", "BuyerId=K-300", "BuyerReferenceRouteId=04011000-12345-34",
                 "BuyerStreet=Platz der Republik 1", "BuyerPostcode=22765", "BuyerCity=Hamburg",
                 "BuyerCountry=DE", "BuyerEmailAdd=eingang@altona.example"});
    // The name is split after \xA4 because a hex escape takes in every hex digit that follows: the
    // "c" of "ckerei" would become part of it. The same applies to the other split literals below.
    const std::int64_t debtor =
        w.Buyer({"BuyerName=B\xC3\xA4"
                 "ckerei Korn",
                 "BuyerId=K-400", "BuyerStreet=Mehlweg 3", "BuyerPostcode=20095", "BuyerCity=Hamburg",
                 "BuyerCountry=DE", "BuyerPaymentTypecode=59", "BuyerPaymentReference=MANDAT-2026-17",
                 "BuyerCreditorReferenceID=DE98ZZZ09999999999", "BuyerIBAN=DE75 5121 0800 1245 1261 99",
                 "BuyerEmailAdd=korn@baeckerei.example"});

    // A public buyer that pays by card, and one without an e-mail address.
    const std::int64_t cardPayer =
        w.Buyer({"BuyerName=Bezirksamt Nord", "BuyerId=K-310", "BuyerReferenceRouteId=04011000-12345-35",
                 "BuyerStreet=Robert-Koch-Stra\xC3\x9F" "e 4", "BuyerPostcode=20249", "BuyerCity=Hamburg",
                 "BuyerCountry=DE", "BuyerEmailAdd=eingang@nord.example", "BuyerPaymentTypecode=54"});
    // Has a route id like the other two public buyers but no BuyerEmailAdd line, so the missing
    // address is what sets its invoice apart.
    const std::int64_t withoutMail =
        w.Buyer({"BuyerName=Bezirksamt Mitte", "BuyerId=K-320", "BuyerReferenceRouteId=04011000-12345-36",
                 "BuyerStreet=Caffamacherreihe 1", "BuyerPostcode=20355", "BuyerCity=Hamburg", "BuyerCountry=DE"});

    // Product names inside the JSON are HTML-encoded too, before the Base64 step: "&amp;" here is
    // a plain ampersand to the reader. 2 x 85.00 = 170.00.
    json service = Position("P-100", "Wartung &amp; Pflege", "2", "HUR", "85.00", "S", "19", "170.00");
    service["ProductDescription"] = "J\xC3\xA4hrliche Inspektion der Anlage";
    service["PositionNote"] = "Termin am 27.02.2026";
    // Net 170.00 + 37.50 = 207.50; 19 % of it is 39.425, rounded up to 39.43; total 246.93.
    TDocument standard = Invoice("RE-1001", mueller,
                                 {service, Position("P-200", "Filter \"Premium\" &lt;XL&gt;", "3", "H87",
                                                    "12.50", "S", "19", "37.50")},
                                 "207.50", "39.43", "246.93");
    standard.Note = "Vielen Dank f\xC3\xBCr Ihren Auftrag &amp; Ihr Vertrauen.";
    fixture.Documents["standard19"] = w.Document(standard);

    // 19 %: 240.00 - 20.00 + 5.90 = 225.90 -> 42.92; 7 %: 49.80 -> 3.49
    TDocument mixed = Invoice("RE-1002", mueller,
                              {Position("P-100", "Montage", "4", "HUR", "60.00", "S", "19", "240.00"),
                               Position("B-7", "Fachbuch", "2", "H87", "24.90", "S", "7", "49.80")},
                              "275.70", "46.41", "322.11");
    // This allowance states its amount directly and writes the indicator as the text "false"; the
    // zero-rated document below uses a JSON boolean and a percentage, so both forms occur.
    mixed.AllowanceCharge = json::array({json{{"ChargeIndicator", "false"},
                                              {"Amount", "20.00"},
                                              {"Reason", "Treuerabatt"},
                                              {"ReasonCode", "95"},
                                              {"TaxCategory", "S"},
                                              {"TaxRate", "19"}}});
    mixed.Shipping = json::array({json{{"Amount", "5.90"}, {"TaxCategory", "S"}, {"TaxRate", "19"}}});
    fixture.Documents["mixed"] = w.Document(mixed);

    TDocument credit = Invoice("GS-1", mueller,
                               {Position("P-200",
                                         "R\xC3\xBC"
                                         "cknahme Filter",
                                         "1", "H87", "12.50", "S", "19", "12.50")},
                               "12.50", "2.38", "14.88");
    // The amounts stay positive, so the type is what marks the document as a credit note. BT25
    // repeats the number of the standard invoice above. 12.50 at 19 % is 2.375, rounded to 2.38.
    credit.Type = "CreditNote";
    credit.BT25 = "RE-1001", credit.BT26 = "2026-02-20";
    fixture.Documents["creditnote"] = w.Document(credit);

    const TDocument reverse = Invoice(
        "RE-1003", lyon, {Position("S-1", "Beratung Ladenbau", "10", "HUR", "95.00", "AE", "0", "950.00")},
        "950.00", "0.00", "950.00");
    fixture.Documents["reversecharge"] = w.Document(reverse);

    // Exempt with both a reason text and a reason code; the small business lesson further down
    // carries the text alone.
    json course = Position("K-1", "Erste-Hilfe-Kurs", "8", "HUR", "45.00", "E", "0", "360.00");
    course["TaxExemptionReason"] = "Steuerfrei nach \xC2\xA7 4 Nr. 21 UStG";
    course["TaxExemptionReasonCode"] = "VATEX-EU-132-1I";
    fixture.Documents["exempt"] =
        w.Document(Invoice("RE-1004", mueller, {course}, "360.00", "0.00", "360.00"));

    // 597.99 -> 113.62
    TDocument xrechnung =
        Invoice("RE-1005", authority,
                {Position("P-300", "Reparatur Heizungsanlage", "6.5", "HUR", "72.00", "S", "19", "468.00"),
                 Position("P-301", "Ersatzteile", "1", "C62", "129.99", "S", "19", "129.99")},
                "597.99", "113.62", "711.61");
    // Replaces the default data, so this document has a billing period and references but no
    // DocumentEffectiveSpecifiedPeriodAsCompleteDate. Its copies for the other public buyers
    // inherit that.
    xrechnung.Data = json::array({json{{"DocumentBillingPeriodStartDate", "2026-02-01"},
                                       {"DocumentBillingPeriodEndDate", "2026-02-28"},
                                       {"DocumentOrderReference", "BEST-2026-0042"},
                                       {"DocumentContractReference", "RV-2025-7"},
                                       {"DocumentProjectReference", "HZ-Altona"}}});
    fixture.Documents["xrechnung"] = w.Document(xrechnung);

    fixture.Documents["directdebit"] = w.Document(
        Invoice("RE-1006", debtor,
                {Position("P-400", "Wartungsvertrag M\xC3\xA4rz", "1", "MON", "49.00", "S", "19", "49.00")},
                "49.00", "9.31", "58.31"));

    json thirds = Position("P-500", "Drittelpaket", "3", "H87", "33.33", "S", "19", "99.99");
    json tenth = Position("P-501", "Kleinteil A", "1", "H87", "0.1", "S", "7", "0.10");
    // Overwrites the text "0.1" with a number, while the next position keeps its price as text, so
    // a reader of this document meets both types in one list.
    tenth["Price"] = 0.1;  // older positions copied the product price as a JSON number
    json fifth = Position("P-502", "Kleinteil B", "1", "H87", "0.2", "S", "7", "0.20");
    // 19 %: 99.99 -> 18.9981 -> 19.00; 7 %: 0.30 -> 0.021 -> 0.02
    fixture.Documents["rounding"] =
        w.Document(Invoice("RE-1007", mueller, {thirds, tenth, fifth}, "100.29", "19.02", "119.31"));

    // 19 %: 200.00 - 10 % of 200.00 = 180.00 -> 34.20; 0 %: 10.00
    TDocument zero = Invoice("RE-1009", mueller,
                             {Position("P-100", "Montage", "2", "HUR", "100.00", "S", "19", "200.00"),
                              Position("Z-1", "Lebensmittelspende", "1", "H87", "10.00", "Z", "0", "10.00")},
                             "190.00", "34.20", "224.20");
    // No Amount is given: a reader has to derive it as 200.00 x 10 / 100 = 20.00 to arrive at the
    // stored net of 190.00.
    zero.AllowanceCharge = json::array({json{{"ChargeIndicator", false},
                                             {"BaseAmount", "200.00"},
                                             {"Percentage", "10"},
                                             {"Reason", "Rabatt 10 %"},
                                             {"TaxCategory", "S"},
                                             {"TaxRate", "19"}}});
    fixture.Documents["zerorated"] = w.Document(zero);

    fixture.Documents["intracommunity"] = w.Document(
        Invoice("RE-1010", lyon, {Position("P-600", "Werkbank", "2", "H87", "480.00", "K", "0", "960.00")},
                "960.00", "0.00", "960.00"));

    // The rate is an empty text, not "0" as in the other untaxed documents, so the tax name
    // becomes "VAT" with nothing after it.
    fixture.Documents["notsubject"] = w.Document(Invoice(
        "RE-1011", mueller, {Position("O-1", "Durchlaufender Posten", "1", "H87", "30.00", "O", "", "30.00")},
        "30.00", "0.00", "30.00"));

    // Reverse charge to a buyer without VAT identifier.
    fixture.Documents["reversechargenovat"] = w.Document(Again(reverse, "RE-1012", mueller));
    // Same positions and totals as the xrechnung document; the differences come from the buyer's
    // own data.
    fixture.Documents["xrechnungcard"] = w.Document(Again(xrechnung, "RE-1013", cardPayer));
    fixture.Documents["xrechnungnomail"] = w.Document(Again(xrechnung, "RE-1014", withoutMail));

    // A small business (section 19 UStG): its tax "Kleinunternehmer" is exempt with that ground.
    json lesson = Position("K-2", "Gitarrenunterricht", "4", "HUR", "30.00", "E", "0", "120.00");
    // Replaces the generated name "VAT0"; category E and rate 0 stay as they are.
    lesson["TaxName"] = "Kleinunternehmer";
    lesson["TaxExemptionReason"] = "Kleinunternehmer gem\xC3\xA4\xC3\x9F \xC2\xA7 19 UStG";
    fixture.Documents["smallbusiness"] =
        w.Document(Invoice("RE-1015", mueller, {lesson}, "120.00", "0.00", "120.00"));

    TDocument mismatch = Again(standard, "RE-1008", mueller);
    // Deliberately breaks the sum: 207.50 + 39.43 is 246.93, not 250.00. Correcting it would
    // defeat the document's purpose.
    mismatch.Total = "250.00";
    fixture.Documents["mismatch"] = w.Document(mismatch);

    TDocument offer = Again(standard, "AN-1", mueller);
    offer.Type = "Offer";
    fixture.Documents["offer"] = w.Document(offer);

    // The result holds just the path and the record numbers, so it stays usable after the database
    // is closed and the services are gone.
    services.Db.CloseDatabase();
    return fixture;
}

}  // namespace kv::test
