// Tests of addresses split into their parts and put together again, with their percent-encodings.
#include "oauth_net/net/uri_support.h"

#include <gtest/gtest.h>

namespace kv::net {
namespace {

struct TSplitCase {
    const char* Address;
    const char* Protocol;
    const char* Username;
    const char* Password;
    const char* Host;
    const char* Port;
    const char* Path;
    const char* Document;
    const char* Params;
    const char* Bookmark;
};

TEST(TMyURI, SplitsAddressesIntoTheirParts) {
    const TSplitCase cases[] = {
        {"https://anna:geheim@example.test:8443/dir/doc.html?a=1#top", "https", "anna", "geheim", "example.test",
         "8443", "/dir/", "doc.html", "?a=1", "top"},
        {"http://host", "http", "", "", "host", "", "/", "", "", ""},
        {"http://host/a/b/", "http", "", "", "host", "", "/a/b/", "", "", ""},
        // a user without password keeps the user; a password without user is dropped
        {"ftp://anna@host/x", "ftp", "anna", "", "host", "", "/", "x", "", ""},
        {"ftp://:geheim@host/x", "ftp", "", "", "host", "", "/", "x", "", ""},
        // without "?" the query starts at the first "=", and a "/" after it belongs to the query
        {"http://host/dir/page=1/2", "http", "", "", "host", "", "/dir/", "page", "=1/2", ""},
        // the bookmark is taken from the query when the document has none
        {"http://host/doc?x=1#frag", "http", "", "", "host", "", "/", "doc", "?x=1", "frag"},
        // backslashes count as slashes
        {"http://host\\dir\\doc.txt", "http", "", "", "host", "", "/dir/", "doc.txt", "", ""},
        // no "://": no protocol, no host, and the path has no leading "/"
        {"dir/sub/doc.html?q=ä", "", "", "", "", "", "dir/sub/", "doc.html", "?q=ä", ""},
    };
    for (const TSplitCase& c : cases) {
        SCOPED_TRACE(c.Address);
        TMyURI uri{c.Address};
        EXPECT_EQ(uri.Protocol, c.Protocol);
        EXPECT_EQ(uri.Username, c.Username);
        EXPECT_EQ(uri.Password, c.Password);
        EXPECT_EQ(uri.Host, c.Host);
        EXPECT_EQ(uri.Port, c.Port);
        EXPECT_EQ(uri.Path, c.Path);
        EXPECT_EQ(uri.Document, c.Document);
        EXPECT_EQ(uri.Params, c.Params);
        EXPECT_EQ(uri.Bookmark, c.Bookmark);
    }
}

TEST(TMyURI, RebuildsWithAndWithoutUserAndBookmark) {
    TMyURI uri{"https://anna:geheim@example.test:8443/dir/doc.html?a=1#top"};
    EXPECT_EQ(uri.URI(), "https://example.test:8443/dir/doc.html?a=1");
    EXPECT_EQ(uri.GetFullURI(TMyURIOptionalFields::ofAuthInfo | TMyURIOptionalFields::ofBookmark),
              "https://anna:geheim@example.test:8443/dir/doc.html?a=1#top");
    uri.Password.clear();
    EXPECT_EQ(uri.GetFullURI(static_cast<TMyURIOptionalFieldsSet>(TMyURIOptionalFields::ofAuthInfo)),
              "https://anna@example.test:8443/dir/doc.html?a=1");
}

TEST(TMyURI, BuildingWithoutProtocolOrHostRaises) {
    TMyURI relative{"dir/doc.html"};
    try {
        relative.URI();
        FAIL() << "no exception";
    } catch (const EMyURIException& e) {
        EXPECT_STREQ(e.what(), "Protocol field is empty");
    }
    TMyURI noHost{"http:///doc"};
    try {
        noHost.URI();
        FAIL() << "no exception";
    } catch (const EMyURIException& e) {
        EXPECT_STREQ(e.what(), "Host field is empty");
    }
    EXPECT_THROW(TMyURI::URLEncode("doc.html"), EMyURIException);
}

TEST(TMyURI, EncodesAndDecodes) {
    const std::pair<const char*, const char*> decoded[] = {
        {"a+b%41%zz", "a bA"},
        {"%00x", "x"},        // code 0 is dropped
        {"100%", "100"},      // a cut-off escape is dropped too
        {"%C3%A4", "ä"},      // bytes that form UTF-8 are one character
        {"%E4", "ä"},         // a lone byte is read in the ANSI code page
    };
    for (const auto& [source, expected] : decoded) EXPECT_EQ(TMyURI::URLDecode(source), expected) << source;

    EXPECT_EQ(TMyURI::ParamsEncode("a b&c"), "a+b%26c");
    EXPECT_EQ(TMyURI::ParamsEncode("?x=ä€"), "%3Fx%3D%E4%20AC");
    EXPECT_EQ(TMyURI::PathEncode("a b#%*+<>/ä€\t"), "a%20b%23%25%2A%2B%3C%3E/ä%20AC%09");
    EXPECT_EQ(TMyURI::URLEncode("http://anna:pw@host/my dir/a+b.html?q=x y#frag"),
              "http://host/my%20dir/a%2Bb.html%3Fq%3Dx+y");
}

}  // namespace
}  // namespace kv::net
