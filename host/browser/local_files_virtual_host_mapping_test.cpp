// Tests of virtual https hosts for the local folders that pages shown from an HTML text refer to.
#include "host/browser/local_files_virtual_host_mapping.h"

#include <gtest/gtest.h>

namespace kv::host {
namespace {

// Checks the naming of hosts, the mapping of folders and the rewriting of addresses without a
// browser. The mapping objects get a null browser, so AddLocalFolderIfNotExists only fills its
// list and registers nothing. The first and last tests run tables of inputs through static
// methods. The two between them each build up one mapping object step by step, so the order in
// which folders are added decides the expected host numbers.
TEST(LocalFilesVirtualHosts, AppNameFollowsTheTitle) {
    struct TCase {
        const char* Title;
        const char* AppName;
    } cases[] = {{"Kalvora", "kalvora-host"}, {"Mein Büro 2", "meinbro2-host"}, {"", "localserver"},
                 {"   ", "localserver"}, {"ÄÖÜ", "-host"}};
    for (const auto& c : cases) EXPECT_EQ(TLocalFilesVirtualHostNameToFolderMapping::AppNameOf(c.Title), c.AppName) << c.Title;
}

TEST(LocalFilesVirtualHosts, FoldersGetNumberedHostsThatAreNeverReused) {
    TLocalFilesVirtualHostNameToFolderMapping mapping(nullptr);
    EXPECT_EQ(mapping.AddLocalFolderIfNotExists("/home/anna/Bilder", true), "0.kalvora-host.local/");
    EXPECT_EQ(mapping.AddLocalFolderIfNotExists("/home/anna/Logos/", true), "1.kalvora-host.local/");
    // The trailing slash makes no difference: the entry made without it is found again, and the
    // counter does not move.
    EXPECT_EQ(mapping.AddLocalFolderIfNotExists("/home/anna/Bilder/", false), "0.kalvora-host.local/");
    EXPECT_TRUE(mapping.CheckIsFolderMapped("/home/anna/Logos"));
    EXPECT_FALSE(mapping.CheckIsFolderMapped(""));
    EXPECT_EQ(mapping.AddLocalFolderIfNotExists("", true), "");
    // The file's folder is already mapped as number 1, so no new host is made.
    EXPECT_EQ(mapping.LocalFileNameToVirtualHost("/home/anna/Logos/logo.png"), "https://1.kalvora-host.local/logo.png");
    EXPECT_EQ(mapping.VIRTUAL_HOST_ROOT(), "https://kalvora-host.local");
}

TEST(LocalFilesVirtualHosts, FileAddressesAreRewrittenBothWays) {
    TLocalFilesVirtualHostNameToFolderMapping mapping(nullptr);
    // The four addresses stand behind a double quote, "url(", "url( " and a single quote, so each
    // of these prefixes is replaced once.
    std::string html = "<img src=\"file:///home/anna/Bilder/Logo%20neu.png\">"
                       "<div style=\"background: url(file:///home/anna/Bilder/a.png)\"></div>"
                       "<div style=\"background: url( file:///home/anna/Bilder/b.png)\"></div>"
                       "<a href='file:///home/anna/Briefe/x.pdf'>x</a>";
    EXPECT_EQ(TLocalFilesVirtualHostNameToFolderMapping::CollectFileReferences(html),
              (std::set<std::string>{"/home/anna/Bilder/Logo neu.png", "/home/anna/Bilder/a.png",
                                     "/home/anna/Bilder/b.png", "/home/anna/Briefe/x.pdf"}));
    std::string mapped = html;
    mapping.MapFileURLsToVirtualHost(mapped);
    // "/home/anna/Bilder" sorts before "/home/anna/Briefe" and gets number 0; its three files
    // share that host.
    EXPECT_EQ(mapped, "<img src=\"https://0.kalvora-host.local/Logo%20neu.png\">"
                      "<div style=\"background: url(https://0.kalvora-host.local/a.png)\"></div>"
                      "<div style=\"background: url( https://0.kalvora-host.local/b.png)\"></div>"
                      "<a href='https://1.kalvora-host.local/x.pdf'>x</a>");
    EXPECT_EQ(mapping.ChangeVirtualHostToLocalFileNames(mapped),
              "<img src=\"/home/anna/Bilder/Logo%20neu.png\">"
              "<div style=\"background: url(/home/anna/Bilder/a.png)\"></div>"
              "<div style=\"background: url( /home/anna/Bilder/b.png)\"></div>"
              "<a href='/home/anna/Briefe/x.pdf'>x</a>");
}

TEST(LocalFilesVirtualHosts, CollectingHandlesUnquotedAndTrailingAddresses) {
    // The first row has no quote at all, so its address ends at the blank before "alt"; the rows
    // with "%25", "&amp;" and "&#252;" expect decoded paths.
    struct TCase {
        const char* Text;
        std::set<std::string> Files;
    } cases[] = {
        {"<img src=file:///tmp/a.png alt=x>", {"/tmp/a.png"}},
        {"see file:///tmp/b.png", {"/tmp/b.png"}},
        {"file:///tmp/c.png and file:///tmp/d.png", {"/tmp/c.png"}},  // a leading address ends the search
        {"<img src=\"FILE:///tmp/M%25rz&amp;April.png\">", {"/tmp/M%rz&April.png"}},
        {"<img src=\"file:///tmp/&#252;.png\">", {"/tmp/ü.png"}},
        {"no files here", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TLocalFilesVirtualHostNameToFolderMapping::CollectFileReferences(c.Text), c.Files) << c.Text;
}

}  // namespace
}  // namespace kv::host
