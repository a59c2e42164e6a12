// Tests of the reading of address lists as users write them.
#include "mail/address_list.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "mail/address_list_test_lists.h"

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
        // A part with an "@" anywhere is never the name of the named address after its comma: the
        // address in it would vanish into that name.
        {"Müller (alt: h@kunde.test), Hans <hans@kunde.test>", "Hans hans@kunde.test", {"Müller (alt: h@kunde.test)"}},
        {"\"jan@kunde.test\", Hans <kai@kunde.test>", "Hans kai@kunde.test", {"\"jan@kunde.test\""}},
        {"\"Müller, Hans\" <hans@kunde.test>, \"eva@kunde.test\", \"Meier, Eva\" <eva2@kunde.test>",
         "Müller, Hans hans@kunde.test | Meier, Eva eva2@kunde.test",
         {"\"eva@kunde.test\""}},
        {"\"anna@kunde.test, bernd@kunde.test (Büro \"Nord), Carl <carl@kunde.test>",
         "Carl carl@kunde.test",
         {"\"anna@kunde.test, bernd@kunde.test (Büro \"Nord)"}},
        {"\"anna@kunde.test, bernd@kunde.test\", Carl <carl@kunde.test>",
         "Carl carl@kunde.test",
         {"\"anna@kunde.test, bernd@kunde.test\""}},
        // An address in quotes is a local part without its domain, which no server delivers.
        {"\"anna@kunde.test\",\"bernd@kunde.test\"", "", {"\"anna@kunde.test\"", "\"bernd@kunde.test\""}},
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

// The whole check of "Kopie an (CC)" that the settings apply before they store the list and a send
// applies before it connects: the parts that are no single address, else an address that no
// envelope can carry, each named in the field's sentence.
TEST(AddressList, ACopyListIsRefusedWithTheFieldsSentence) {
    const std::string field = "Im Feld „Kopie an (CC)“ unter „Meine Firma“ › „E-Mail-Versand“ ";
    const std::string parts =
        "; wer darin steht, erhielte keine Kopie. Schreiben Sie jede Adresse für sich, getrennt durch Komma oder "
        "Semikolon.";
    const struct {
        std::string Copies, Refusal;
    } cases[] = {
        {"\"anna@kunde.test\", bernd@kunde.test", field + "ist „\"anna@kunde.test\"“ keine einzelne E-Mail-Adresse" + parts},
        {"\"anna@kunde.test\",\"bernd@kunde.test\"",
         field + "sind „\"anna@kunde.test\"“ und „\"bernd@kunde.test\"“ keine einzelnen E-Mail-Adressen" + parts},
        {"\"jan@kunde.test\", Hans <kai@kunde.test>",
         field + "ist „\"jan@kunde.test\"“ keine einzelne E-Mail-Adresse" + parts},
        {"anna@kunde.test, \"anna maria\"@kunde.test",
         field + "ist die E-Mail-Adresse „\"anna maria\"@kunde.test“ ungültig: Sie ist leer oder enthält <, >, "
                 "Leerzeichen oder Steuerzeichen."},
        {"Lager <\"eva;nord\"@bücher.test>",
         field + "ist die E-Mail-Adresse „\"eva;nord\"@bücher.test“ ungültig: Sie enthält ein Komma oder Semikolon; "
                 "hier ist nur eine einzige Adresse möglich."},
        {"\"c(d@e)\"@kunde.test; Müller, Hans <hans@bücher.test>", ""},
        {"  ", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Copies);
        EXPECT_EQ(CopyListRefusal(c.Copies), c.Refusal);
    }
}

// Lists made at random from the pieces users write (quotes, comments, escapes, "," and ";", angle
// brackets, names holding an "@", quoted local parts), each decided by the tests' own reader: the
// program refuses exactly those it refuses and reads exactly the addresses it names, in order.
TEST(AddressList, GeneratedListsAreReadAsTheRuleSays) {
    std::mt19937 random(7519);
    int refused = 0, severalAddresses = 0;
    std::vector<std::string> wrong;
    for (int i = 0; i < 20000; ++i) {
        const std::string text = test_lists::RandomCopyList(random);
        const test_lists::TExpected expected = test_lists::ExpectedCopies(text);
        const std::string refusal = CopyListRefusal(text);
        std::vector<std::string> read;
        for (const TMailAddress& address : ReadAddressList(text).Addresses) read.push_back(address.Address);
        refused += expected.Refused;
        severalAddresses += expected.Addresses.size() > 1;
        const bool agrees = expected.Refused ? refusal.rfind("Im Feld „Kopie an (CC)“ ", 0) == 0
                                             : refusal.empty() && read == expected.Addresses;
        if (!agrees) wrong.push_back(text + (expected.Refused ? "  (to be refused)" : "  (to be read)"));
    }
    EXPECT_EQ(wrong.size(), 0u) << ::testing::PrintToString(
        std::vector<std::string>(wrong.begin(), wrong.begin() + std::min<std::size_t>(wrong.size(), 20)));
    // Both outcomes are well represented, so that a reader refusing everything fails.
    EXPECT_GT(refused, 5000);
    EXPECT_GT(severalAddresses, 3000);
}

}  // namespace
}  // namespace kv::mail
