// Tests of the SASL mechanisms the SMTP client logs in with: CRAM, PLAIN, LOGIN and XOAUTH2.
#include "mail/sasl_mechanisms.h"

#include <gtest/gtest.h>

namespace kv::mail {
namespace {

TEST(SASLMechanisms, CramResponsesMatchTheirReferences) {
    // RFC 2195's example, and the same exchange with SHA-1 as computed by Python's hmac module.
    EXPECT_EQ(CramResponse("tim", "tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>", false),
              "tim b913a602c7eda7a495b4e6e7334d3890");
    EXPECT_EQ(CramResponse("tim", "tanstaaftanstaaf", "<1896.697170952@postoffice.reston.mci.net>", true),
              "tim 8cb10ed0a8b764ab0e05125dd6eaa295f19b5943");
}

TEST(SASLMechanisms, DefaultsAreAddedOnlyToAnEmptyList) {
    TSASLMechanisms mechanisms;
    auto provider = AddDefaultSASLMechanisms(mechanisms, "anna", "geheim");
    std::vector<std::string> names;
    for (const auto& m : mechanisms) names.push_back(m->Name());
    EXPECT_EQ(names, (std::vector<std::string>{"CRAM-MD5", "CRAM-SHA1", "PLAIN", "LOGIN"}));
    EXPECT_EQ(provider->Username, "anna");
    EXPECT_EQ(*mechanisms[2]->InitialResponse(), std::string("\0anna\0geheim", 12));

    TSASLMechanisms oauth;
    oauth.push_back(NewSASLXOAuth2("anna@firma.de", [] { return "tok"; }));
    AddDefaultSASLMechanisms(oauth, "anna", "geheim");
    ASSERT_EQ(oauth.size(), 1u);
    EXPECT_EQ(*oauth[0]->InitialResponse(),
              "user=anna@firma.de\x01"
              "auth=Bearer tok\x01\x01");
}

TEST(SASLMechanisms, LoginAnswersUserNameThenPassword) {
    TSASLMechanisms mechanisms;
    AddDefaultSASLMechanisms(mechanisms, "anna", "geheim");
    TSASLMechanism& login = *mechanisms[3];
    EXPECT_FALSE(login.InitialResponse().has_value());
    EXPECT_EQ(login.ChallengeResponse("Username:"), "anna");
    EXPECT_EQ(login.ChallengeResponse("Password:"), "geheim");
}

}  // namespace
}  // namespace kv::mail
