#include "appdata/like_function.h"

#include "appdata/test_project.h"

namespace kv::appdata {
namespace {

TEST(LikeFunction, MatchesWithoutRegardToCaseUmlautsIncluded) {
    struct Case {
        std::string pattern, text, escape;
        bool matches;
    } cases[] = {
        {"%M\xC3\x9CLLER%", "Herr M\xC3\xBCller", "", true},
        {"\xC3\xA4rger", "\xC3\x84RGER", "", true},
        {"\xC3\xA4rger", "arger", "", false},
        {"%stra\xC3\x9F" "e%", "Hauptstra\xC3\x9F" "e 1", "", true},
        {"_\xC3\xBC_", "M\xC3\x9CL", "", true},
        {"_", "\xC3\xA4", "", true},
        {"a%b%c", "aXXbYYc", "", true},
        {"a%b%c", "aXXcYYb", "", false},
        {"%", "", "", true},
        {"", "x", "", false},
        {"100!%", "100%", "!", true},
        {"100!%", "1000", "!", false},
        {"a!_c", "abc", "!", false},
        {"%%%%%%%%%%%%%%%%%%%%b", std::string(2000, 'a'), "", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LikeMatches(c.pattern, c.text, c.escape), c.matches) << c.pattern << " / " << c.text;
}

class LikeInProject : public test::TProjectTest {};

TEST_F(LikeInProject, EveryLikeOfTheProjectUsesIt) {
    Open();
    db::TDatabaseFromPoolClass* connection = Db.GetDatabaseFromPool();
    auto table = connection->Database()->GetTable(
        "SELECT 'M\xC3\xBCller' LIKE '%M\xC3\x9CLLER%', '\xC3\x84rger' LIKE '\xC3\xA4rger', "
        "'10%' LIKE '10!%' ESCAPE '!', ifnull(NULL LIKE 'a', 'null')");
    EXPECT_EQ(table->FieldAsWideString(0), "1");
    EXPECT_EQ(table->FieldAsWideString(1), "1");
    EXPECT_EQ(table->FieldAsWideString(2), "1");
    EXPECT_EQ(table->FieldAsWideString(3), "null");
    Db.ReleaseDatabaseToPool(connection);
}

}  // namespace
}  // namespace kv::appdata
