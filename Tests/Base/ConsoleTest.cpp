#include <gmock/gmock.h>

#include <cstdlib>
#include <string>

#include "Common/Timing.h"
#include "Common/Trace.h"
#include "zo/bsl/osdep/Sleep.h"

namespace {

using testing::MatchesRegex;

template <typename Action>
std::string Printed(Action action) {
    testing::internal::CaptureStdout();
    action();
    return testing::internal::GetCapturedStdout();
}

class Trace : public testing::Test {
protected:
    Trace() { unsetenv("HWS_TRACE"); }
    ~Trace() override { unsetenv("HWS_TRACE"); }
};

TEST_F(Trace, TheFlagsDecideAtEveryCall) {
    const std::tuple<const char*, uint32_t, bool> cases[] = {
        {"0", 0, true},       {"0", 1, false},       {"2", 2, true},     {"0x32", 0x13, false},
        {"0x33", 0x13, true}, {"0x33", 0x43, false}, {"0x33", 3, false}, {"0x1003", 0x1003, false},
        {"", 1, true},        {"loud", 1, true},     {"2x", 2, false},
    };
    for (const auto& [flags, level, prints] : cases) {
        setenv("HWS_TRACE", flags, 1);
        EXPECT_EQ(Printed([level = level] { TraceMessage(level, 0, "f", 1, "m"); }).empty(), !prints) << flags;
    }
}

TEST_F(Trace, ALineNamesItsPlaceAndIsCutToItsBuffer) {
    EXPECT_THAT(Printed([] { TraceMessage(kTraceError, 99, "a/b", 12, "100%s"); }),
                MatchesRegex("a/b\\(12\\) : trace 0 -?[0-9]+: 100%s\n"));
    EXPECT_THAT(Printed([] { HWS_TRACE(kTraceError, "error 0x%x", 255); }),
                MatchesRegex("[./]*Tests/Base/ConsoleTest.cpp\\([0-9]+\\) : .*: error 0xff\n"));
    EXPECT_EQ(Printed([] { HWS_TRACE(kTraceWarning, "not by default"); }), "");

    const std::string cut = Printed([] { HWS_TRACE(kTraceError, "%s", std::string(5000, 'x').c_str()); });
    EXPECT_EQ(cut.size(), 1023u);
    EXPECT_THAT(cut, testing::EndsWith("x\n"));
}

TEST(Timing, TheFirstUseTurnsASwitchOff) {
    TimingSwitch runTimer;
    EXPECT_EQ(Printed([&] { ChwsTimingScope(runTimer, "f", "c", "d").Stop(true); }), "");
    EXPECT_EQ(runTimer.Get(), TimingSwitch::kOff);
}

TEST(Timing, AScopePrintsOneRecord) {
    TimingSwitch runTimer;
    runTimer.Set(TimingSwitch::kOn);
    EXPECT_THAT(Printed([&] { ChwsTimingScope(runTimer, "f", "c", "d").Start(); }),
                MatchesRegex("<Timing function=\"f\" component=\"c\" description=\"d\">\n"
                             "<Time>[0-9]+\\.0</Time>\n</Timing>\n"));
}

TEST(Timing, ASummaryAddsUpItsIntervals) {
    TimingSwitch runTimer(TimingSwitch::kOn);
    ChwsTimingScope timing(runTimer, "f", "c", "d", false, false);
    const std::string summary = Printed([&] {
        timing.Stop(true);
        for (const bool print : {false, true}) {
            timing.Start();
            zo::bsl::osdep::sleep(2);
            timing.Start();
            timing.Stop(print);
        }
    });
    ASSERT_THAT(summary, MatchesRegex("d: 2 X [0-9]+ = [0-9]+ us\n"));
    const int total = std::stoi(summary.substr(summary.find('=') + 1));
    EXPECT_GE(total, 4000);
    EXPECT_EQ(std::stoi(summary.substr(summary.find('X') + 1)), total / 2);
}

}  // namespace
