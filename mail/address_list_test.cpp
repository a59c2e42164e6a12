// Tests of the reading of address lists as users write them.
#include "mail/address_list.h"

#include <gtest/gtest.h>

namespace kv::mail {
namespace {

std::string Shown(const std::vector<TMailAddress>& addresses) {
    std::string text;
    for (const TMailAddress& address : addresses)
        text +=
            (text.empty() ? "" : " | ") + (address.Name.empty() ? "" : address.Name + " ") + address.Address;
    return text;
}

// Each case: the text as written, every address read from it (display name first), and the parts
// that are no single address. A text with such parts is refused by the sender, so the addresses
// read beside them never leave without them.
TEST(AddressList, EveryAddressIsReadOrItsPartNamed) {
    struct TCase {
        const char* text;
        std::string addresses;
        std::vector<std::string> unread;
    } const cases[] = {
        {"c@kunde.test; d@kunde.test", "c@kunde.test | d@kunde.test", {}},
        {"c@kunde.test; d@kunde.test, e@kunde.test", "c@kunde.test | d@kunde.test | e@kunde.test", {}},
        {" Anna Berg <anna@kunde.test>, bernd@kunde.test ",
         "Anna Berg anna@kunde.test | bernd@kunde.test",
         {}},
        {"\"Müller; Hans\" <hans@kunde.test>; eva@kunde.test",
         "Müller; Hans hans@kunde.test | eva@kunde.test",
         {}},
        {"Müller, Hans <hans@kunde.test>; eva@kunde.test",
         "Müller, Hans hans@kunde.test | eva@kunde.test",
         {}},
        {"\"Büro \\\"Nord\\\"; Lager\" <nord@kunde.test>", "Büro \"Nord\"; Lager nord@kunde.test", {}},
        {"anna@kunde.test (Büro; Zentrale), bernd@kunde.test",
         "Büro; Zentrale anna@kunde.test | bernd@kunde.test",
         {}},
        {"anna@kunde.test (Büro; Zentrale)", "Büro; Zentrale anna@kunde.test", {}},
        {"<anna@kunde.test>;", "anna@kunde.test", {}},
        {" ;, anna@bücher.test ,; ", "anna@bücher.test", {}},
        {"=?utf-8?q?B=C3=A4r?= <baer@kunde.test>", "Bär baer@kunde.test", {}},
        {"", "", {}},
        {"Team: a@kunde.test, b@kunde.test; c@kunde.test",
         "c@kunde.test",
         {"Team: a@kunde.test, b@kunde.test;"}},
        {"c@kunde.test, Team: a@kunde.test, b@kunde.test",
         "c@kunde.test",
         {"Team: a@kunde.test, b@kunde.test"}},
        {"c@kunde.test d@kunde.test; e@kunde.test", "e@kunde.test", {"c@kunde.test d@kunde.test"}},
        {"c@kunde.test, Buchhaltung, d@kunde.test", "c@kunde.test | d@kunde.test", {"Buchhaltung"}},
        {"Anna <a@kunde.test> b@kunde.test", "", {"Anna <a@kunde.test> b@kunde.test"}},
        {"a@kunde.test <b@kunde.test>", "", {"a@kunde.test <b@kunde.test>"}},
        {"c@d@kunde.test; e@", "", {"c@d@kunde.test", "e@"}},
        {"Anna Bär anna@kunde.test", "", {"Anna Bär anna@kunde.test"}},
        {"Anna <a@kunde.test, b@kunde.test", "", {"Anna <a@kunde.test, b@kunde.test"}},
        // A quote that is never closed hides neither the separators nor the comments after it.
        {"\"offen <a@kunde.test>, b@kunde.test", "b@kunde.test", {"\"offen <a@kunde.test>"}},
        {"anna@kunde.test\", bernd@kunde.test; carl@kunde.test",
         "bernd@kunde.test | carl@kunde.test",
         {"anna@kunde.test\""}},
        {"a@b\"x, c@kunde.test (d@kunde.test)", "", {"a@b\"x", "c@kunde.test (d@kunde.test)"}},
        {"anna\"@kunde.test", "", {"anna\"@kunde.test"}},
        {"\"Büro \\\"Nord <nord@kunde.test>; eva@kunde.test",
         "eva@kunde.test",
         {"\"Büro \\\"Nord <nord@kunde.test>"}},
        {"Müller\", Hans <hans@kunde.test>", "", {"Müller\", Hans <hans@kunde.test>"}},
        {"\"Berg, Anna\" <anna@kunde.test>, \"bernd@kunde.test",
         "Berg, Anna anna@kunde.test",
         {"\"bernd@kunde.test"}},
        {"\"a\\\\\" <a@kunde.test>, b@kunde.test", "a\\ a@kunde.test | b@kunde.test", {}},
        {"c@kunde.test (d@kunde.test); e@kunde.test", "e@kunde.test", {"c@kunde.test (d@kunde.test)"}},
        {"Anna (a@kunde.test) <b@kunde.test>", "", {"Anna (a@kunde.test) <b@kunde.test>"}},
        {"Müller (alt: h@kunde.test), Hans <hans@kunde.test>",
         "",
         {"Müller (alt: h@kunde.test), Hans <hans@kunde.test>"}},
        // A quote closed only inside what looks like a comment after it: the addresses between are
        // quoted text, which no mail reaches, so the whole is named.
        {"anna@kunde.test\", bernd@kunde.test (Büro \"Nord)",
         "",
         {"anna@kunde.test\", bernd@kunde.test (Büro \"Nord)"}},
        {"anna@kunde.test\", bernd@kunde.test, carl@kunde.test (Werk \"Nord)",
         "",
         {"anna@kunde.test\", bernd@kunde.test, carl@kunde.test (Werk \"Nord)"}},
        {"Anna <anna@kunde.test>\", Bernd <bernd@kunde.test> (Lager \")",
         "",
         {"Anna <anna@kunde.test>\", Bernd <bernd@kunde.test> (Lager \")"}},
        {"eva@kunde.test; anna@kunde.test\", bernd@kunde.test (Büro \"Nord)",
         "eva@kunde.test",
         {"anna@kunde.test\", bernd@kunde.test (Büro \"Nord)"}},
        // An "@" in a quoted display name before the address and in a quoted local part is no address.
        {"\"anna@kunde.test\" <anna@kunde.test>", "anna@kunde.test anna@kunde.test", {}},
        {"\"c(d@e)\"@kunde.test", "\"c(d@e)\"@kunde.test", {}},
        {"Lager <\"c(d@e)\"@kunde.test>, eva@kunde.test", "Lager \"c(d@e)\"@kunde.test | eva@kunde.test", {}},
        // A comment inside a comment, and a quote escaped in it, close where they are written.
        {"anna@kunde.test (Büro (\\\"Nord\\\") Zentrale), bernd@kunde.test",
         "Büro (\"Nord\") Zentrale anna@kunde.test | bernd@kunde.test",
         {}},
        // Text the mail library would drop from the address as written.
        {"anna@kunde.test), bernd@kunde.test", "bernd@kunde.test", {"anna@kunde.test)"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.text);
        const TAddressList list = ReadAddressList(c.text);
        EXPECT_EQ(Shown(list.Addresses), c.addresses);
        EXPECT_EQ(list.Unread, c.unread);
    }
}

}  // namespace
}  // namespace kv::mail
