// Tests of one registry root kept in one JSON file, shared between processes.
#include "platform/registry/registry_file.h"

#include <csignal>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/ansi_code_page.h"
#include "tests/support/environment.h"
#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

namespace fs = std::filesystem;

// Exercises the registry file on a real disk, with forked processes where crashes and concurrent
// writers matter. The fixture gives each test its own temporary folder and a writable registry in
// it; a second TRegistryFile on the same path shows what reached the file. Crash tests end a child
// during a write and then check the file, the left-over temporary file and the next change.
// Children leave through _exit or a signal, so they never run the parent's remaining test code or
// remove its temporary folder.
int CountFilesStartingWith(const fs::path& folder, const std::string& prefix) {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(prefix)) ++count;
    return count;
}

// Waits for a forked child and returns its exit code, or 128 + the signal that ended it.
int WaitForChild(pid_t child) {
    int status = 0;
    // Repeats the wait when a signal interrupts it.
    while (::waitpid(child, &status, 0) < 0) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

class RegistryFileTest : public ::testing::Test {
protected:
    // The order of the members matters: the file path is built from the folder, and the registry
    // from the path.
    test::TTempDir FDir;
    // The "registry" folder does not exist yet, so the first write also has to create it.
    fs::path FFile = FDir / "registry" / "HKEY_CURRENT_USER.json";
    TRegistryFile FRegistry{FFile, true};
};

TEST_F(RegistryFileTest, ChangesAreSeenByEveryInstanceAndKeepNameCaseAndOrder) {
    // The three spellings of the path name one key. The third write finds "Zeta" under "ZETA" and
    // changes its data only, so the name keeps its first spelling and its place before "alpha".
    ASSERT_TRUE(FRegistry.WriteValue("Software\\Harnwick Software\\Kalvora", TRegValue::Text("Zeta", "1")));
    ASSERT_TRUE(FRegistry.WriteValue("SOFTWARE\\harnwick software\\KALVORA", TRegValue::Text("alpha", "2")));
    ASSERT_TRUE(FRegistry.WriteValue("software\\Harnwick Software\\kalvora", TRegValue::Text("ZETA", "3")));

    // A second instance has nothing in memory, so what it returns was read from the file.
    TRegistryFile other(FFile, true);
    auto values = other.ReadValues("Software\\Harnwick Software\\Kalvora");
    ASSERT_TRUE(values);
    ASSERT_EQ(values->size(), 2u);
    EXPECT_EQ((*values)[0].Name, "Zeta");
    EXPECT_EQ((*values)[0].Data, "3");
    EXPECT_EQ((*values)[1].Name, "alpha");
    // One single name shows that the other spellings did not create further keys.
    EXPECT_EQ(other.ReadSubKeyNames("software"), std::vector<std::string>{"Harnwick Software"});
    EXPECT_EQ(other.ReadValue("software\\harnwick software\\kalvora", "ALPHA")->Data, "2");
    EXPECT_FALSE(other.ReadValue("software\\harnwick software\\kalvora", "beta"));
    EXPECT_FALSE(other.ReadValues("Software\\Missing"));
}

TEST_F(RegistryFileTest, DeletesReportWhetherThereWasSomethingToDelete) {
    ASSERT_TRUE(FRegistry.WriteValue("A\\B\\C", TRegValue::Text("v", "x")));
    ASSERT_TRUE(FRegistry.WriteValue("A\\B", TRegValue::Text("w", "y")));
    EXPECT_FALSE(FRegistry.DeleteValue("A\\B", "missing"));
    EXPECT_FALSE(FRegistry.DeleteValue("A\\Missing", "w"));
    EXPECT_TRUE(FRegistry.DeleteValue("a\\b", "W"));
    // The key outlives its last value: the result is an empty list and not nullopt.
    EXPECT_TRUE(FRegistry.ReadValues("A\\B")->empty());

    ASSERT_TRUE(FRegistry.WriteValue("A\\B", TRegValue::Text("w", "y")));
    // Clearing removes the values and the sub key C but keeps B itself.
    EXPECT_TRUE(FRegistry.ClearKey("A\\B"));
    EXPECT_TRUE(FRegistry.KeyExists("A\\B"));
    EXPECT_FALSE(FRegistry.KeyExists("A\\B\\C"));
    EXPECT_TRUE(FRegistry.ReadValues("A\\B")->empty());

    ASSERT_TRUE(FRegistry.WriteValue("A\\B\\C", TRegValue::Text("v", "x")));
    // The list is deliberately not in alphabetical order; "1" in front shows that the values keep
    // the order given.
    EXPECT_TRUE(FRegistry.ReplaceKey("a\\B", {TRegValue::Text("1", "one"), TRegValue::Text("0", "zero")}));
    EXPECT_FALSE(FRegistry.KeyExists("A\\B\\C"));
    ASSERT_EQ(FRegistry.ReadValues("A\\B")->size(), 2u);
    EXPECT_EQ(FRegistry.ReadValues("A\\B")->front().Name, "1");

    ASSERT_TRUE(FRegistry.CreateKey("A\\B\\C\\D"));
    // Removes B with C and D below it, while the parent A stays.
    EXPECT_TRUE(FRegistry.DeleteKey("a\\b"));
    EXPECT_FALSE(FRegistry.KeyExists("A\\B"));
    EXPECT_TRUE(FRegistry.KeyExists("A"));
    // The key is already gone, so deleting it again reports false.
    EXPECT_FALSE(FRegistry.DeleteKey("A\\B"));
    EXPECT_FALSE(FRegistry.DeleteKey(""));
    // Two backslashes in a row leave an empty name between them, which makes the path malformed.
    EXPECT_FALSE(FRegistry.WriteValue("A\\\\B", TRegValue::Text("v", "x")));
}

TEST_F(RegistryFileTest, AReadOnlyRootIsReadButNeverWritten) {
    ASSERT_TRUE(FRegistry.WriteValue("Software\\Kalvora", TRegValue::Text("InstallPath", "/opt/kalvora/")));
    const std::string before = test::ReadWholeFile(FFile);

    // Opens the same file without write permission, so a refused change can be checked against
    // existing content.
    TRegistryFile machine(FFile, false);
    EXPECT_EQ(machine.ReadValue("Software\\Kalvora", "InstallPath")->Data, "/opt/kalvora/");
    EXPECT_FALSE(machine.WriteValue("Software\\Kalvora", TRegValue::Text("InstallPath", "/elsewhere/")));
    EXPECT_FALSE(machine.CreateKey("Software\\Other"));
    EXPECT_FALSE(machine.DeleteKey("Software\\Kalvora"));
    EXPECT_EQ(test::ReadWholeFile(FFile), before);

    TRegistryFile missing(FDir / "machine" / "HKEY_LOCAL_MACHINE.json", false);
    EXPECT_FALSE(missing.WriteValue("Software", TRegValue::Text("v", "x")));
    // A refused write must not even create the folder.
    EXPECT_FALSE(fs::exists(FDir / "machine"));
}

TEST_F(RegistryFileTest, TextThatIsNotUtf8IsStoredAsWindows1252Text) {
    ASSERT_TRUE(FRegistry.WriteValue("K", TRegValue::Text("good", "ä")));
    // 8-bit text reads back as the characters its bytes stand for, every byte of the code page.
    std::string ansi;
    // Runs from 1 to 255, so every byte value except zero is in the text.
    for (int b = 1; b < 256; ++b) ansi += static_cast<char>(b);
    ASSERT_TRUE(FRegistry.WriteValue("K", TRegValue::Text("Firma", "M\xFCller & S\xF6hne \x80 \x81")));
    ASSERT_TRUE(FRegistry.WriteValue("K", TRegValue::Text("all", ansi)));
    TRegistryFile other(FFile, true);
    // In Windows-1252 the byte 0x80 is the euro sign, while 0x81 has no character assigned and
    // comes back as the control character U+0081.
    EXPECT_EQ(other.ReadValue("K", "Firma")->Data, "Müller & Söhne € \u0081");
    EXPECT_EQ(base::UTF8ToAnsi(other.ReadValue("K", "all")->Data), ansi) << "the round trip keeps every byte";
    EXPECT_EQ(other.ReadValue("K", "good")->Data, "ä");
    // A name that is not UTF-8 is still refused, and nothing stored before is lost.
    EXPECT_FALSE(FRegistry.WriteValue("K", TRegValue::Text("\xE4", "x")));
    // The three values are "good", "Firma" and "all"; the refused one added nothing.
    EXPECT_EQ(FRegistry.ReadValues("K")->size(), 3u);
}

TEST_F(RegistryFileTest, KeysNestedTooDeeplyMakeADamagedFileNotACrash) {
    // 20,000 nested keys, as a damaged or hostile file may hold them.
    std::string deep;
    // Each round opens two objects, the "keys" holder and its content, so the second loop closes
    // two braces per round around the innermost empty key.
    for (int i = 0; i < 20000; ++i) deep += "{\"keys\": {\"k\": ";
    deep += "{}";
    for (int i = 0; i < 20000; ++i) deep += "}}";
    fs::create_directories(FFile.parent_path());
    test::WriteWholeFile(FFile, deep);
    // Reading treats the too deeply nested file as empty. Only the write that follows moves it
    // aside.
    EXPECT_FALSE(FRegistry.KeyExists("k"));
    ASSERT_TRUE(FRegistry.WriteValue("Software", TRegValue::Text("v", "new")));
    EXPECT_EQ(FRegistry.ReadValue("Software", "v")->Data, "new");
    EXPECT_EQ(CountFilesStartingWith(FFile.parent_path(), "HKEY_CURRENT_USER.json.damaged-"), 1);

    // The store itself never nests deeper than it reads back.
    std::string path = "k";
    // Starts at 1 because the path already holds one name, so it ends with exactly kMaxKeyDepth
    // names.
    for (std::size_t i = 1; i < kMaxKeyDepth; ++i) path += "\\k";
    EXPECT_TRUE(FRegistry.CreateKey(path));
    EXPECT_TRUE(TRegistryFile(FFile, true).KeyExists(path));
    // One level more is refused, so the store cannot write a file that it would later take for
    // damaged.
    EXPECT_FALSE(FRegistry.CreateKey(path + "\\k"));
}

TEST_F(RegistryFileTest, ADamagedFileIsKeptAsideAndSettingsStartAfresh) {
    fs::create_directories(FFile.parent_path());
    // The JSON breaks off in the middle, as a partly written file would.
    test::WriteWholeFile(FFile, "{\"keys\": {\"Software\": ");
    EXPECT_FALSE(FRegistry.ReadValue("Software", "v"));
    EXPECT_FALSE(FRegistry.KeyExists("Software"));
    EXPECT_EQ(test::ReadWholeFile(FFile), "{\"keys\": {\"Software\": ");  // reading never touches it

    ASSERT_TRUE(FRegistry.WriteValue("Software", TRegValue::Text("v", "new")));
    EXPECT_EQ(FRegistry.ReadValue("Software", "v")->Data, "new");
    fs::path aside;
    // The name ends in a time stamp, so the file is found by its prefix.
    for (const auto& entry : fs::directory_iterator(FFile.parent_path()))
        if (entry.path().filename().string().starts_with("HKEY_CURRENT_USER.json.damaged-"))
            aside = entry.path();
    ASSERT_FALSE(aside.empty());
    // The damaged bytes are kept unchanged and can still be examined.
    EXPECT_EQ(test::ReadWholeFile(aside), "{\"keys\": {\"Software\": ");
}

TEST_F(RegistryFileTest, AWriterThatDiesBeforeReplacingLeavesTheOldFileIntact) {
    ASSERT_TRUE(FRegistry.WriteValue("Software\\Kalvora", TRegValue::Text("Version", "old")));
    const std::string before = test::ReadWholeFile(FFile);

    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        TRegistryFile writer(FFile, true);
        // The hook runs once the temporary file is complete and before the rename. Exit code 42
        // proves that this point was reached; a write that ran through would end with 0.
        writer.OnBeforeReplace = [] { ::_exit(42); };
        // The long text makes the new content clearly different from the old one.
        writer.WriteValue("Software\\Kalvora", TRegValue::Text("Version", std::string(100000, 'n')));
        ::_exit(0);
    }
    ASSERT_EQ(WaitForChild(child), 42);

    EXPECT_EQ(test::ReadWholeFile(FFile), before);
    EXPECT_EQ(FRegistry.ReadValue("Software\\Kalvora", "Version")->Data, "old");
    // _exit skips the clean-up in Save, so the temporary file is still there.
    EXPECT_EQ(CountFilesStartingWith(FFile.parent_path(), "HKEY_CURRENT_USER.json.tmp-"), 1);

    // The dead writer's lock is gone with it, and the next change clears away its temporary file.
    ASSERT_TRUE(FRegistry.WriteValue("Software\\Kalvora", TRegValue::Text("Version", "newer")));
    EXPECT_EQ(FRegistry.ReadValue("Software\\Kalvora", "Version")->Data, "newer");
    EXPECT_EQ(CountFilesStartingWith(FFile.parent_path(), "HKEY_CURRENT_USER.json.tmp-"), 0);
}

TEST_F(RegistryFileTest, AWriterKilledAtAnyMomentLeavesAWholeFile) {
    // The child reports over this pipe, so the parent kills it only after real progress and
    // without relying on timing.
    int progress[2];
    ASSERT_EQ(::pipe(progress), 0);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(progress[0]);
        TRegistryFile writer(FFile, true);
        // The large value makes each save longer, so the kill is more likely to hit one in
        // progress.
        const std::string padding(200000, 'p');
        for (int i = 0;; ++i) {
            if (!writer.WriteValue("K", TRegValue::Text("Counter", std::to_string(i))) ||
                !writer.WriteValue("K", TRegValue::Text("Padding", padding + std::to_string(i))))
                ::_exit(1);
            // One byte stands for a finished round, in which both values were stored.
            if (::write(progress[1], "x", 1) != 1) ::_exit(2);
        }
    }
    ::close(progress[1]);
    char buffer[1];
    for (int done = 0; done < 25;) {
        // The parent has closed its own writing end, so a child that ends early makes read return
        // 0 here instead of blocking forever.
        ASSERT_EQ(::read(progress[0], buffer, 1), 1) << "the writer stopped early";
        ++done;
    }
    ::kill(child, SIGKILL);
    // SIGKILL is 9, so the expected result is 137; any other value means that the child ended by
    // itself.
    EXPECT_EQ(WaitForChild(child), 128 + SIGKILL);
    ::close(progress[0]);

    // Parses the file directly because the registry's own read methods would hide damage by
    // returning an empty tree.
    EXPECT_NO_THROW(RegistryTreeFromJson(test::ReadWholeFile(FFile)));
    auto counter = FRegistry.ReadValue("K", "Counter");
    ASSERT_TRUE(counter);
    // 25 bytes mean that rounds 0 to 24 were finished, so the counter is at least 24. It may be
    // higher, as the child kept writing until the kill.
    EXPECT_GE(std::stoi(counter->Data), 24);
    // Succeeds only if the dead writer's lock is gone; the counter must survive this change as
    // well.
    ASSERT_TRUE(FRegistry.WriteValue("K", TRegValue::Text("After", "yes")));
    EXPECT_EQ(FRegistry.ReadValue("K", "Counter")->Data, counter->Data);
}

TEST_F(RegistryFileTest, ProcessesWritingAtOnceLoseNothing) {
    constexpr int kWriters = 4;
    constexpr int kValuesEach = 25;
    std::vector<pid_t> children;
    // All children are started before the first wait, so that their writes overlap.
    for (int w = 0; w < kWriters; ++w) {
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            TRegistryFile writer(FFile, true);
            for (int i = 0; i < kValuesEach; ++i) {
                // Names such as "w2-7" are unique across the writers, so no write replaces another
                // one's value.
                std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
                if (!writer.WriteValue("Software\\Shared", TRegValue::Text(name, name))) ::_exit(1);
            }
            ::_exit(0);
        }
        children.push_back(child);
    }
    for (pid_t child : children) EXPECT_EQ(WaitForChild(child), 0);

    auto values = FRegistry.ReadValues("Software\\Shared");
    ASSERT_TRUE(values);
    // 4 writers with 25 values each give 100. A change based on outdated content would drop values
    // and make the count smaller.
    ASSERT_EQ(values->size(), static_cast<std::size_t>(kWriters * kValuesEach));
    for (int w = 0; w < kWriters; ++w) {
        int expected = 0;  // each writer's values appear in the order it wrote them
        for (const auto& value : *values) {
            // Values of other writers in between are skipped: after w0-0, w1-0, w0-1 the counter
            // for writer 0 is 2. A value out of order would stop it below 25.
            if (value.Name == "w" + std::to_string(w) + "-" + std::to_string(expected)) ++expected;
        }
        EXPECT_EQ(expected, kValuesEach) << "writer " << w;
    }
}

TEST(RegistryRoots, TheUserRootLivesInTheConfigFolderAndTheMachineRootIsReadOnly) {
    test::TTempDir dir;
    // Points the user's configuration folder at the temporary one, so the test does not touch the
    // real settings.
    test::TScopedEnvironment environment({{"XDG_CONFIG_HOME", dir.Path().string()}});
    TRegistryFile user = RegistryFileOf(HKEY_CURRENT_USER);
    TRegistryFile machine = RegistryFileOf(HKEY_LOCAL_MACHINE);

    EXPECT_EQ(user.FileName(), dir / "kalvora/registry/HKEY_CURRENT_USER.json");
    EXPECT_TRUE(user.Writable());
    EXPECT_FALSE(machine.Writable());
    // The machine roots are only asked whether they are writable; nothing under /etc is changed.
    EXPECT_FALSE(RegistryFileOf(HKEY_CLASSES_ROOT).Writable());
    ASSERT_TRUE(user.WriteValue("Software", TRegValue::Text("v", "x")));
    // The write created the folder, so only its owner may have access. The mask leaves just the
    // read, write and execute bits to compare.
    EXPECT_EQ(fs::status(user.FileName().parent_path()).permissions() & fs::perms::all, fs::perms::owner_all);
}

}  // namespace
}  // namespace kv::platform
