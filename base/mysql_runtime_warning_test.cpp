// Tests of which library the MySQL client misses, read from the dynamic loader's error.
#include "base/mysql_runtime_warning.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace kv::base {
namespace {

// Checks the parsing of loader messages against a table and against a real dlopen failure, then
// the warning text for a known and an unknown library. A name is expected only when the loader
// reports a file other than the one asked for; that one may appear with its full path or as a bare
// file name.
TEST(MySQLRuntimeWarning, OnlyAMissingDependencyIsNamed) {
    const std::string library = "/usr/lib/x86_64-linux-gnu/libmariadb.so.3";
    struct {
        const char* LoadError;
        const char* Missing;
    } cases[] = {
        {"libssl.so.3: cannot open shared object file: No such file or directory", "libssl.so.3"},
        {"/usr/lib/x86_64-linux-gnu/libmariadb.so.3: cannot open shared object file: No such file or directory", ""},
        {"libmariadb.so.3: cannot open shared object file: No such file or directory", ""},
        {"/usr/lib/x86_64-linux-gnu/libmariadb.so.3: invalid ELF header", ""},
        {"/usr/lib/x86_64-linux-gnu/libmariadb.so.3: undefined symbol: SSL_new", ""},
        {"", ""},
    };
    for (auto c : cases) EXPECT_EQ(MissingDependencyInLoadError(library, c.LoadError), c.Missing) << c.LoadError;

    // The real loader's text for a library that is missing itself.
    const std::string absent = "/nonexistent/libmariadb.so.3";
    EXPECT_EQ(dlopen(absent.c_str(), RTLD_NOW), nullptr);
    // dlerror reports the latest failure and clears it, so it is called once, directly after the
    // failed dlopen; a second call would give null.
    EXPECT_EQ(MissingDependencyInLoadError(absent, dlerror()), "");
}

TEST(MySQLRuntimeWarning, TheTextNamesTheLibraryAndThePackage) {
    std::string known = MySQLClientRuntimeWarningText("libssl.so.3");
    EXPECT_NE(known.find("Die Bibliothek <B>libssl.so.3</B>"), std::string::npos);
    EXPECT_NE(known.find("sudo apt install libssl3"), std::string::npos);
    // This name serves two checks: its angle brackets must be escaped, and as it is in no package
    // table, the general install sentence must appear.
    std::string unknown = MySQLClientRuntimeWarningText("libodd<1>.so");
    EXPECT_NE(unknown.find("libodd&lt;1&gt;.so"), std::string::npos) << "names from the loader are escaped";
    EXPECT_NE(unknown.find("das Paket, das diese Bibliothek enthält"), std::string::npos);
}

}  // namespace
}  // namespace kv::base
