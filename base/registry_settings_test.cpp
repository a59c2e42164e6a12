// Tests of the program settings in the current user's registry: recent projects, online update, TLS.
#include "base/registry_settings.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "base/folders.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace kv::base {
namespace {

namespace fs = std::filesystem;
using platform::RegistryFileOf;
using platform::TRegValue;

// Runs TRegistrySettings with HOME and the XDG folders pointed into a temporary folder. Tests seed
// values through Store or start with none, call ReadProgramSettings, and then compare the settings
// in memory with what they expect. What the class wrote is read back through RegistryFileOf
// instead of a second settings object, so an error in its reading cannot mask one in its writing.
// GoogleTest builds a new fixture for each test, so the environment is set before the test body
// constructs its settings.
constexpr const char* kProgramKey = "Software\\Harnwick Software\\Kalvora";

class RegistrySettingsTest : public ::testing::Test {
protected:
    // An absent value gives nullopt, which keeps it distinct from one stored as empty text.
    std::optional<std::string> Stored(const std::string& key, const std::string& name) {
        auto value = RegistryFileOf(HKEY_CURRENT_USER).ReadValue(key, name);
        return value ? std::optional<std::string>(value->Data) : std::nullopt;
    }
    // Has to return void because ASSERT_TRUE leaves the function with a plain return. That ends
    // only Store: after a failed write the test body runs on, already marked as failed.
    void Store(const std::string& section, const std::string& name, const std::string& text) {
        ASSERT_TRUE(RegistryFileOf(HKEY_CURRENT_USER)
                        .WriteValue(std::string(kProgramKey) + "\\" + section, TRegValue::Text(name, text)));
    }
    // Gives "name=data" lines, so one comparison covers numbering, order and content. A key that
    // cannot be read counts as an empty list.
    std::vector<std::string> StoredRecentFiles() {
        std::vector<std::string> files;
        for (const auto& value : RegistryFileOf(HKEY_CURRENT_USER)
                                     .ReadValues(std::string(kProgramKey) + "\\RecentFiles")
                                     .value_or(std::vector<TRegValue>{}))
            files.push_back(value.Name + "=" + value.Data);
        return files;
    }
    static std::vector<std::string> Lines(const TStringList& list) {
        std::vector<std::string> lines;
        for (const auto& entry : list) lines.push_back(entry.Text);
        return lines;
    }

    // Has to stay declared before FEnvironment, whose initializer uses its path: members are
    // initialized in the order of declaration.
    test::TTempDir FDir;
    test::TScopedEnvironment FEnvironment{{{"HOME", FDir.Path().string()},
                                           {"XDG_CONFIG_HOME", (FDir / "config").string()},
                                           {"XDG_DATA_HOME", (FDir / "data").string()}}};
};

TEST_F(RegistrySettingsTest, AFirstStartGivesTheDefaultsAndRecordsVersionAndFolder) {
    // With no LastUpdate stored, the default is the Now() taken inside ReadProgramSettings, so its
    // value can only be bracketed by two clock readings.
    const TDateTime before = Now();
    TRegistrySettings settings;
    settings.ReadProgramSettings();
    const TDateTime after = Now();

    const TProgramSettings& s = settings.ProgramSettings;
    EXPECT_TRUE(s.RecentProjects.Empty());
    EXPECT_GE(s.LastUpdate, before);
    EXPECT_LE(s.LastUpdate, after);
    EXPECT_TRUE(s.LastUpdateCheckEnabled);
    EXPECT_EQ(s.ExternalServersSupportedHighestTLSVersion, TIdOpenSSLVersion::Undefined);
    EXPECT_TRUE(s.UseEdge);
    EXPECT_TRUE(settings.IgnoreDNS.Empty());
    // The version is a value named "Kalvora" in the parent key, beside the key of the same name.
    // The literal has to match KV_PROGRAM_VERSION, so a new version needs a change here.
    EXPECT_EQ(Stored("Software\\Harnwick Software", "Kalvora"), "1.21");
    EXPECT_EQ(Stored(std::string(kProgramKey) + "\\Options", "InstallPath"), ProgramFolder());
}

TEST_F(RegistrySettingsTest, StoredSettingsAreReadAndAChangedInstallFolderIsRewritten) {
    // The two names differ only in case and have to come back as two entries, in stored order.
    Store("RecentFiles", "0", "/home/anna/Firma.kv");
    Store("RecentFiles", "1", "/home/anna/firma.kv");
    Store("Online-Update", "LastUpdate", "45000.50000");
    Store("Online-Update", "LastUpdateCheckEnabled", "0");
    // Ordinal 4 lies within the range ToTLSVersion accepts, so it is cast straight to TLSv1_2;
    // reordering the enum would change what stored numbers mean.
    Store("Options", "ExternalServersSupportedHighestTLSVersion", "4");
    Store("Options", "InstallPath", "/old/place/");

    TRegistrySettings settings;
    settings.ReadProgramSettings();
    const TProgramSettings& s = settings.ProgramSettings;
    EXPECT_EQ(Lines(s.RecentProjects),
              (std::vector<std::string>{"/home/anna/Firma.kv", "/home/anna/firma.kv"}));
    EXPECT_DOUBLE_EQ(s.LastUpdate, 45000.5);
    EXPECT_FALSE(s.LastUpdateCheckEnabled);
    EXPECT_EQ(s.ExternalServersSupportedHighestTLSVersion, TIdOpenSSLVersion::TLSv1_2);
    EXPECT_EQ(Stored(std::string(kProgramKey) + "\\Options", "InstallPath"), ProgramFolder());
}

TEST_F(RegistrySettingsTest, AnUnknownTLSNumberMeansNoMaximum) {
    // "6" lies above the ordinal of TLSv1_3 and "-1" below zero, the two bounds ToTLSVersion
    // checks; "TLS" is no number at all.
    for (const char* stored : {"6", "-1", "TLS"}) {
        Store("Options", "ExternalServersSupportedHighestTLSVersion", stored);
        TRegistrySettings settings;
        settings.ReadProgramSettings();
        EXPECT_EQ(settings.ProgramSettings.ExternalServersSupportedHighestTLSVersion,
                  TIdOpenSSLVersion::Undefined)
            << stored;
    }
}

TEST_F(RegistrySettingsTest, RecentProjectsKeepTheirOrderHaveNoLimitAndCompareExactly) {
    TRegistrySettings settings;
    settings.ReadProgramSettings();
    settings.AddToRecentProjects("/p/a.kv");
    settings.AddToRecentProjects("/p/b.kv");
    settings.AddToRecentProjects("/p/c.kv");
    settings.AddToRecentProjects("/p/b.kv");  // listed second: moves to the top
    // Differs from "/p/a.kv" only in case. The constructor makes the list case sensitive, so
    // IndexOf finds no match and nothing is deleted.
    settings.AddToRecentProjects("/p/A.kv");  // another file on Linux
    settings.AddToRecentProjects("");
    EXPECT_EQ(Lines(settings.ProgramSettings.RecentProjects),
              (std::vector<std::string>{"/p/A.kv", "/p/b.kv", "/p/c.kv", "/p/a.kv"}));
    // Value names are positions, numbered anew from 0 at each write, so the newest project is "0".
    EXPECT_EQ(StoredRecentFiles(),
              (std::vector<std::string>{"0=/p/A.kv", "1=/p/b.kv", "2=/p/c.kv", "3=/p/a.kv"}));

    for (int i = 0; i < 30; ++i) settings.AddToRecentProjects("/p/many-" + std::to_string(i) + ".kv");
    TRegistrySettings again;
    again.ReadProgramSettings();
    // The 4 entries from above and 30 new ones.
    ASSERT_EQ(again.ProgramSettings.RecentProjects.Count(), 34);
    EXPECT_EQ(again.ProgramSettings.RecentProjects[0], "/p/many-29.kv");
    // Guards the numeric order of the value names: sorted as text, "9" would come last and this
    // entry would be "/p/many-20.kv".
    EXPECT_EQ(again.ProgramSettings.RecentProjects[33], "/p/a.kv");
}

TEST_F(RegistrySettingsTest, WritingAShorterListLeavesOneValuePerEntry) {
    TRegistrySettings settings;
    settings.ReadProgramSettings();
    for (const char* file : {"/p/1.kv", "/p/2.kv", "/p/3.kv"}) settings.AddToRecentProjects(file);
    // A subkey is no list entry; it shows that ReplaceKey swaps the whole key and not just its
    // values.
    ASSERT_TRUE(
        RegistryFileOf(HKEY_CURRENT_USER).CreateKey(std::string(kProgramKey) + "\\RecentFiles\\Stray"));
    // Changes memory only. The list was 3, 2, 1 and is now 2, 1; if the old values were merely
    // overwritten, "2=/p/1.kv" would stay behind.
    settings.ProgramSettings.RecentProjects.Delete(0);
    settings.ProgramSettings.LastUpdate = 46000.25;
    settings.WriteProgramSettings();
    EXPECT_EQ(StoredRecentFiles(), (std::vector<std::string>{"0=/p/2.kv", "1=/p/1.kv"}));
    EXPECT_FALSE(
        RegistryFileOf(HKEY_CURRENT_USER).KeyExists(std::string(kProgramKey) + "\\RecentFiles\\Stray"));
    EXPECT_EQ(Stored(std::string(kProgramKey) + "\\Online-Update", "LastUpdate"), "46000.25000");
}

TEST_F(RegistrySettingsTest, TheDataFolderFallsBackToTheDocumentsWhenAppDataIsUnusable) {
    // GetDataPath uses none of the stored settings, so nothing is read first.
    TRegistrySettings settings;
    EXPECT_EQ(settings.GetDataPath(), (FDir / "data/Kalvora/").string());
    EXPECT_TRUE(fs::is_directory(FDir / "data/Kalvora"));
    // Made by the program: for its owner only; a folder that exists keeps its modes.
    EXPECT_EQ(fs::status(FDir / "data/Kalvora").permissions() & fs::perms::all, fs::perms::owner_all);
    // On the next call mkdir fails with EEXIST, which CreateDataFolder does not count as an error,
    // so 0750 has to survive.
    fs::permissions(FDir / "data/Kalvora", fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
    settings.GetDataPath();
    EXPECT_EQ(fs::status(FDir / "data/Kalvora").permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);

    // Application data that is a file cannot hold a folder, whoever runs the program.
    test::WriteWholeFile(FDir / "blocked", "");
    fs::create_directories(FDir / "config");
    // The fixture points XDG_CONFIG_HOME at this config folder and HOME at FDir, so the documents
    // folder resolves to FDir/Dokumente.
    test::WriteWholeFile(FDir / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
    // Overrides the fixture's XDG_DATA_HOME. The same settings object has to follow it, as
    // GetDataPath looks the folders up on each call.
    test::TScopedEnvironment blocked({{"XDG_DATA_HOME", (FDir / "blocked").string()}});
    EXPECT_EQ(settings.GetDataPath(), (FDir / "Dokumente/Kalvora/").string());
    EXPECT_TRUE(fs::is_directory(FDir / "Dokumente/Kalvora"));
}

}  // namespace
}  // namespace kv::base
