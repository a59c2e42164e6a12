// Tests of internationalised domain names in their ASCII form (Punycode).
#include "base/punycode.h"

#include <gtest/gtest.h>

#include "base/utf8.h"

namespace kv::base {
namespace {

// The sample strings of RFC 3492 section 7.1. The RFC's encodings carry mixed-case annotations
// for the upper-case flags of the samples; ours writes every digit in lower case, so those
// letters are lower case here, while the basic characters keep their case.
TEST(Punycode, EncodesTheRFC3492Samples) {
    // The field encoded holds the text without "xn--", as the samples are given; the loop puts the
    // prefix in front.
    struct Case {
        const char* name;
        std::u32string label;
        std::string encoded;
    };
    // The samples differ in how the ASCII part meets the separator. Arabic has no ASCII character,
    // so no "-" is written at all. In sample N the ASCII part itself ends in "-", so two stand
    // before the deltas, and in sample M it begins with one. Sample D has its ASCII letters spread
    // between the others, yet they come out together and in order.
    const Case cases[] = {
        {"A Arabic",
         U"\u0644\u064A\u0647\u0645\u0627\u0628\u062A\u0643\u0644\u0645\u0648\u0634\u0639\u0631\u0628\u064A"
         U"\u061F",
         "egbpdaj6bu4bxfgehfvwxn"},
        {"B Chinese simplified", U"\u4ED6\u4EEC\u4E3A\u4EC0\u4E48\u4E0D\u8BF4\u4E2D\u6587",
         "ihqwcrb4cv8a8dqg056pqjye"},
        {"C Chinese traditional", U"\u4ED6\u5011\u7232\u4EC0\u9EBD\u4E0D\u8AAA\u4E2D\u6587",
         "ihqwctvzc91f659drss3x8bo0yb"},
        {"D Czech",
         U"\u0050\u0072\u006F\u010D\u0070\u0072\u006F\u0073\u0074\u011B\u006E\u0065\u006D\u006C\u0075\u0076"
         U"\u00ED"
         U"\u010D\u0065\u0073\u006B\u0079",
         "Proprostnemluvesky-uyb24dma41a"},
        {"E Hebrew",
         U"\u05DC\u05DE\u05D4\u05D4\u05DD\u05E4\u05E9\u05D5\u05D8\u05DC\u05D0\u05DE\u05D3\u05D1\u05E8\u05D9"
         U"\u05DD"
         U"\u05E2\u05D1\u05E8\u05D9\u05EA",
         "4dbcagdahymbxekheh6e0a7fei0b"},
        {"F Hindi",
         U"\u092F\u0939\u0932\u094B\u0917\u0939\u093F\u0928\u094D\u0926\u0940\u0915\u094D\u092F\u094B\u0902"
         U"\u0928"
         U"\u0939\u0940\u0902\u092C\u094B\u0932\u0938\u0915\u0924\u0947\u0939\u0948\u0902",
         "i1baa7eci9glrd9b2ae1bj0hfcgg6iyaf8o0a1dig0cd"},
        {"G Japanese",
         U"\u306A\u305C\u307F\u3093\u306A\u65E5\u672C\u8A9E\u3092\u8A71\u3057\u3066\u304F\u308C\u306A\u3044"
         U"\u306E"
         U"\u304B",
         "n8jok5ay5dzabd5bym9f0cm5685rrjetr6pdxa"},
        {"H Korean",
         U"\uC138\uACC4\uC758\uBAA8\uB4E0\uC0AC\uB78C\uB4E4\uC774\uD55C\uAD6D\uC5B4\uB97C\uC774\uD574\uD55C"
         U"\uB2E4"
         U"\uBA74\uC5BC\uB9C8\uB098\uC88B\uC744\uAE4C",
         "989aomsvi5e83db1d2a355cv1e0vak1dwrv93d5xbh15a0dt30a5jpsd879ccm6fea98c"},
        {"I Russian",
         U"\u043F\u043E\u0447\u0435\u043C\u0443\u0436\u0435\u043E\u043D\u0438\u043D\u0435\u0433\u043E\u0432"
         U"\u043E"
         U"\u0440\u044F\u0442\u043F\u043E\u0440\u0443\u0441\u0441\u043A\u0438",
         "b1abfaaepdrnnbgefbadotcwatmq2g4l"},
        {"J Spanish",
         U"\u0050\u006F\u0072\u0071\u0075\u00E9\u006E\u006F\u0070\u0075\u0065\u0064\u0065\u006E\u0073\u0069"
         U"\u006D"
         U"\u0070\u006C\u0065\u006D\u0065\u006E\u0074\u0065\u0068\u0061\u0062\u006C\u0061\u0072\u0065\u006E"
         U"\u0045"
         U"\u0073\u0070\u0061\u00F1\u006F\u006C",
         "PorqunopuedensimplementehablarenEspaol-fmd56a"},
        {"K Vietnamese",
         U"\u0054\u1EA1\u0069\u0073\u0061\u006F\u0068\u1ECD\u006B\u0068\u00F4\u006E\u0067\u0074\u0068\u1EC3"
         U"\u0063"
         U"\u0068\u1EC9\u006E\u00F3\u0069\u0074\u0069\u1EBF\u006E\u0067\u0056\u0069\u1EC7\u0074",
         "TisaohkhngthchnitingVit-kjcr8268qyxafd2f1b9g"},
        {"L 3nen B gumi", U"\u0033\u5E74\u0042\u7D44\u91D1\u516B\u5148\u751F", "3B-ww4c5e180e575a65lsy2b"},
        {"M with SUPER MONKEYS",
         U"\u5B89\u5BA4\u5948\u7F8E\u6075\u002D\u0077\u0069\u0074\u0068\u002D\u0053\u0055\u0050\u0045\u0052"
         U"\u002D"
         U"\u004D\u004F\u004E\u004B\u0045\u0059\u0053",
         "-with-SUPER-MONKEYS-pc58ag80a8qai00g7n9n"},
        {"N Hello Another Way",
         U"\u0048\u0065\u006C\u006C\u006F\u002D\u0041\u006E\u006F\u0074\u0068\u0065\u0072\u002D\u0057\u0061"
         U"\u0079"
         U"\u002D\u305D\u308C\u305E\u308C\u306E\u5834\u6240",
         "Hello-Another-Way--fc4qua05auwb3674vfr0b"},
        {"O hitotsu yane", U"\u3072\u3068\u3064\u5C4B\u6839\u306E\u4E0B\u0032", "2-u9tlzr9756bt3uc0v"},
        {"P Maji de Koi", U"\u004D\u0061\u006A\u0069\u3067\u004B\u006F\u0069\u3059\u308B\u0035\u79D2\u524D",
         "MajiKoi5-783gue6qz075azm5e"},
        {"Q pafii de runba", U"\u30D1\u30D5\u30A3\u30FC\u0064\u0065\u30EB\u30F3\u30D0", "de-jg4avhby1noc0d"},
        {"R sono supiido de", U"\u305D\u306E\u30B9\u30D4\u30FC\u30C9\u3067", "d9juau41awczczp"},
    };
    // The encoder takes UTF-8, so the code points are converted first. The sample's name is added
    // to a failure, because the encoded strings alone are hard to tell apart.
    for (const Case& c : cases)
        EXPECT_EQ(PunycodeEncodeLabel(CodePointsToUTF8(c.label)), "xn--" + c.encoded) << c.name;
}

TEST(Punycode, LeavesASCIILabelsAlone) {
    EXPECT_EQ(PunycodeEncodeLabel("-> $1.00 <-"), "-> $1.00 <-");  // RFC sample S: nothing to encode
    // The capital stays: lower-casing is done by DomainToIDNA, not by the label function.
    EXPECT_EQ(PunycodeEncodeLabel("Example"), "Example");
    // An empty label has no non-ASCII character, so it must not turn into a bare "xn--".
    EXPECT_EQ(PunycodeEncodeLabel(""), "");
    // The smallest full case: five ASCII letters, the separator, then one delta. The delta is (252
    // - 128) * 6 + 1 = 745, written as the digits 10, 21 and 0.
    EXPECT_EQ(PunycodeEncodeLabel("bücher"), "xn--bcher-kva");
    // With no ASCII character there is one insertion position, so the delta is 0x1F600 - 128 =
    // 128384. Its digits are 4, 28, 34 and 7, that is "e28h"; 28 and 34 show the range where
    // digits are written as '2' and '8'.
    EXPECT_EQ(PunycodeEncodeLabel("😀"), "xn--e28h");  // outside the BMP: one code point
}

TEST(Punycode, DomainsEncodeEveryNonASCIILabel) {
    struct Case {
        std::string domain, idna;
    };
    // "müller" and "bücher" both have six letters with the "ü" in second place, so they share the
    // delta 745 and the ending "kva". "MÜNCHEN" has seven, giving 124 * 7 + 1 = 869 and "3ya"; it
    // only matches because the domain is lower-cased before encoding. "a..b." keeps its empty
    // labels, the one after the last dot included.
    const Case cases[] = {
        {"Bücher.de", "xn--bcher-kva.de"},
        {"www.Bücher.de", "www.xn--bcher-kva.de"},
        {"mail.müller.bücher.de", "mail.xn--mller-kva.xn--bcher-kva.de"},
        {"müller.de.bücher", "xn--mller-kva.de.xn--bcher-kva"},
        {"MÜNCHEN", "xn--mnchen-3ya"},
        {"Example.COM", "example.com"},
        {"a..b.", "a..b."},
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DomainToIDNA(c.domain), c.idna) << c.domain;

    // The part before the "@" keeps both its capital and its "ö"; only the domain is changed.
    EXPECT_EQ(EMailAddressToIDNA("Jörg@Bücher.de"), "Jörg@xn--bcher-kva.de");
    // A quoted local part may contain an "@" itself, so the split has to be at the last one.
    EXPECT_EQ(EMailAddressToIDNA("\"a@b\"@münchen.de"), "\"a@b\"@xn--mnchen-3ya.de");
    // Without an "@" the whole text is encoded as a domain.
    EXPECT_EQ(EMailAddressToIDNA("münchen.de"), "xn--mnchen-3ya.de");
}

}  // namespace
}  // namespace kv::base
