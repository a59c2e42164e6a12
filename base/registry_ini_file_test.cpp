// Tests of the program's registry component: one key addressed by root, area and section.
#include "base/registry_ini_file.h"

#include <clocale>
#include <functional>

#include <gtest/gtest.h>

#include "base/show_message.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace kv::base {
namespace {

using platform::RegistryFileOf;
using platform::TRegValue;

// Has no backslash at the end, so the raw accesses add "\\Test" themselves to reach the key that
// FReg addresses after SetUp.
constexpr const char* kArea = "Software\\Harnwick Software\\Kalvora";

// Gives each test its own temporary configuration directory and a component set to the section
// "Test". Tests write through FReg and check through Stored and KeyStored, or the other way round
// through Store, so that an error made alike in reading and writing cannot hide. Messages are
// collected instead of shown.
class RegIniFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        FReg.SetArea(kArea);
        FReg.SetSection("Test");
        SetShowMessageHandler([this](const std::string& text) { FMessages.push_back(text); });
    }
    // The handler holds a pointer to this fixture, so it must be gone before the fixture is
    // destroyed.
    void TearDown() override { SetShowMessageHandler(nullptr); }

    // What the store holds, read past the component.
    std::optional<TRegValue> Stored(const std::string& key, const std::string& name) {
        return RegistryFileOf(HKEY_CURRENT_USER).ReadValue(key, name);
    }
    bool KeyStored(const std::string& key) { return RegistryFileOf(HKEY_CURRENT_USER).KeyExists(key); }
    void Store(const std::string& name, const std::string& text) {
        // A failed ASSERT leaves only this helper; the calling test runs on, though it is marked
        // as failed.
        ASSERT_TRUE(RegistryFileOf(HKEY_CURRENT_USER)
                        .WriteValue(std::string(kArea) + "\\Test", TRegValue::Text(name, text)));
    }

    test::TTempDir FDir;
    // Built from FDir's path, so FDir has to be declared before it. Members are destroyed in
    // reverse order, so the directory outlasts this setting.
    test::TScopedEnvironment FEnvironment{{{"XDG_CONFIG_HOME", FDir.Path().string()}}};
    TTheRegIniFile FReg;
    std::vector<std::string> FMessages;
};

TEST_F(RegIniFileTest, ReadersFollowTheStoredTextRules) {
    struct TCase {
        const char* Stored;  // nullptr: no such value
        std::function<std::string(TTheRegIniFile&)> Read;
        std::string Result;
        int ErrorCode;
    };
    // Each default differs from what the row's text would give if it were parsed after all, so a
    // wrong fallback shows up.
    auto rint = [](TTheRegIniFile& r) { return std::to_string(r.RInt("v", 77)); };
    auto rbyte = [](TTheRegIniFile& r) { return std::to_string(r.RByte("v", 7)); };
    auto rint64 = [](TTheRegIniFile& r) { return std::to_string(r.RInt64("v", -1)); };
    auto rbool = [](TTheRegIniFile& r) { return std::string(r.RBool("v", true) ? "true" : "false"); };
    auto rfloat = [](TTheRegIniFile& r) { return std::to_string(r.RFloat("v", 9.25)); };
    auto rstr = [](TTheRegIniFile& r) { return r.RStr("v", "dflt"); };
    // "99999999999" fits 64 bits but not an int, so it tests the range check and not the parser.
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so a detour through floating point
    // would change it. An absent value and an empty one give the same default but differ in the
    // code, 1 against 0.
    const TCase cases[] = {
        {"abc", rint, "77", 2},
        {nullptr, rint, "77", 1},
        {"", rint, "77", 0},
        {"-42", rint, "-42", 0},
        {"12abc", rint, "77", 2},
        {"99999999999", rint, "77", 2},
        {"255", rbyte, "255", 0},
        {"256", rbyte, "7", 2},
        {"9007199254740993", rint64, "9007199254740993", 0},
        {"2", rbool, "false", 0},
        {"1", rbool, "true", 0},
        {"0", rbool, "false", 0},
        {"ja", rbool, "true", 0},
        {nullptr, rbool, "true", 1},
        {"1.5", rfloat, std::to_string(1.5), 0},
        {"45000.12346", rfloat, std::to_string(45000.12346), 0},
        {"1,5", rfloat, std::to_string(9.25), 6},
        {"abc", rfloat, std::to_string(9.25), 6},
        {"", rfloat, std::to_string(9.25), 0},
        {nullptr, rstr, "dflt", 1},
        {"Grüße", rstr, "Grüße", 0},
        {"", rstr, "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.Stored ? c.Stored : "(absent)") + " -> " + c.Result);
        if (c.Stored) {
            Store("v", c.Stored);
        } else {
            // All rows share the value "v", so the one left by the row before has to go first.
            RegistryFileOf(HKEY_CURRENT_USER).DeleteValue(std::string(kArea) + "\\Test", "v");
        }
        EXPECT_EQ(c.Read(FReg), c.Result);
        // Must follow the read, as ErrorCode describes the latest operation only.
        EXPECT_EQ(FReg.ErrorCode(), c.ErrorCode);
    }
}

TEST_F(RegIniFileTest, NumbersAreReadAndWrittenWithAPointWhateverTheLocale) {
    // A German number format must change nothing; the locale is only there on some machines.
    const bool german = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr;
    // Five decimals are kept and rounded: .123456 becomes .12346. The next two cases show that
    // zeros are filled up and that a remainder too small to show still leaves five decimals.
    FReg.WFloat("f", 45000.123456);
    EXPECT_EQ(Stored(std::string(kArea) + "\\Test", "f")->Data, "45000.12346");
    FReg.WFloat("f", 2.5);
    EXPECT_EQ(Stored(std::string(kArea) + "\\Test", "f")->Data, "2.50000");
    FReg.WFloat("f", -1234567.000004);
    EXPECT_EQ(Stored(std::string(kArea) + "\\Test", "f")->Data, "-1234567.00000");
    Store("f", "1.5");
    EXPECT_EQ(FReg.RFloat("f", 0), 1.5);
    // The locale belongs to the whole process, so it is put back before other tests run.
    if (german) std::setlocale(LC_ALL, "C");

    FReg.WInt("i", -7);
    FReg.WInt64("l", 1234567890123LL);
    FReg.WBool("b", true);
    FReg.WByte("y", 200);
    EXPECT_EQ(Stored(std::string(kArea) + "\\Test", "i")->Data, "-7");
    EXPECT_EQ(FReg.RInt64("l", 0), 1234567890123LL);
    EXPECT_EQ(Stored(std::string(kArea) + "\\Test", "b")->Data, "1");
    EXPECT_TRUE(FReg.RBool("b", false));
    EXPECT_EQ(FReg.RByte("y", 0), 200);
    // Speaks for the RByte call just before it only, since every accessor clears the code first.
    EXPECT_EQ(FReg.ErrorCode(), 0);
}

TEST_F(RegIniFileTest, NamesAreFoundWithoutRegardToCaseAndKeepTheirCase) {
    FReg.WStr("LastUpdate", "1");
    FReg.SetArea("software\\HARNWICK software\\kalvora");
    FReg.SetSection("TEST");
    // Written under another spelling of area, section and name, this must hit the value stored
    // above; a second entry would appear in the list below.
    FReg.WStr("LASTUPDATE", "2");
    EXPECT_EQ(FReg.RStr("lastupdate", ""), "2");
    TStringList names;
    FReg.ReadSectionValues(names);
    EXPECT_EQ(names.Text(), "LastUpdate\r\n");
    FReg.SetArea("Software");
    // The section readers accept an empty section, which makes them list the area's own sub keys.
    FReg.SetSection("");
    FReg.ReadSectionKeys(names);
    EXPECT_EQ(names.Text(), "Harnwick Software\r\n");
}

TEST_F(RegIniFileTest, TheKeyIsAreaThenSectionWithOneLeadingBackslashDropped) {
    // Area with a backslash at both ends; further down it has none, and both must lead to the same
    // key.
    FReg.SetArea("\\Software\\");
    FReg.SetSection("Options");
    FReg.WStr("v", "x");
    EXPECT_EQ(Stored("Software\\Options", "v")->Data, "x");
    FReg.SetArea("Software");
    FReg.WStr("w", "y");
    EXPECT_EQ(Stored("Software\\Options", "w")->Data, "y");
}

TEST_F(RegIniFileTest, ReadingBelowAMissingKeyPathLeavesThatPathBehind) {
    FReg.SetArea("Software\\Nowhere\\Deeper");
    EXPECT_EQ(FReg.RStr("v", "d"), "d");
    EXPECT_EQ(FReg.ErrorCode(), 1);
    // Nothing but the failed read has touched this path, so the read itself created all its
    // levels.
    EXPECT_TRUE(KeyStored("Software\\Nowhere\\Deeper\\Test"));
    EXPECT_TRUE(RegistryFileOf(HKEY_CURRENT_USER).ReadValues("Software\\Nowhere\\Deeper\\Test")->empty());
}

TEST_F(RegIniFileTest, TheMachineRootRefusesWritesAsForAUserWithoutRights) {
    FReg.SetRegKey(HKEY_LOCAL_MACHINE);
    FReg.SetArea("Software");
    FReg.SetSection("Kalvora");
    FReg.WStr("InstallPath", "/opt/kalvora/");
    EXPECT_EQ(FReg.ErrorCode(), 5);
    // The refused write left no value, so the read falls back to its default with code 1, the code
    // for reading, not for rights.
    EXPECT_EQ(FReg.RStr("InstallPath", "none"), "none");
    EXPECT_EQ(FReg.ErrorCode(), 1);
    EXPECT_FALSE(FReg.TryWriting());
    EXPECT_EQ(FReg.ErrorCode(), 5);
    FReg.WDWORD("d", 1);
    EXPECT_EQ(FReg.ErrorCode(), 5);
    FReg.WBin("b", "x");
    EXPECT_EQ(FReg.ErrorCode(), 5);
    // A refused deletion has its own code, 3, and not the 5 of a refused write.
    EXPECT_FALSE(FReg.DeleteValue("InstallPath"));
    EXPECT_EQ(FReg.ErrorCode(), 3);

    FReg.SetRegKey(HKEY_CURRENT_USER);
    EXPECT_TRUE(FReg.TryWriting());
    EXPECT_EQ(FReg.ErrorCode(), 0);
    // The probe value is gone again, while the key created for it remains.
    EXPECT_FALSE(Stored("Software\\Kalvora", "Test"));
    EXPECT_TRUE(KeyStored("Software\\Kalvora"));
}

TEST_F(RegIniFileTest, EraseSectionRemovesSubKeysAndKeepsOrDeletesTheKey) {
    FReg.WStr("a", "1");
    FReg.WStr("b", "2");
    // Two levels deep, so that clearing the section has to remove a sub key which has one itself.
    ASSERT_TRUE(RegistryFileOf(HKEY_CURRENT_USER).CreateKey(std::string(kArea) + "\\Test\\Sub\\Deep"));
    FReg.EraseSection(false);
    // Code 0 depends on the two values written above; a section with sub keys but no values would
    // end with code 1.
    EXPECT_EQ(FReg.ErrorCode(), 0);
    EXPECT_TRUE(KeyStored(std::string(kArea) + "\\Test"));
    EXPECT_TRUE(RegistryFileOf(HKEY_CURRENT_USER).ReadValues(std::string(kArea) + "\\Test")->empty());
    EXPECT_TRUE(RegistryFileOf(HKEY_CURRENT_USER).ReadSubKeyNames(std::string(kArea) + "\\Test")->empty());

    FReg.WStr("a", "1");
    ASSERT_TRUE(RegistryFileOf(HKEY_CURRENT_USER).CreateKey(std::string(kArea) + "\\Test\\Sub"));
    FReg.EraseSection(true);
    EXPECT_EQ(FReg.ErrorCode(), 0);
    EXPECT_FALSE(KeyStored(std::string(kArea) + "\\Test"));
    EXPECT_TRUE(KeyStored(kArea));
    // The key is already gone, and unlike the variant that keeps the key, this one does not create
    // it first.
    FReg.EraseSection(true);
    EXPECT_EQ(FReg.ErrorCode(), 4);
}

TEST_F(RegIniFileTest, StringListsAreWrittenAsNumberedValuesAndReadInOrder) {
    // The middle item contains the separator used when the list is read back, so it would come
    // back shortened if the split were at the last "=".
    FReg.WriteStringList(TStringList{"a", "b=c", "d"});
    TStringList read{"kept"};
    FReg.ReadStringList(read);
    EXPECT_EQ(read.Text(), "kept\r\na\r\nb=c\r\nd\r\n");

    // Only the value "0" is overwritten; "1" and "2" survive and are read back with it.
    FReg.WriteStringList(TStringList{"x"});  // values beyond the list stay
    read.Clear();
    FReg.ReadStringList(read);
    EXPECT_EQ(read.Text(), "x\r\nb=c\r\nd\r\n");

    TStringList lines;
    FReg.ReadSectionKeysAndValues(lines);
    EXPECT_EQ(lines.Text(), "0=x\r\n1=b=c\r\n2=d\r\n");
}

TEST_F(RegIniFileTest, ListingAnEmptyKeyClearsTheListAndSetsCodeOne) {
    TStringList names{"old"};
    // SetUp only names the key; it is this call that creates it, empty.
    FReg.ReadSectionValues(names);
    EXPECT_TRUE(names.Empty());
    EXPECT_EQ(FReg.ErrorCode(), 1);
    names.Add("old");
    FReg.ReadSectionKeys(names);
    EXPECT_TRUE(names.Empty());
    EXPECT_EQ(FReg.ErrorCode(), 1);
}

TEST_F(RegIniFileTest, WithoutAreaNothingIsTouchedAndTheUserIsTold) {
    FReg.SetArea("");
    EXPECT_EQ(FReg.RStr("v", "d"), "d");
    EXPECT_EQ(FReg.ErrorCode(), 0);
    FReg.WStr("v", "x");
    // True because the code is 0, not because anything was deleted.
    EXPECT_TRUE(FReg.DeleteValue("v"));
    EXPECT_FALSE(FReg.TryWriting());
    EXPECT_FALSE(FReg.ValueExists("v"));
    FReg.SetArea(kArea);
    FReg.SetSection("");
    EXPECT_EQ(FReg.RInt("v", 3), 3);  // value accessors need the section too
    // One message for each of the six calls: RStr, WStr, DeleteValue, TryWriting, ValueExists and
    // RInt.
    EXPECT_EQ(FMessages, std::vector<std::string>(6, "Bitte Area und Section angeben."));
    // Not even the store's file may appear, which shows that the check comes before any key is
    // opened or created.
    EXPECT_FALSE(std::filesystem::exists(RegistryFileOf(HKEY_CURRENT_USER).FileName()));
}

TEST_F(RegIniFileTest, ValuesCanBeProbedAndDeleted) {
    EXPECT_FALSE(FReg.ValueExists("v"));
    EXPECT_EQ(FReg.ErrorCode(), 1);
    // Empty text is still a value: it has to be found and can be deleted.
    FReg.WStr("v", "");
    EXPECT_TRUE(FReg.ValueExists("V"));
    EXPECT_TRUE(FReg.DeleteValue("V"));
    EXPECT_EQ(FReg.ErrorCode(), 0);
    EXPECT_FALSE(FReg.ValueExists("v"));
    EXPECT_FALSE(FReg.DeleteValue("v"));
    EXPECT_EQ(FReg.ErrorCode(), 3);
}

TEST_F(RegIniFileTest, DwordAndBinaryValuesKeepTheirBytes) {
    // 7000 needs two bytes, 0x1B and 0x58, so a wrong byte order would give another number.
    FReg.WDWORD("mode", 7000);
    EXPECT_EQ(Stored(std::string(kArea) + "\\Test", "mode")->Type, platform::REG_DWORD);
    EXPECT_EQ(FReg.RDWORD("mode", 1), 7000u);
    EXPECT_EQ(FReg.RDWORD("missing", 1), 1u);
    EXPECT_EQ(FReg.ErrorCode(), 1);
    EXPECT_EQ(FReg.RDWORD("", 1), 1u);
    EXPECT_EQ(FReg.ErrorCode(), 1);
    // A text value is refused because its bytes are not four in number, and the default comes back
    // with code 1.
    FReg.WStr("text", "12");
    EXPECT_EQ(FReg.RDWORD("text", 1), 1u);
    EXPECT_EQ(FReg.ErrorCode(), 1);

    // The length is given because the first byte is zero; without it the string would be empty.
    const std::string bytes("\x00\x01\xFF\x00", 4);
    TMemoryStream out(bytes);
    out.SetPosition(3);  // all bytes are written whatever the position
    FReg.WBin("blob", out);
    TMemoryStream in;
    // The default is seven characters, so 14 bytes are written first. The four bytes of the value
    // must replace them all, with nothing left behind.
    FReg.RBin("blob", in, "ignored");
    EXPECT_EQ(in.Bytes(), bytes);
    std::string asText;
    FReg.RBin("blob", asText, "d");
    EXPECT_EQ(asText, bytes);

    TMemoryStream absent;
    FReg.RBin("missing", absent, "ab");
    // "ab" in UTF-16 with the low byte first: 61 00 62 00.
    EXPECT_EQ(absent.Bytes(), std::string("a\0b\0", 4));
    EXPECT_EQ(FReg.ErrorCode(), 1);
    FReg.WBin("empty", "");
    // The value exists but is empty, which the string form treats like an absent one.
    FReg.RBin("empty", asText, "d");
    EXPECT_EQ(asText, "d");
}

}  // namespace
}  // namespace kv::base
