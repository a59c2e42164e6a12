// Tests of mail header values with RFC 2047 encoded words decoded to UTF-8.
#include "mail/header_decoding.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tests/support/python_peer.h"

namespace kv::mail {
namespace {

// The headers travel to Python as one JSON argument and come back as one JSON list, so tabs and
// non-ASCII text survive the trip between the processes. White space between two adjacent encoded
// words is dropped: the space in "Müller GmbH" comes from the underscore in the second word.
TEST(DecodeMailHeaderText, AgreesWithPythonsEmailHeader) {
    const std::vector<std::string> headers = {
        "=?utf-8?Q?Rechnung_RE-9_f=C3=BCr_Sie?=",
        "=?UTF-8?B?R3V0c2NocmlmdCDDnGJlcnNpY2h0?=",
        "=?utf-8?q?M=C3=BCller?= =?utf-8?q?_GmbH?=",
        "=?utf-8?q?M=C3=BCller?=\t =?utf-8?b?IEdtYkg=?=",
        "Hallo =?iso-8859-1?q?J=F6rg?= und Anna",
        "=?iso-8859-15?B?pA==?= 100",
        "Nur einfacher Text",
    };
    const std::string reference = test::RunPython(
        "import json, sys\n"
        "from email.header import decode_header, make_header\n"
        "print(json.dumps([str(make_header(decode_header(h))) for h in json.loads(sys.argv[1])]))",
        {nlohmann::json(headers).dump()});
    const auto expected = nlohmann::json::parse(reference).get<std::vector<std::string>>();
    // The loop indexes expected by the positions in headers, so a shorter list must stop the test
    // here.
    ASSERT_EQ(expected.size(), headers.size());
    for (std::size_t i = 0; i < headers.size(); ++i)
        EXPECT_EQ(DecodeMailHeaderText(headers[i]), expected[i]) << headers[i];
}

// An unknown charset or encoding letter leaves the word verbatim, and the space next to it then
// stays, as in "=?utf-8?8?abc?= d". Spaces between plain text and a decoded word are kept in full.
TEST(DecodeMailHeaderText, WordsItCannotDecodeStayAsTheyAre) {
    const std::pair<const char*, const char*> cases[] = {
        {"=?x-unbekannt?q?abc?=", "=?x-unbekannt?q?abc?="},
        {"=?utf-8?8?abc?= =?utf-8?q?d?=", "=?utf-8?8?abc?= d"},
        {"a  =?utf-8?q?b?=  c", "a  b  c"},
        {"=?utf-8?q?a?=", "a"},
        {"", ""},
    };
    for (const auto& [header, text] : cases) EXPECT_EQ(DecodeMailHeaderText(header), text) << header;
}

}  // namespace
}  // namespace kv::mail
