// The talk with the compositor apart from the keyboard: whether the
// environment names a Wayland session.
#include "wayland/compositor.h"

#include <gtest/gtest.h>

namespace {

struct TSessionCase {
    const char* Name;
    const char* WaylandDisplay;
    const char* SessionType;
    bool Wayland;
};

const TSessionCase SessionCases[] = {
    {"WaylandDisplay", "wayland-0", nullptr, true},
    {"SessionTypeWayland", nullptr, "wayland", true},
    {"EmptyWaylandDisplayX11Session", "", "x11", false},
    {"TtySession", nullptr, "tty", false},
    {"Neither", nullptr, nullptr, false},
    {"SessionTypeIsComparedWhole", nullptr, "waylandx", false},
};

void PrintTo(const TSessionCase& Case, std::ostream* Out) { *Out << Case.Name; }

class WaylandSessionTest : public testing::TestWithParam<TSessionCase> {};

TEST_P(WaylandSessionTest, FromTheEnvironment)
{
    const TSessionCase& Case = GetParam();
    EXPECT_EQ(IsWaylandSession(Case.WaylandDisplay, Case.SessionType), Case.Wayland);
}

INSTANTIATE_TEST_SUITE_P(Table, WaylandSessionTest, testing::ValuesIn(SessionCases), testing::PrintToStringParamName());

}  // namespace
