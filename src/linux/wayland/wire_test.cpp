// The round trip's bytes: the request as the protocol lays it out, and the
// answers a compositor may send, whole, in pieces, or among other messages.
#include "wayland/wire.h"

#include "test_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace {

// A message whose size is taken from its arguments, unless Size is given.
std::string Message(std::uint32_t Object, std::uint32_t Opcode, const std::string& Arguments, std::uint32_t Size = 0)
{
    if (Size == 0)
        Size = static_cast<std::uint32_t>(8 + Arguments.size());
    return Words({Object, Size << 16 | Opcode}) + Arguments;
}

// wl_display.error on the callback, with its text padded to whole words.
std::string Error(const std::string& Text)
{
    std::string Padded = Text + '\0';
    Padded.resize((Padded.size() + 3) / 4 * 4, '\0');
    return Message(1, 0, Words({2, 3, static_cast<std::uint32_t>(Text.size() + 1)}) + Padded);
}

const std::string Done = Message(2, 0, Words({77}));

// wl_registry.global on the registry 5: a name, the interface padded to whole words, a version.
std::string Global(const std::string& Interface, std::uint32_t Registry = 5)
{
    std::string Padded = Interface + '\0';
    Padded.resize((Padded.size() + 3) / 4 * 4, '\0');
    return Message(Registry, 0, Words({7, static_cast<std::uint32_t>(Interface.size() + 1)}) + Padded + Words({1}));
}
const std::string DeleteId = Message(1, 1, Words({2}));

TEST(WaylandSyncRequest, SyncOnTheDisplayWithTheNewId)
{
    const std::array<std::uint8_t, 12> Request = WaylandSyncRequest(5);
    EXPECT_EQ(std::string(Request.begin(), Request.end()), Words({1, 12U << 16, 5}));
}

TEST(WaylandGetRegistryRequest, GetRegistryOnTheDisplayWithTheNewId)
{
    const std::array<std::uint8_t, 12> Request = WaylandGetRegistryRequest(2);
    EXPECT_EQ(std::string(Request.begin(), Request.end()), Words({1, 12U << 16 | 1U, 2}));
}

struct TAnswerCase {
    const char* Name;
    std::string Received;
    TSyncState State;
    std::string Message;
    std::vector<TWaylandGlobal> Globals = {};
};

const TAnswerCase AnswerCases[] = {
    {"Nothing", "", ssWaiting, ""},
    {"Done", Done, ssDone, ""},
    {"DoneThenDeleteId", Done + DeleteId, ssDone, ""},
    {"HeaderOnly", Done.substr(0, 8), ssWaiting, ""},
    {"HalfAHeader", Done.substr(0, 5), ssWaiting, ""},
    // An earlier round trip's answer is not this one's.
    {"AnEarlierCallbackIsSkipped", Message(3, 0, Words({1})) + Message(1, 1, Words({3})), ssWaiting, ""},
    {"DoneAfterOthers", Message(3, 0, Words({1})) + Message(1, 1, Words({3})) + Done, ssDone, ""},
    {"AnotherEventOfTheCallback", Message(2, 1, ""), ssWaiting, ""},
    {"Refused", Error("invalid object 2"), ssRefused, "invalid object 2"},
    {"RefusedWithATextThatFillsItsWords", Error("abc"), ssRefused, "abc"},
    {"RefusedBeforeDone", Error("no memory") + Done, ssRefused, "no memory"},
    {"RefusalCutShort", Error("invalid object 2").substr(0, 20), ssWaiting, ""},
    // The text's length must fit the message; an error that says nothing still refuses.
    {"RefusalWithALengthPastItsEnd", Message(1, 0, Words({2, 3, 40}) + "abcd"), ssRefused, ""},
    // The registry 5's globals before the answer.
    {"GlobalsThenDone",
     Global("wl_compositor") + Global("gtk_shell1") + Done,
     ssDone,
     "",
     {{7, "wl_compositor"}, {7, "gtk_shell1"}}},
    {"GlobalsSoFar", Global("wl_seat") + Global("wl_shm").substr(0, 12), ssWaiting, "", {{7, "wl_seat"}}},
    {"GlobalOfAnotherObjectIsSkipped", Global("wl_seat", 4) + Done, ssDone, ""},
    {"GlobalWithALengthPastItsEnd", Message(5, 0, Words({7, 40}) + "abcd") + Done, ssDone, "", {{7, ""}}},
    {"SizeBelowTheHeader", Message(2, 0, "", 4), ssGarbled, ""},
    {"SizeNotWholeWords", Message(2, 0, Words({77}), 10), ssGarbled, ""},
};

void PrintTo(const TAnswerCase& Case, std::ostream* Out) { *Out << Case.Name; }

class WaylandSyncAnswerTest : public testing::TestWithParam<TAnswerCase> {};

TEST_P(WaylandSyncAnswerTest, ReadFromTheStart)
{
    const TAnswerCase& Case = GetParam();
    const TWaylandSyncAnswer Answer = ReadWaylandSyncAnswer(Case.Received, 2, 5);
    EXPECT_EQ(Answer.State, Case.State);
    EXPECT_EQ(Answer.Message, Case.Message);
    EXPECT_EQ(Answer.Globals, Case.Globals);
}

INSTANTIATE_TEST_SUITE_P(Table, WaylandSyncAnswerTest, testing::ValuesIn(AnswerCases),
                         testing::PrintToStringParamName());

}  // namespace
