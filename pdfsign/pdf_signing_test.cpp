// Tests of the seller's PDF signature settings and their JSON form.
#include "pdfsign/pdf_signing.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace kv::pdfsign {
namespace {

// Pins down the exact JSON text of the settings, how loading treats empty, mistyped and broken
// input, and how name parts are read from a DN. The first test compares whole strings, so a change
// of key order, spacing or escaping shows up, and then loads the text back. The second sends one
// record through several loads, so leftovers of an earlier state would be noticed. The third runs
// a table of DNs through both getters.
TEST(PDFSigning, JSONHasAllEightKeysInOrderAndRoundTrips) {
    TPDFSigning signing;
    signing.SignatureLocation = "Köln";
    signing.SignatureReason = "Rechnung \"freigegeben\"";
    signing.SignatureContactInfo = "buchhaltung@example.de";
    signing.SignatureCertificate = "CN=Test CA, O=Test, C=DE";
    signing.SignaturePFXFile = "/home/a/b.p12";
    signing.SignaturePassword = "kv-secret:pdf-signature-password:/home/a/b.p12";
    signing.SignatureTSA = "https://tsa.example/";
    signing.lockAfterSigning = true;
    const std::string json = signing.SaveToJSON();
    EXPECT_EQ(json,
              "{\"SignatureLocation\":\"Köln\",\"SignatureReason\":\"Rechnung \\\"freigegeben\\\"\","
              "\"SignatureContactInfo\":\"buchhaltung@example.de\",\"SignatureCertificate\":\"CN=Test CA, "
              "O=Test, C=DE\","
              "\"SignaturePFXFile\":\"/home/a/b.p12\","
              "\"SignaturePassword\":\"kv-secret:pdf-signature-password:/home/a/b.p12\","
              "\"SignatureTSA\":\"https://tsa.example/\",\"lockAfterSigning\":true}");
    TPDFSigning back;
    back.LoadFromJSON(json);
    // The defaulted operator== compares every field, but a newly added field is tested here only
    // if it also gets a non-default value above.
    EXPECT_EQ(back, signing);
    EXPECT_EQ(TPDFSigning().SaveToJSON(),
              "{\"SignatureLocation\":\"\",\"SignatureReason\":\"\",\"SignatureContactInfo\":\"\","
              "\"SignatureCertificate\":\"\",\"SignaturePFXFile\":\"\",\"SignaturePassword\":\"\","
              "\"SignatureTSA\":\"\",\"lockAfterSigning\":false}");
}

TEST(PDFSigning, LoadingClearsFirstAndRefusesWhatIsNoObject) {
    TPDFSigning signing;
    signing.SignatureReason = "alt";
    signing.lockAfterSigning = true;
    // The reset has to happen before the early return for empty text, otherwise "alt" and the lock
    // flag would survive.
    signing.LoadFromJSON("");
    EXPECT_EQ(signing, TPDFSigning());
    EXPECT_FALSE(signing.IsSigningPossible());
    // A string for the flag and a number for the TSA are skipped without an error, while the
    // well-typed file name beside them is still taken.
    signing.LoadFromJSON(R"({"SignaturePFXFile":"x.p12","lockAfterSigning":"yes","SignatureTSA":5})");
    EXPECT_EQ(signing.SignaturePFXFile, "x.p12");
    EXPECT_FALSE(signing.lockAfterSigning);
    EXPECT_EQ(signing.SignatureTSA, "");
    EXPECT_TRUE(signing.IsSigningPossible());
    // The array is valid JSON and the next text is not; both must end in the same exception type.
    EXPECT_THROW(signing.LoadFromJSON("[1,2]"), std::runtime_error);
    EXPECT_THROW(signing.LoadFromJSON("{kaputt"), std::runtime_error);
}

TEST(PDFSigning, NamePartsOfTheCertificateDN) {
    // The rows cover blanks around a value, a lower-case part name, a DN without either part, and
    // an empty DN.
    struct Case {
        const char* dn;
        const char* cn;
        const char* e;
    } cases[] = {
        {"CN= Max Muster , O=Muster GmbH, C=DE", "Max Muster", ""},
        {"cn=klein, E=rechnung@muster.de", "klein", "rechnung@muster.de"},
        {"O=Nur Firma", "", ""},
        {"", "", ""},
    };
    for (const auto& c : cases) {
        TPDFSigning signing;
        signing.SignatureCertificate = c.dn;
        EXPECT_EQ(signing.GetCommonNameFromSignatureCertificate(), c.cn) << c.dn;
        EXPECT_EQ(signing.GetEMailAddressFromSignatureCertificate(), c.e) << c.dn;
        // No PFX file is set here, so a non-empty DN alone decides, even "O=Nur Firma", which has
        // no CN.
        EXPECT_EQ(signing.IsSigningPossible(), *c.dn != 0);
    }
}

}  // namespace
}  // namespace kv::pdfsign
