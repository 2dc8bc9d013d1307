// The watch on /dev/input as the kernel gives it: a look at the node is not
// a holder, a holder stays one when inotify has joined its open to the one
// before it, and only the device's own node counts.
#include "wayland/node_opens.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include <sys/inotify.h>

namespace {

struct TEvent {
    std::uint32_t Mask;
    std::string Name;  // empty for an event without a name
};

/// The events as read() gives them: each name padded to 16 bytes, as the
/// kernel pads it to a whole event's alignment.
std::string Bytes(const std::vector<TEvent>& Events)
{
    std::string Out;
    for (const TEvent& E : Events) {
        inotify_event Header{};
        Header.wd = 1;
        Header.mask = E.Mask;
        Header.len = E.Name.empty() ? 0 : 16;
        Out.append(reinterpret_cast<const char*>(&Header), sizeof Header);
        if (!E.Name.empty()) {
            std::string Name = E.Name;
            Name.resize(16, '\0');
            Out += Name;
        }
    }
    return Out;
}

struct TCase {
    const char* Name;
    std::vector<TEvent> Events;
    const char* Node;
    int Opens;
};

void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

constexpr std::uint32_t Open = IN_OPEN;
constexpr std::uint32_t Looked = IN_CLOSE_NOWRITE;
constexpr std::uint32_t Written = IN_CLOSE_WRITE;

const TCase Cases[] = {
    {"LookedAt", {{Open, "event5"}, {Looked, "event5"}}, "event5", 0},
    {"Held", {{Open, "event5"}}, "event5", 1},
    {"LookedAtThenHeld",
     {{Open, "event5"}, {Looked, "event5"}, {Open, "event5"}, {Written, "event5"}, {Open, "event5"}},
     "event5",
     2},
    // Two opens not yet read come as one event: the holder that is left
    // after the other's close is still counted.
    {"OpensJoined", {{Open, "event5"}, {Looked, "event5"}, {Open, "event5"}, {Written, "event5"}}, "event5", 1},
    {"AnotherNode", {{Open, "event4"}, {Open, "event50"}}, "event5", 0},
    {"NodeNotKnown", {{Open, "event5"}}, "", 0},
    {"QueueOverflowed", {{IN_Q_OVERFLOW, ""}}, "event5", 1},
};

class NodeOpensTest : public testing::TestWithParam<TCase> {};

TEST_P(NodeOpensTest, CountsHoldersNotLooks)
{
    const TCase& Case = GetParam();
    const std::string Events = Bytes(Case.Events);
    EXPECT_EQ(NodeOpensLessLooks(Events.data(), Events.size(), Case.Node), Case.Opens);
}

INSTANTIATE_TEST_SUITE_P(Table, NodeOpensTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

TEST(NodeOpens, AnEventCutShortIsNotRead)
{
    std::string Events = Bytes({{Open, "event5"}, {Open, "event5"}});
    Events.resize(Events.size() - 4);
    EXPECT_EQ(NodeOpensLessLooks(Events.data(), Events.size(), "event5"), 1);
}

}  // namespace
