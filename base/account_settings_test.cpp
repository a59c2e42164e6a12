// Tests of the sender's mail account settings, as the mail dispatcher consumes them.
#include "base/account_settings.h"

#include <gtest/gtest.h>

#include "base/ansi_code_page.h"

namespace kv::base {
namespace {

using enum TMailSendReceiveAuthVariants;

// Runs each JSON text through LoadFromJSON on a record that already holds values, and checks the
// login variant, the app id and the port together. This covers the reset as well as the reading.
TEST(AccountSettings, LoadsTheAuthVariantAndPortRules) {
    struct Case {
        std::string json;
        TMailSendReceiveAuthVariants variant;
        std::string appId;
        int port;
    };
    // The first two rows show that "0" and 0 mean the same. The empty, malformed and array inputs
    // must act like an object without members: OAuth2, no app id, port 25. "465" is converted,
    // whereas "465x", 99999999999 and null leave the default port.
    const Case cases[] = {
        {R"({"OutboxAuthVariant":"0"})", msrAuthDefault, "", 25},
        {R"({"OutboxAuthVariant":0})", msrAuthDefault, "", 25},
        {R"({"OutboxAuthVariant":"{6F9619FF-8B86-D011-B42D-00C04FC964FF}","SMTPPort":587})", msrAuthXOAUTH2,
         "{6F9619FF-8B86-D011-B42D-00C04FC964FF}", 587},
        {"", msrAuthXOAUTH2, "", 25},
        {"not json at all", msrAuthXOAUTH2, "", 25},
        {"[1,2,3]", msrAuthXOAUTH2, "", 25},
        {R"({"SMTPPort":"465"})", msrAuthXOAUTH2, "", 465},
        {R"({"SMTPPort":"465x","OutboxAuthVariant":"0"})", msrAuthDefault, "", 25},
        {R"({"SMTPPort":99999999999})", msrAuthXOAUTH2, "", 25},
        {R"({"SMTPPort":null,"OutboxAuthVariant":null})", msrAuthXOAUTH2, "", 25},
    };
    for (const Case& c : cases) {
        TAccountSettings account;
        // No case carries the keys SMTPServer or SMTPAuth, so these two values can only disappear
        // through the reset at the start of the load.
        account.SMTPServer = "stale";
        account.SMTPAuth = true;
        account.LoadFromJSON(c.json);
        EXPECT_EQ(account.OutboxAuthVariant, c.variant) << c.json;
        EXPECT_EQ(account.OutboxOAuth2AppID, c.appId) << c.json;
        EXPECT_EQ(account.SMTPPort, c.port) << c.json;
        EXPECT_EQ(account.SMTPServer, "") << c.json;
        EXPECT_FALSE(account.SMTPAuth) << c.json;
    }
}

// Loads one JSON in both accepted forms and expects identical fields, which exercises both
// outcomes of the form detection; the umlauts are what tells the forms apart.
TEST(AccountSettings, LoadsEveryFieldFromOrdinaryOrByteText) {
    // In the raw literal the backslash reaches the JSON parser, which reads \" as a quote, so the
    // password is geh"eim. SMTPUseSSL as text and SignEMail as a number test the conversion to
    // Boolean.
    const std::string json = R"({"SenderName":"Jörg Müller","SenderEMailAddress":"j@example.de",
        "ReplyToEMailAddress":"r@example.de","CcEMailAddresses":"a@x.de; b@y.de","useOutlook":true,
        "OutboxAuthVariant":"0","SMTPServer":"smtp.example.de","SMTPPort":465,"SMTPAuth":true,
        "SMTPUsername":"jörg","SMTPPassword":"geh\"eim","SMTPUseSSL":"true","SignEMail":1})";
    // The same JSON as text whose characters are its UTF-8 bytes ("Ã¶" for "ö").
    const std::string asByteCharacters = AnsiToUTF8(json);
    for (const std::string& text : {json, asByteCharacters}) {
        TAccountSettings account;
        account.LoadFromJSON(text);
        EXPECT_EQ(account.SenderName, "Jörg Müller");
        EXPECT_EQ(account.SenderEMailAddress, "j@example.de");
        EXPECT_EQ(account.ReplyToEMailAddress, "r@example.de");
        EXPECT_EQ(account.CcEMailAddresses, "a@x.de; b@y.de");
        EXPECT_TRUE(account.useOutlook);
        EXPECT_EQ(account.OutboxAuthVariant, msrAuthDefault);
        EXPECT_EQ(account.SMTPServer, "smtp.example.de");
        EXPECT_EQ(account.SMTPPort, 465);
        EXPECT_TRUE(account.SMTPAuth);
        EXPECT_EQ(account.SMTPUsername, "jörg");
        EXPECT_EQ(account.SMTPPassword, "geh\"eim");
        EXPECT_TRUE(account.SMTPUseSSL);
        EXPECT_TRUE(account.SignEMail);
    }
}

// An object, an unknown word and an array cannot be converted and must leave their fields at the
// defaults, without stopping the fields after them from being read.
TEST(AccountSettings, ValuesOfTheWrongKindStayCleared) {
    TAccountSettings account;
    account.LoadFromJSON(R"({"SenderName":{"x":1},"useOutlook":"vielleicht","SMTPPort":[587],
        "SMTPServer":12,"OutboxAuthVariant":"0"})");
    EXPECT_EQ(account.SenderName, "");
    EXPECT_FALSE(account.useOutlook);
    EXPECT_EQ(account.SMTPPort, 25);
    EXPECT_EQ(account.SMTPServer, "12");  // a number reads as its text
}

}  // namespace
}  // namespace kv::base
