// The uinput keyboard apart from any compositor: each lock key struck and
// read by its own key code and light, a key outside the three taken as Num
// Lock; the lights as the events the device is handed leave them; and the
// failures it reports or, for the watch, outlives.
#include "wayland/device.h"

#include "test_helpers.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <cerrno>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr int Device = 3;
constexpr int Watch = 5;

/// The kernel's input layer as one uinput device sees it: the events handed
/// to the device, queued by the test, and the calls made, in order. Reads
/// of the device and the watch are not recorded; how many there were is.
class TFakeInput final : public TInputCalls {
public:
    std::deque<TInputEvent> Queue;
    int ReadError = 0;  // given once the queue is empty, instead of EAGAIN
    int WriteError = 0;
    int ReadOpensError = 0;
    int OpensRead = 0;
    std::vector<std::string> Calls;

    int Open(int& Fd) override
    {
        Calls.emplace_back("Open");
        Fd = Device;
        return 0;
    }
    int WatchOpens(int& Fd) override
    {
        Calls.emplace_back("WatchOpens");
        Fd = Watch;
        return 0;
    }
    int ReadOpens(int Fd, int DeviceFd, int& /*Holders*/) override
    {
        EXPECT_EQ(Fd, Watch);
        EXPECT_EQ(DeviceFd, Device);
        ++OpensRead;
        return ReadOpensError;
    }
    void Unwatch(int Fd) override { Calls.push_back("Unwatch(" + std::to_string(Fd) + ")"); }
    int Create(int Fd, const char* Name) override
    {
        Calls.push_back("Create(" + std::to_string(Fd) + "," + Name + ")");
        return 0;
    }
    int Write(int Fd, const TInputEvent* Events, std::size_t Count) override
    {
        std::string Line = "Write(" + std::to_string(Fd) + ":";
        for (std::size_t I = 0; I < Count; ++I) {
            const TInputEvent& Event = Events[I];
            Line += Event.Type == EV_SYN   ? std::string(" SYN")
                    : Event.Type == EV_KEY ? " KEY" + std::to_string(Event.Code) + "=" + std::to_string(Event.Value)
                                           : " LED" + std::to_string(Event.Code) + "=" + std::to_string(Event.Value);
        }
        Calls.push_back(Line + ")");
        return WriteError;
    }
    int Read(int Fd, TInputEvent& Event) override
    {
        EXPECT_EQ(Fd, Device);
        if (Queue.empty())
            return ReadError != 0 ? ReadError : EAGAIN;
        Event = Queue.front();
        Queue.pop_front();
        return 0;
    }
    int Wait(const int* /*Fds*/, std::size_t /*Count*/, std::chrono::milliseconds /*Timeout*/) override
    {
        ADD_FAILURE() << "the device never waits";
        return EINVAL;
    }
    int OtherKeyboardsLights(std::uint8_t& /*Lit*/) override
    {
        Calls.emplace_back("OtherKeyboardsLights");
        return 0;
    }
    int SetConsoleLights(std::uint8_t Lights) override
    {
        Calls.push_back("SetConsoleLights(" + std::to_string(Lights) + ")");
        return 0;
    }
    void Destroy(int Fd) override { Calls.push_back("Destroy(" + std::to_string(Fd) + ")"); }
    std::chrono::steady_clock::time_point Now() override
    {
        ADD_FAILURE() << "the device keeps no time";
        return {};
    }
};

const std::vector<std::string> Made = {"Open", "WatchOpens", "Create(3,Brimsel)"};
const std::vector<std::string> Gone = {"Destroy(3)", "Unwatch(5)"};

std::string Strike(int Key)
{
    const std::string K = "KEY" + std::to_string(Key);
    return "Write(3: " + K + "=1 SYN " + K + "=0 SYN)";
}

struct TKeyCase {
    const char* Name;
    TKeyType Key;
    int KeyCode;
    std::uint16_t Light;
};

const TKeyCase KeyCases[] = {
    {"CapsLock", ktCapsLock, KEY_CAPSLOCK, LED_CAPSL},
    {"NumLock", ktNumLock, KEY_NUMLOCK, LED_NUML},
    {"ScrollLock", ktScrollLock, KEY_SCROLLLOCK, LED_SCROLLL},
    {"OutsideTheThree", static_cast<TKeyType>(7), KEY_NUMLOCK, LED_NUML},
};

void PrintTo(const TKeyCase& Case, std::ostream* Out) { *Out << Case.Name; }

class UinputDeviceKeyTest : public testing::TestWithParam<TKeyCase> {};

TEST_P(UinputDeviceKeyTest, StruckAndReadByItsOwnCodes)
{
    const TKeyCase& Case = GetParam();
    TFakeInput Input;
    {
        TUinputDevice Keyboard(Input);
        Keyboard.Make();
        Input.Queue.push_back({EV_LED, Case.Light, 1});
        Keyboard.Drain();
        EXPECT_EQ(Keyboard.Lights(), 1U << Case.Light);
        EXPECT_TRUE(Keyboard.IsLit(Case.Key));
        for (const TKeyType Other : {ktCapsLock, ktNumLock, ktScrollLock}) {
            if (KnownKey(Other) != KnownKey(Case.Key)) {
                EXPECT_FALSE(Keyboard.IsLit(Other)) << "key " << int{Other};
            }
        }
        Keyboard.Strike(Case.Key);
    }
    EXPECT_EQ(Input.Calls, Join({Made, {Strike(Case.KeyCode)}, Gone}));
}

INSTANTIATE_TEST_SUITE_P(Table, UinputDeviceKeyTest, testing::ValuesIn(KeyCases), testing::PrintToStringParamName());

// The echo of the program's own write, then the compositor's: an event that
// is no light, or a light code past the byte the lights are kept in, changes
// nothing.
TEST(UinputDevice, LightsFollowTheEventsInOrder)
{
    TFakeInput Input;
    TUinputDevice Keyboard(Input);
    Keyboard.Make();
    Keyboard.SetLightsOn();
    Input.Queue.assign({{EV_LED, LED_NUML, 1},
                        {EV_LED, LED_CAPSL, 1},
                        {EV_LED, LED_SCROLLL, 1},
                        {EV_SYN, SYN_REPORT, 0},
                        {EV_KEY, KEY_NUMLOCK, 0},
                        {EV_LED, 9, 0},
                        {EV_LED, LED_NUML, 0},
                        {EV_LED, LED_SCROLLL, 0},
                        {EV_LED, LED_SCROLLL, 1}});
    Keyboard.Drain();
    EXPECT_EQ(Keyboard.Lights(), 1U << LED_CAPSL | 1U << LED_SCROLLL);
    EXPECT_EQ(Input.Calls, Join({Made, {"Write(3: LED0=1 LED1=1 LED2=1 SYN)"}}));
}

struct TFailureCase {
    const char* Name;
    int ReadError;
    int WriteError;
    int ReadOpensError;
    int OpensRead;  // how many times the two drains read the watch
    std::vector<std::string> Calls;
    std::u16string Error;
};

// clang-format off
const TFailureCase FailureCases[] = {
    {"ReadFails", EIO, 0, 0, 0, Join({Made, {Strike(KEY_NUMLOCK)}, Gone}),
     u"Cannot read the lights of the keyboard Brimsel made: Input/output error"},
    {"StrokeRefused", 0, ENODEV, 0, 2, Join({Made, {Strike(KEY_NUMLOCK)}, Gone}),
     u"Cannot strike the key on the keyboard Brimsel made: No such device"},
    // A watch that fails to read says no more: it is ended once and not read again, and the device goes on.
    {"WatchFails", 0, 0, EIO, 1, Join({Made, {"Unwatch(5)", Strike(KEY_NUMLOCK), "Destroy(3)"}}), u""},
};
// clang-format on

void PrintTo(const TFailureCase& Case, std::ostream* Out) { *Out << Case.Name; }

class UinputDeviceFailureTest : public testing::TestWithParam<TFailureCase> {};

TEST_P(UinputDeviceFailureTest, ReportedOrOutlived)
{
    const TFailureCase& Case = GetParam();
    TFakeInput Input;
    Input.ReadError = Case.ReadError;
    Input.WriteError = Case.WriteError;
    Input.ReadOpensError = Case.ReadOpensError;
    std::u16string Error;
    {
        TUinputDevice Keyboard(Input);
        Keyboard.Make();
        Error = KeyboardErrorOf([&] {
            Keyboard.Drain();
            Keyboard.Drain();
        });
        Error += KeyboardErrorOf([&] { Keyboard.Strike(ktNumLock); });
    }
    EXPECT_EQ(Error, Case.Error);
    EXPECT_EQ(Input.Calls, Case.Calls);
    EXPECT_EQ(Input.OpensRead, Case.OpensRead);
}

INSTANTIATE_TEST_SUITE_P(Table, UinputDeviceFailureTest, testing::ValuesIn(FailureCases),
                         testing::PrintToStringParamName());

}  // namespace
