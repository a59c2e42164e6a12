// Tests of the Debian packages the program needs while it runs, known by the files they install.
#include "base/runtime_check.h"

#include <gtest/gtest.h>

#include "base/message_box.h"
#include "tests/support/temp_dir.h"

namespace kv::base {
namespace {

TEST(RuntimeCheck, NamesEveryPackageWhoseFilesAreMissing) {
    test::TTempDir root;
    const std::vector<TRuntimePackage> packages = {
        {"php8.2-cgi", "PHP", {"/usr/bin/php-cgi8.2"}},
        {"php8.2-mbstring", "Text", {"/usr/lib/php/*/mbstring.so"}},
        {"either", "one of two", {"/opt/a", "/opt/b"}},
    };
    auto missingNames = [&] {
        std::string names;
        for (const auto& package : MissingRuntimePackages(packages, root.Path())) names += package.Package + " ";
        return names;
    };
    EXPECT_EQ(missingNames(), "php8.2-cgi php8.2-mbstring either ");

    std::filesystem::create_directories(root / "usr/bin");
    std::filesystem::create_directories(root / "usr/lib/php/20220829");
    std::filesystem::create_directories(root / "opt");
    test::WriteWholeFile(root / "usr/bin/php-cgi8.2", "");
    test::WriteWholeFile(root / "usr/lib/php/20220829/mbstring.so", "");
    EXPECT_EQ(missingNames(), "either ");
    test::WriteWholeFile(root / "opt/b", "");
    EXPECT_EQ(missingNames(), "");
}

TEST(RuntimeCheck, TheMessageNamesTheInstallCommand) {
    std::string text = MissingRuntimeText({{"php8.2-cgi", "PHP für die Seiten", {}}, {"xdg-utils", "Öffnen", {}}});
    EXPECT_NE(text.find("php8.2-cgi (PHP für die Seiten)"), std::string::npos);
    EXPECT_NE(text.find("sudo apt install php8.2-cgi xdg-utils"), std::string::npos);
}

TEST(RuntimeCheck, TheStartUpCheckShowsTheMissingPackagesOnly) {
    std::vector<TMsgBoxRequest> shown;
    SetMsgBoxPresenter([&](const TMsgBoxRequest& request) {
        shown.push_back(request);
        return idOK;
    });
    EXPECT_TRUE(CheckRuntimeLibraries("/"));
    EXPECT_TRUE(shown.empty());
    test::TTempDir emptyRoot;
    EXPECT_FALSE(CheckRuntimeLibraries(emptyRoot.Path()));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Caption, "Laufzeitbibliotheken fehlen/missing");
    EXPECT_EQ(shown[0].MsgType, mtError);
    EXPECT_NE(shown[0].PlainText.find("sudo apt install chromium php8.2-cgi"), std::string::npos);
    SetMsgBoxPresenter(nullptr);
}

TEST(RuntimeCheck, ThisMachineHasWhatTheProgramNeeds) {
    EXPECT_TRUE(MissingRuntimePackages(RuntimePackages()).empty())
        << MissingRuntimeText(MissingRuntimePackages(RuntimePackages()));
}

}  // namespace
}  // namespace kv::base
