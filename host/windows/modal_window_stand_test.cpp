#include "host/windows/modal_window_stand.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace kv::host {
namespace {

// Windows shown modally one over the other, and closed in any order: each window hears when it is
// covered and uncovered, the program window when the first stand begins and the last one ends.
// Without a window of the program on the screen (the X side is the end-to-end tests' part).
TEST(ModalWindowStand, EachWindowIsCoveredWhileALaterOneStandsAboveIt) {
    struct TCase {
        std::string Steps;     // "+A" shows window A, "-A" closes it
        std::string Expected;  // what the windows heard, in order ("P+": the program window covered)
    };
    for (const auto& [steps, expected] : std::vector<TCase>{
             {"+A -A", "P+ P-"},
             {"+A +B -B -A", "P+ A+ A- P-"},
             {"+A +B +C -C -B -A", "P+ A+ B+ B- A- P-"},
             // A window below closes first (the program closes it, its browser ends): the one below
             // it stays covered while a later one stands.
             {"+A +B +C -B -C -A", "P+ A+ B+ A- P-"},
             {"+A +B +C -A -C -B", "P+ A+ B+ B- P-"},
             // A window shown again after the one above it closed.
             {"+A +B -B +C -C -A", "P+ A+ A- A+ A- P-"},
         }) {
        SCOPED_TRACE(steps);
        std::vector<std::string> heard;
        TModalWindowStand::SetProgramWindow(
            {{}, [&](bool standing) { heard.push_back(standing ? "P+" : "P-"); }});
        std::map<char, std::unique_ptr<TModalWindowStand>> shown;
        for (std::size_t i = 0; i + 1 < steps.size(); i += 3) {
            const char window = steps[i + 1];
            if (steps[i] == '+')
                shown[window] = std::make_unique<TModalWindowStand>(
                    [] { return std::uint32_t{0}; },
                    [&heard, window](bool covered) {
                        heard.push_back(std::string(1, window) + (covered ? "+" : "-"));
                    });
            else
                shown.erase(window);
        }
        TModalWindowStand::SetProgramWindow({});
        std::string joined;
        for (const auto& one : heard) joined += (joined.empty() ? "" : " ") + one;
        EXPECT_EQ(joined, expected);
        EXPECT_FALSE(TModalWindowStand::AnyStanding());
    }
}

}  // namespace
}  // namespace kv::host
