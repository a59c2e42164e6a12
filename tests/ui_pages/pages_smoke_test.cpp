// The dashboard page shows in a real browser on a real project.
#include <gtest/gtest.h>

#include "tests/ui_pages/page_session.h"

namespace kv::test {
namespace {

TEST(PagesSmoke, DashboardShows) {
    TPageSession session;
    ASSERT_TRUE(session.Open("/dashboard.html"));
    session.WaitFor("$('#widgets .widget').length > 0");
    session.Screenshot("dashboard");
    EXPECT_EQ(session.Eval("document.title"), "Dashboard");
}

}  // namespace
}  // namespace kv::test
