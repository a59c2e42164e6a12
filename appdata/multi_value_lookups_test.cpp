// Tests of lookups over several values: each value is bound, so quotes and SQL in it are only text.
#include "appdata/db_handler.h"

#include "appdata/test_project.h"

namespace kv::appdata {
namespace {

// Lookups over several values bind every value: quotes and SQL in a value are only text.
class MultiValueLookups : public test::TProjectTest {
protected:
    MultiValueLookups() {
        Open();
        Sql("INSERT INTO Buyers (BuyerName, BuyerId) VALUES ('O''Neil', 'K1'), ('Meier', 'K2'), ('x'')--', 'K3')");
    }
};

TEST_F(MultiValueLookups, ValuesStayValues) {
    EXPECT_EQ(Db.CountInTable("Buyers", "BuyerName", TStringArray{"O'Neil", "Meier"}), 2);
    EXPECT_EQ(Db.CountInTable("Buyers", "BuyerName", TStringArray{"x')--"}), 1);
    EXPECT_EQ(Db.CountInTable("Buyers", "BuyerName", TStringArray{"') OR 1=1 OR ('"}), 0);
    EXPECT_EQ(Db.GetMailTemplateSetting("DocumentType", TStringArray{"DocumentType", "DocumentState"},
                                        TStringArray{"Invoice", "Open' OR '1'='1"}),
              "");
    EXPECT_FALSE(Db.DeleteRecord("Buyers", TStringArray{"BuyerName", "BuyerId"}, TStringArray{"Meier", "K2' OR '1'='1"}));
    EXPECT_TRUE(Db.DeleteRecord("Buyers", TStringArray{"BuyerName", "BuyerId"}, TStringArray{"O'Neil", "K1"}));
    EXPECT_EQ(Count("Buyers"), 2);
}

}  // namespace
}  // namespace kv::appdata
