// Tests of "/dashboardsettings.php": the stored layout of a dashboard, or the UI folder's defaults.
#include "appdata/dashboard_settings.h"

#include "appdata/test_pages.h"

namespace kv::appdata {
namespace {

// The fixture puts a widgets.json into the UI folder before each test, so a load has defaults to
// answer with when the Dashboards table holds no usable row.
class DashboardSettings : public test::TPagesTest {
protected:
    DashboardSettings() {
        std::filesystem::create_directories(Dir / "ui" / "widgets");
        // The file starts with a UTF-8 byte order mark, while the tests expect a reply that begins
        // with the brace: the load has to drop those three bytes.
        kv::test::WriteWholeFile(Dir / "ui" / "widgets" / "widgets.json", "\xEF\xBB\xBF{\"widgets\":[1]}");
    }
    std::string Save(const std::string& body) { return Post("/dashboardsettings.php", body, "application/json"); }
};

TEST_F(DashboardSettings, LoadWrapsStoredRows) {
    EXPECT_EQ(Get("/dashboardsettings.php?dashboard=main"), "{\"widgets\":[1]}");
    EXPECT_EQ(Headers.Values("Content-Type"), "application/json; charset=UTF-8");
    Sql("INSERT INTO Dashboards (dashboard, settings) VALUES ('main', '{\"a\":2}'), ('empty', '')");
    EXPECT_EQ(Get("/dashboardsettings.php?dashboard=main"), "{\"result\" :{\"a\":2}}");
    // The row exists, so the reply is wrapped, but its empty settings leave the defaults read
    // beforehand in place.
    EXPECT_EQ(Get("/dashboardsettings.php?dashboard=empty"), "{\"result\" :{\"widgets\":[1]}}");
    EXPECT_EQ(Get("/dashboardsettings.php?dashboard=other"), "{\"widgets\":[1]}");
}

TEST_F(DashboardSettings, SaveTakesTwoStrings) {
    struct Case {
        const char* body;
        const char* reply;
    } cases[] = {
        {R"({"dashboard":"main","settings":"{\"a\":1}"})", "<response>OK</response>"},
        {R"({"dashboard":"main","settings":"{\"a\":3}"})", "<response>OK</response>"},
        {R"({"dashboard":"main","settings":{"a":1}})", "<response>NOK</response>"},
        {R"({"dashboard":"main"})", "<response>NOK</response>"},
        {R"({"dashboard":7,"settings":"{}"})", "<response>NOK</response>"},
        {R"({"dashboard":"main","settings":"{broken"})", "<response>NOK</response>"},
        {"not json", "<response>NOK</response>"},
    };
    // The cases share one database and run in order: the second save meets the row of the first,
    // and the refused ones follow it.
    for (const auto& c : cases) {
        EXPECT_EQ(Save(c.body), c.reply) << c.body;
        EXPECT_EQ(Headers.Values("Content-Type"), "application/html; charset=UTF-8");
    }
    // A second row would show up as another "main=" pair. The single pair with 3 proves that the
    // second save replaced the first and that no refused body was stored.
    EXPECT_EQ(Sql("SELECT group_concat(dashboard || '=' || settings, ',') FROM Dashboards"), "main={\"a\":3}");
    EXPECT_EQ(Get("/dashboardsettings.php?dashboard=main"), "{\"result\" :{\"a\":3}}");
}

}  // namespace
}  // namespace kv::appdata
