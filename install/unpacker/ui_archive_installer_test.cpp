// Tests of the UI archive installer: unpacks "kv.piz" into "kv_web" beside it.
#include <dlfcn.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "install/unpacker/progress_lines.h"
#include "install/unpacker/zip_extract.h"
#include "tests/support/temp_dir.h"

namespace kv::install {
namespace {

namespace fs = std::filesystem;
using kv::test::ReadWholeFile;
using kv::test::TTempDir;
using kv::test::WriteWholeFile;

// The value exceeds the signed range, so the cast gives the negative number -2147467259 with the
// same bits, which is what the entry points return.
constexpr std::int32_t E_FAIL_ = static_cast<std::int32_t>(0x80004005u);

// Writes a zip archive with python3's zipfile: entries as name=text pairs.
void MakeArchive(const fs::path& archive, const std::vector<std::pair<std::string, std::string>>& entries) {
    // Script and contents lie in a folder of their own, because the tests compare the exact
    // entries of the folder that holds the archive.
    TTempDir work;
    const fs::path script = work / "make.py";
    std::string code = "import zipfile\nwith zipfile.ZipFile(r'''" + archive.string() +
                       "''', 'w', zipfile.ZIP_DEFLATED) as z:\n";
    for (const auto& [name, text] : entries) {
        // The length of the script so far names the content file: it grows with each entry, so no
        // name repeats, and entry names with slashes or ".." never become paths on disk here.
        const fs::path content = work / std::to_string(code.size());
        WriteWholeFile(content, text);
        code += "    z.write(r'''" + content.string() + "''', arcname=r'''" + name + "''')\n";
    }
    WriteWholeFile(script, code);
    // A fatal assertion leaves only this helper, not the calling test, which goes on with whatever
    // archive is there.
    ASSERT_EQ(std::system(("/usr/bin/python3 " + script.string()).c_str()), 0);
}

// Writes a zip archive with python3: body is Python code that fills the open zipfile.ZipFile z.
void MakeArchiveByScript(const fs::path& archive, const std::string& body) {
    TTempDir work;
    WriteWholeFile(work / "make.py", "import zipfile, struct\nwith zipfile.ZipFile(r'''" + archive.string() +
                                         "''', 'w', zipfile.ZIP_DEFLATED) as z:\n" + body);
    ASSERT_EQ(std::system(("/usr/bin/python3 " + (work / "make.py").string()).c_str()), 0);
}

// The installer library copied into a folder of the test's own, loaded by its full path as the
// program loads it.
class TInstallerLibrary {
public:
    explicit TInstallerLibrary(const fs::path& folder) {
        // The library looks for kv.piz and kv_web beside its own file, so the copy makes it work
        // in the test's folder instead of the build folder.
        fs::copy_file(KV_INSTALL_LIBRARY, folder / "kv_install.so");
        FHandle = dlopen((folder / "kv_install.so").c_str(), RTLD_NOW | RTLD_LOCAL);
        // A throw here leaves the object unconstructed, so the destructor does not run and dlclose
        // never gets the null handle.
        if (FHandle == nullptr) throw std::runtime_error(dlerror());
        Register = reinterpret_cast<std::int32_t (*)()>(dlsym(FHandle, "DllRegisterServer"));
        Unregister = reinterpret_cast<std::int32_t (*)()>(dlsym(FHandle, "DllUnregisterServer"));
        Install = reinterpret_cast<std::int32_t (*)(std::int32_t, const char16_t*)>(dlsym(FHandle, "DllInstall"));
    }
    ~TInstallerLibrary() { dlclose(FHandle); }
    std::int32_t (*Register)() = nullptr;
    std::int32_t (*Unregister)() = nullptr;
    std::int32_t (*Install)(std::int32_t, const char16_t*) = nullptr;

private:
    void* FHandle = nullptr;
};

std::vector<std::string> FolderEntries(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    // Directory iteration has no defined order; sorting lets the tests compare with fixed lists.
    std::sort(names.begin(), names.end());
    return names;
}

class UIArchiveInstaller : public ::testing::Test {
protected:
    UIArchiveInstaller() : FLibrary(FDir.Path()) {}
    fs::path Web() const { return FDir / "kv_web"; }
    // Must stay declared before FLibrary: the folder has to exist when the library is copied into
    // it, and members are destroyed in reverse, so the library is unloaded first.
    TTempDir FDir;
    TInstallerLibrary FLibrary;
};

TEST_F(UIArchiveInstaller, UnpacksBesideItselfAndReplacesWhatWasThere) {
    // Larger than the 64 KiB read buffer, so the entry is written in several rounds and the
    // comparison below would show a lost or doubled piece.
    const std::string big(300000, 'x');
    MakeArchive(FDir / "kv.piz", {{"dashboard.html", "<p>Übersicht</p>"}, {"js/app.js", big}, {"texts/a.txt", "a"}});
    fs::create_directories(Web());
    // A file the archive does not hold: it would survive if the new files were merely copied over
    // the old folder.
    WriteWholeFile(Web() / "stale.html", "alt");

    ASSERT_EQ(FLibrary.Register(), 0);
    EXPECT_EQ(ReadWholeFile(Web() / "dashboard.html"), "<p>Übersicht</p>");
    EXPECT_EQ(ReadWholeFile(Web() / "js/app.js"), big);
    EXPECT_FALSE(fs::exists(Web() / "stale.html"));
    // registering again gives the same folder, and no working folders stay behind
    ASSERT_EQ(FLibrary.Register(), 0);
    EXPECT_EQ(ReadWholeFile(Web() / "texts/a.txt"), "a");
    EXPECT_EQ(FolderEntries(FDir.Path()), (std::vector<std::string>{"kv.piz", "kv_install.so", "kv_web"}));
}

TEST_F(UIArchiveInstaller, AFailedUnpackLeavesTheInstalledFolderIntact) {
    fs::create_directories(Web());
    WriteWholeFile(Web() / "dashboard.html", "installiert");
    const auto before = FolderEntries(FDir.Path());

    // missing archive
    EXPECT_EQ(FLibrary.Register(), E_FAIL_);
    // damaged archive: the first half of a real one
    MakeArchive(FDir / "good.zip", {{"a.html", std::string(50000, 'a')}, {"b.html", std::string(50000, 'b')}});
    const std::string good = ReadWholeFile(FDir / "good.zip");
    // A ZIP archive is located through the record at its end, which the first half lacks, so this
    // fails on opening, before any entry is looked at.
    WriteWholeFile(FDir / "kv.piz", good.substr(0, good.size() / 2));
    EXPECT_EQ(FLibrary.Register(), E_FAIL_);
    // an entry that would land beside the folder
    MakeArchive(FDir / "kv.piz", {{"ok.html", "ok"}, {"../evil.txt", "böse"}});
    // Goes through Install to show that a failed registration does not fall through to removing
    // the folder.
    EXPECT_EQ(FLibrary.Install(1, nullptr), E_FAIL_);

    EXPECT_FALSE(fs::exists(FDir / "evil.txt"));
    EXPECT_EQ(ReadWholeFile(Web() / "dashboard.html"), "installiert");
    EXPECT_EQ(FolderEntries(Web()), std::vector<std::string>{"dashboard.html"});
    // Working folders are named kv_web.new-XXXXXX and kv_web.old-XXXXXX; searching for "kv_web."
    // finds both but not kv_web itself. The folder also holds good.zip, so a fixed list is not
    // used.
    for (const std::string& name : FolderEntries(FDir.Path()))
        EXPECT_EQ(name.find("kv_web."), std::string::npos) << "left behind: " << name;
}

TEST_F(UIArchiveInstaller, TheInstalledFolderIsReadableByEveryUserWhateverTheUmask) {
    MakeArchive(FDir / "kv.piz", {{"dashboard.html", "<p>Übersicht</p>"}, {"js/app.js", "app"}});
    // With this mask new folders would get at most 0700 and files 0600, so the modes below can
    // only come from an explicit change. It is restored before the first assertion, or a failure
    // would pass the mask on to later tests.
    const mode_t previousUmask = ::umask(077);
    const std::int32_t result = FLibrary.Register();
    ::umask(previousUmask);
    ASSERT_EQ(result, 0);
    const auto mode = [](const fs::path& path) {
        struct stat status {};
        ::stat(path.c_str(), &status);
        // Drops the file type bits, so folders and files compare with plain octal modes.
        return status.st_mode & 07777;
    };
    EXPECT_EQ(mode(Web()), 0755u);
    EXPECT_EQ(mode(Web() / "js"), 0755u);
    EXPECT_EQ(mode(Web() / "dashboard.html"), 0644u);
    EXPECT_EQ(mode(Web() / "js/app.js"), 0644u);

    if (::geteuid() != 0) GTEST_SKIP() << "reading as another user needs root";
    // The user "nobody" reads a page, as every user of a system-wide install does.
    fs::permissions(FDir.Path(), fs::perms::others_exec, fs::perm_options::add);
    // Changing the user cannot be undone in the test process, so a child does it. The child leaves
    // through _exit, which skips the destructors and exit handlers it inherited from the test.
    const pid_t child = ::fork();
    if (child == 0) {
        // The group goes first: once the user is no longer root, setgid would be refused. Exit
        // code 3 tells this failure from a failed read, which gives 1.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(3);
        const int file = ::open((Web() / "js/app.js").c_str(), O_RDONLY);
        char text[3];
        ::_exit(file >= 0 && ::read(file, text, 3) == 3 ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

// Archives that would fill the disk or plant links: refused with a German message before the
// installed folder is touched.
TEST_F(UIArchiveInstaller, RefusesArchivesThatUnpackTooLargeOrHoldLinks) {
    fs::create_directories(Web());
    WriteWholeFile(Web() / "dashboard.html", "installiert");
    // Each entry alone stays below the 512 MiB limit; only the sum of 600 MiB exceeds it, so this
    // tests the running total.
    const std::string zeros300MiB =
        "    for name in ('a.bin', 'b.bin'):\n"
        "        with z.open(name, 'w', force_zip64=True) as f:\n"
        "            for _ in range(300): f.write(bytes(1024 * 1024))\n";
    // IsSymlinkEntry needs both values: system 3 for Unix, and the link type in the upper 16 bits
    // of the attributes. The entry's text, "/etc", would be the link's target.
    const std::string link =
        "    z.writestr('index.html', 'ok')\n"
        "    info = zipfile.ZipInfo('js')\n"
        "    info.create_system = 3\n"
        "    info.external_attr = 0o120777 << 16\n"
        "    z.writestr(info, '/etc')\n";
    const struct {
        const char* what;
        std::string script;
        const char* message;
    } cases[] = {
        {"two entries of 300 MiB", zeros300MiB, "zu groß"},
        {"a symbolic link", link, "symbolische Verknüpfung"},
    };
    for (const auto& archive : cases) {
        MakeArchiveByScript(FDir / "kv.piz", archive.script);
        // Guards the test's own premise: the archive is small on disk, so the refusal can only
        // rest on the unpacked size.
        ASSERT_LT(fs::file_size(FDir / "kv.piz"), 2u * 1024 * 1024) << archive.what;
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(FLibrary.Register(), E_FAIL_) << archive.what;
        EXPECT_NE(::testing::internal::GetCapturedStderr().find(archive.message), std::string::npos) << archive.what;
        EXPECT_EQ(FolderEntries(Web()), std::vector<std::string>{"dashboard.html"}) << archive.what;
        EXPECT_EQ(FolderEntries(FDir.Path()), (std::vector<std::string>{"kv.piz", "kv_install.so", "kv_web"}))
            << archive.what;
    }
}

// An entry whose header states fewer bytes than it holds: the stated size decides, and the entry
// that does not match it is refused.
TEST_F(UIArchiveInstaller, AnEntryLargerThanItsHeaderStatesIsRefused) {
    MakeArchive(FDir / "kv.piz", {{"big.bin", std::string(200000, 'z')}});
    // Both the local header and the central directory state 1000 bytes instead of 200000.
    std::string bytes = ReadWholeFile(FDir / "kv.piz");
    // 200000 is 0x00030D40 and 1000 is 0x000003E8, lowest byte first. The explicit length 4 is
    // needed because the text would otherwise end at its first zero byte.
    const std::string stated("\x40\x0d\x03\x00", 4), lie("\xe8\x03\x00\x00", 4);
    int patched = 0;
    for (std::size_t at = bytes.find(stated); at != std::string::npos; at = bytes.find(stated, at + 4), ++patched)
        bytes.replace(at, 4, lie);
    // One hit per header. Any other number means the pattern was missed or also occurred in the
    // compressed data, and the test would then prove something else.
    ASSERT_EQ(patched, 2);
    WriteWholeFile(FDir / "kv.piz", bytes);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(FLibrary.Register(), E_FAIL_);
    // The size check and the checksum check in WriteEntry both use this word, so the test does not
    // depend on which of them stops the entry.
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("beschädigt"), std::string::npos);
    EXPECT_FALSE(fs::exists(Web()));
}

TEST_F(UIArchiveInstaller, UnregisterRemovesTheFolder) {
    fs::create_directories(Web() / "js");
    WriteWholeFile(Web() / "js/app.js", "x");
    EXPECT_EQ(FLibrary.Install(0x10000, nullptr), 0);  // low 16 bits zero: unregister
    EXPECT_FALSE(fs::exists(Web()));
    EXPECT_EQ(FLibrary.Unregister(), 0);  // nothing to remove is no failure
}

TEST(SafeEntryPath, KeepsEveryEntryInsideTheTarget) {
    // An empty second text means refused. "a/../../x" already fails at its first "..", without
    // working out where the path would end.
    const std::pair<const char*, const char*> cases[] = {
        {"index.html", "index.html"}, {"js/./app.js", "js/app.js"}, {"a//b", "a/b"},
        {"../x", ""},                 {"a/../../x", ""},            {"/etc/passwd", ""},
        {"C:/x", ""},                 {"a\\..\\x", ""},             {"", ""},
    };
    for (const auto& [name, expected] : cases) EXPECT_EQ(SafeEntryPath(name).string(), expected) << name;
}

TEST(TUnzipProgressLines, CountsEveryFileAndReportsLargeOnesInTenPercentSteps) {
    TUnzipProgressLines lines;
    // Exactly the minimum size is still silent, but it takes number 1, which is why big.bin is
    // file 2 below.
    EXPECT_EQ(lines.Report("small.txt", 102400, 102400), "");  // counted, not reported
    EXPECT_EQ(lines.Report("big.bin", 200000, 0), "");
    EXPECT_EQ(lines.Report("big.bin", 200000, 20000), "Entpacke Datei 2 10%\r\n");
    EXPECT_EQ(lines.Report("big.bin", 200000, 21000), "Entpacke Datei 2 10%\r\n");  // the same step again
    // 30000 of 200000 is 15 percent, no multiple of ten.
    EXPECT_EQ(lines.Report("big.bin", 200000, 30000), "");
    EXPECT_EQ(lines.Report("big.bin", 200000, 200000), "Entpacke Datei 2 100%\r\n");
}

}  // namespace
}  // namespace kv::install
