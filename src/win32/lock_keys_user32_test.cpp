#include "lock_keys_user32.h"

#include "user32_fake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Calls = std::vector<std::string>;

const std::string Get = "GetKeyboardState";
const std::string Set = "SetKeyboardState";

// The fake hands out scan code 0x45 at the first lookup and 0x46 at the second,
// so a release that reused the press's lookup would show.
Calls Stroke(int Code)
{
    const std::string C = std::to_string(Code);
    const std::string Map = "MapVirtualKeyW(" + C + ",0)";
    return {Get, Map, "keybd_event(" + C + ",69,1,0)", Map, "keybd_event(" + C + ",70,3,0)"};
}

struct TCase {
    const char* Name;
    std::uint32_t Platform;
    int KeyCode;  // int so that a value outside the enumeration can be given
    int Code;  // the virtual-key code the case is about
    std::uint8_t Byte;
    bool bOn;
    Calls Expected;
    int WrittenByte;  // -1: the table must not be written
};

const TCase Cases[] = {
    {"NtOnWhenOn", 2, ktNumLock, 144, 1, true, {Get}, -1},
    {"NtOnWhenOff", 2, ktNumLock, 144, 0, true, Stroke(144), -1},
    {"NtOffWhenOn", 2, ktNumLock, 144, 1, false, Stroke(144), -1},
    {"NtOffWhenOff", 2, ktNumLock, 144, 0, false, {Get}, -1},
    {"NtOnWhenOnAndHeld", 2, ktNumLock, 144, 129, true, {Get}, -1},
    {"NtOffWhenOnAndHeld", 2, ktNumLock, 144, 129, false, Stroke(144), -1},
    {"NtOffWhenOffAndHeld", 2, ktNumLock, 144, 128, false, {Get}, -1},
    {"NtOnWhenOffAndHeld", 2, ktNumLock, 144, 128, true, Stroke(144), -1},
    {"NtCapsLock", 2, ktCapsLock, 20, 0, true, Stroke(20), -1},
    {"NtScrollLock", 2, ktScrollLock, 145, 0, true, Stroke(145), -1},
    {"NtKeyCodeOutOfRangeIsNumLock", 2, 7, 144, 0, true, Stroke(144), -1},
    {"OtherOffWhenOnAndHeld", 1, ktNumLock, 144, 129, false, {Get, Set}, 0},
    {"OtherOnWhenAlreadyOn", 1, ktNumLock, 144, 1, true, {Get, Set}, 1},
    {"OtherOnFromOff", 1, ktNumLock, 144, 0, true, {Get, Set}, 1},
    {"FailedVersionQueryWritesState", 0, ktNumLock, 144, 0, true, {Get, Set}, 1},
    {"UnknownPlatformWritesState", 3, ktNumLock, 144, 1, false, {Get, Set}, 0},
    {"OtherCapsLock", 1, ktCapsLock, 20, 0, true, {Get, Set}, 1},
    {"OtherScrollLock", 1, ktScrollLock, 145, 1, false, {Get, Set}, 0},
    {"OtherKeyCodeOutOfRangeIsNumLock", 1, 200, 144, 0, true, {Get, Set}, 1},
};

// Names the row in test listings instead of dumping its bytes.
void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class SetLedStateTest : public testing::TestWithParam<TCase> {};

TEST_P(SetLedStateTest, CallsAndWrittenState)
{
    const TCase& Case = GetParam();
    TFakeKeyboard Keyboard;
    Keyboard.PlatformId = Case.Platform;
    // Other keys hold states that a direct write must carry over untouched.
    Keyboard.State[0x41] = 0x80;
    Keyboard.State[0x14] = 0x01;
    Keyboard.State[0x91] = 0x81;
    Keyboard.State[static_cast<std::size_t>(Case.Code)] = Case.Byte;

    SetLedState(Keyboard, static_cast<TKeyType>(Case.KeyCode), Case.bOn);

    EXPECT_EQ(Keyboard.Calls, Case.Expected);
    if (Case.WrittenByte >= 0) {
        TKeyboardState Wanted = Keyboard.State;
        Wanted[static_cast<std::size_t>(Case.Code)] = static_cast<std::uint8_t>(Case.WrittenByte);
        EXPECT_EQ(Keyboard.Written, Wanted);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SetLedStateTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

}  // namespace
