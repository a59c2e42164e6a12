// Tests of the e-invoice scripts of the UI folder that check and show a received invoice.
#include "host/einvoice/einvoice_scripts.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>

namespace kv::host {
namespace {

// Fixes the parameter lists, the script records, the verdict rule and the creation of the working
// folder. The lists are compared by position and as "name=value" text, so a changed order fails as
// well as a changed value. Only the folder test touches the disk; the other paths are mere strings
// and need not exist.
TEST(EInvoiceScripts, FileParameterFollowsTheLowerCasedExtension) {
    struct TCase {
        const char* File;
        const char* Name;
    } cases[] = {{"/tmp/INVOICE.XML", "XMLFileName"}, {"/tmp/a.xml", "XMLFileName"},
                 {"/tmp/a.pdf.bak", "PDFFileName"}, {"/tmp/a.pdf", "PDFFileName"},
                 {"/tmp/ordner.xml/rechnung", "PDFFileName"}, {"/tmp/ohne", "PDFFileName"}};
    for (const auto& c : cases) {
        const auto params = EInvoiceScriptParameters(TEInvoiceScript::XsdValidator, c.File);
        // XsdValidator takes no base directory, hence exactly two entries. The ASSERT keeps the
        // indexing below within the list.
        ASSERT_EQ(params.Count(), 2) << c.File;
        EXPECT_EQ(params[0], std::string(c.Name) + "=" + c.File);
        EXPECT_EQ(params[1], "Version=1.21");
    }
}

TEST(EInvoiceScripts, OnlyTheKositValidatorGetsTheBaseDirectory) {
    const auto kosit = EInvoiceScriptParameters(TEInvoiceScript::KositValidator, "/r/a b.xml", "/data/KositValidator");
    ASSERT_EQ(kosit.Count(), 3);
    EXPECT_EQ(kosit[0], "XMLFileName=/r/a b.xml");
    EXPECT_EQ(kosit[2], "BaseDirectory=/data/KositValidator");
    // An empty folder is still handed over, as an empty value.
    EXPECT_EQ(EInvoiceScriptParameters(TEInvoiceScript::KositValidator, "/r/a.pdf", "")[2], "BaseDirectory=");
    // A directory is passed here, yet the count stays at two: it is dropped for scripts that do
    // not take one.
    EXPECT_EQ(EInvoiceScriptParameters(TEInvoiceScript::DocumentReader, "/r/a.pdf", "/x").Count(), 2);
}

TEST(EInvoiceScripts, ScriptsBlockTextsAndCaptions) {
    EXPECT_STREQ(EInvoiceScriptInfo(TEInvoiceScript::KositValidator).FileName, "KositValidator.php");
    EXPECT_STREQ(EInvoiceScriptInfo(TEInvoiceScript::XsdValidator).CaptionPrefix, "Xsd Validator für ");
    EXPECT_STREQ(EInvoiceScriptInfo(TEInvoiceScript::DocumentReader).BlockText, "Die Daten werden gelesen und aufbereitet...");
}

TEST(EInvoiceScripts, VerdictComesOnlyFromTheHeader) {
    EXPECT_TRUE(ValidationPassed(" pass"));
    EXPECT_TRUE(ValidationPassed("pass\r"));
    // After trimming, the value must be exactly "pass" in lower case; " pass fail" still has a
    // second word and fails.
    for (const char* value : {"", " fail", " Pass", " passed", "Validation passed", " pass fail"})
        EXPECT_FALSE(ValidationPassed(value)) << value;
}

TEST(EInvoiceScripts, BaseDirectoryIsCreatedWithItsParents) {
    // The process id keeps test runs at the same time out of each other's folder.
    const auto root = std::filesystem::temp_directory_path() / ("kv-kosit-" + std::to_string(::getpid()));
    // Neither "deep" nor "data" exists yet, so the parents have to be created too.
    const std::string folder = KositBaseDirectory((root / "deep" / "data").string());
    EXPECT_EQ(folder, (root / "deep" / "data" / "KositValidator").string());
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    // A file where a parent folder should be: no folder, an empty value.
    std::filesystem::create_directories(root);
    { std::FILE* f = std::fopen((root / "file").c_str(), "w"); std::fclose(f); }
    // A regular file cannot hold a subfolder, so creation fails and the path comes back empty.
    EXPECT_EQ(KositBaseDirectory((root / "file").string()), "");
    // The checks above are EXPECTs, which do not end the test, so a failed one still reaches this
    // cleanup.
    std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace kv::host
