// The Wayland keyboard through a fake of the kernel's input layer and of a
// compositor behind it, driven by the Linux lock-key control as the program
// drives it: which devices are made, what is written to them, which device
// the state is taken from and the key struck on, the failures it reports, and
// that no device is left behind.
#include "keyboard_wayland.h"

#include "keyboard_error.h"
#include "lock_keys_linux.h"
#include "socket_calls_fake.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <cerrno>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace {

using std::chrono::milliseconds;

constexpr long Never = -1;

/// The kernel's input layer as a uinput device sees it, with a compositor
/// and the console's keyboard handler writing lights to the devices. Time
/// passes only in Wait, straight to the next thing that happens.
class TFakeInput final : public TInputCalls {
public:
    std::uint8_t Compositor = 0;  // the compositor's lights, bit n for light n
    std::uint8_t Console = 0;  // the lights the console writes to a new device
    std::vector<long> TakenAfter = {1500, 1500};  // ms after creation, per device made; Never for never
    long AnswerAfter = 200;  // ms from a stroke to the compositor's new lights
    bool StrikesSwitch = true;
    int OpenError = 0;  // for the device made OpenFails-th, counting from 0
    int OpenFails = 0;
    int CreateError = 0;
    int CreateFails = 0;
    std::vector<std::string> Calls;

    int Open(int& Fd) override
    {
        Calls.emplace_back("Open");
        if (OpenError != 0 && static_cast<int>(FDevices.size()) == OpenFails)
            return OpenError;
        Fd = 3 + static_cast<int>(FDevices.size());
        FDevices[Fd] = {};
        return 0;
    }
    int Create(int Fd, const char* Name) override
    {
        Calls.push_back("Create(" + std::to_string(Fd) + "," + Name + ")");
        if (CreateError != 0 && Fd - 3 == CreateFails)
            return CreateError;
        TDevice& Device = FDevices.at(Fd);
        Device.Made = true;
        SetLights(Device, Console);
        if (const long After = TakenAfter.at(static_cast<std::size_t>(Fd - 3)); After != Never)
            FLater.emplace(FNow + After, [this, Fd] { Take(Fd); });
        return 0;
    }
    int Write(int Fd, const TInputEvent* Events, std::size_t Count) override
    {
        std::string Line = "Write(" + std::to_string(Fd) + ":";
        TDevice& Device = FDevices.at(Fd);
        for (std::size_t I = 0; I < Count; ++I) {
            const TInputEvent& Event = Events[I];
            if (Event.Type == EV_SYN) {
                Line += " SYN";
            } else if (Event.Type == EV_LED) {
                Line += " LED" + std::to_string(Event.Code) + "=" + std::to_string(Event.Value);
                SetLight(Device, Event.Code, Event.Value != 0);
            } else if (Event.Type == EV_KEY) {
                Line += " KEY" + std::to_string(Event.Code) + "=" + std::to_string(Event.Value);
                if (Event.Value == 1 && Device.Taken && StrikesSwitch)
                    FLater.emplace(FNow + AnswerAfter, [this, Code = Event.Code] { Strike(Code); });
            }
        }
        Calls.push_back(Line + ")");
        return 0;
    }
    int Read(int Fd, TInputEvent& Event) override
    {
        std::deque<TInputEvent>& Queue = FDevices.at(Fd).Queue;
        if (Queue.empty())
            return EAGAIN;
        Event = Queue.front();
        Queue.pop_front();
        return 0;
    }
    int Wait(const int* Fds, std::size_t Count, milliseconds Timeout) override
    {
        for (std::size_t I = 0; I < Count; ++I) {
            if (!FDevices.at(Fds[I]).Queue.empty())
                return 0;
        }
        const long Until = FNow + static_cast<long>(Timeout.count());
        if (!FLater.empty() && FLater.begin()->first <= Until) {
            auto Next = FLater.extract(FLater.begin());
            FNow = Next.key();
            Next.mapped()();
        } else {
            FNow = Until;
        }
        return 0;
    }
    void Destroy(int Fd) override
    {
        Calls.push_back("Destroy(" + std::to_string(Fd) + ")");
        FDevices.erase(Fd);
    }
    std::chrono::steady_clock::time_point Now() override
    {
        return std::chrono::steady_clock::time_point(milliseconds(FNow));
    }

    long Elapsed() const { return FNow; }

private:
    struct TDevice {
        bool Made = false;
        bool Taken = false;
        std::uint8_t Lights = 0;
        std::deque<TInputEvent> Queue;
    };

    // The kernel passes a light to the device only when it changes.
    static void SetLight(TDevice& Device, std::uint16_t Light, bool bOn)
    {
        const auto Bit = static_cast<std::uint8_t>(1U << Light);
        if (((Device.Lights & Bit) != 0) == bOn)
            return;
        Device.Lights ^= Bit;
        Device.Queue.push_back({EV_LED, Light, bOn ? 1 : 0});
    }
    static void SetLights(TDevice& Device, std::uint8_t Lights)
    {
        for (const std::uint16_t Light : {LED_NUML, LED_CAPSL, LED_SCROLLL})
            SetLight(Device, Light, (Lights >> Light & 1U) != 0);
    }
    void Take(int Fd)
    {
        if (const auto Found = FDevices.find(Fd); Found != FDevices.end()) {
            Found->second.Taken = true;
            SetLights(Found->second, Compositor);
        }
    }
    void Strike(std::uint16_t Code)
    {
        const std::map<std::uint16_t, std::uint16_t> LightOfKey = {
            {KEY_NUMLOCK, LED_NUML}, {KEY_CAPSLOCK, LED_CAPSL}, {KEY_SCROLLLOCK, LED_SCROLLL}};
        Compositor ^= static_cast<std::uint8_t>(1U << LightOfKey.at(Code));
        for (auto& [Fd, Device] : FDevices) {
            if (Device.Taken)
                SetLights(Device, Compositor);
        }
    }

    long FNow = 0;
    std::map<int, TDevice> FDevices;
    std::multimap<long, std::function<void()>> FLater;
};

// Sources whose session is a Wayland one, with the given keyboard.
class TWaylandSources final : public TKeyboardSources {
public:
    explicit TWaylandSources(std::unique_ptr<TLockKeyboard> Keyboard) : FKeyboard(std::move(Keyboard)) {}

    bool SessionIsWayland() override { return true; }
    std::unique_ptr<TLockKeyboard> OpenWayland() override { return std::move(FKeyboard); }
    const char* DisplayName() override { return nullptr; }
    std::unique_ptr<TLockKeyboard> OpenX11(const std::string& /*Name*/) override { return nullptr; }
    std::unique_ptr<TLockKeyboard> OpenConsole() override { return nullptr; }

private:
    std::unique_ptr<TLockKeyboard> FKeyboard;
};

constexpr std::uint8_t Num = 1U << LED_NUML;
constexpr std::uint8_t Caps = 1U << LED_CAPSL;

const std::vector<std::string> MakeBoth = {
    "Open", "Create(3,Brimsel)", "Open", "Create(4,Brimsel)", "Write(3: LED0=1 SYN)", "Write(4: LED0=0 SYN)"};
const std::vector<std::string> DestroyBoth = {"Destroy(3)", "Destroy(4)"};

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> Parts)
{
    std::vector<std::string> All;
    for (const auto& Part : Parts)
        All.insert(All.end(), Part.begin(), Part.end());
    return All;
}

std::string Strike(int Fd, int Key)
{
    const std::string K = "KEY" + std::to_string(Key);
    return "Write(" + std::to_string(Fd) + ": " + K + "=1 SYN " + K + "=0 SYN)";
}

const std::u16string NotTaken =
    u"The Wayland compositor did not take the keyboard Brimsel made through /dev/uinput within 10 seconds";

struct TCase {
    const char* Name;
    std::uint8_t Compositor;
    std::uint8_t Console;
    std::vector<long> TakenAfter;
    bool StrikesSwitch;
    TKeyType KeyCode;
    bool bOn;
    std::vector<std::string> Calls;
    std::uint8_t CompositorAfter;
    std::u16string Error;
};

// The rows are broken by hand, so that each case still reads as one row.
// clang-format off
const TCase Cases[] = {
    // The lit device reports a compositor whose Num Lock is off, the dark one one whose Num Lock is on.
    {"OnFromOff", 0, 0, {1500, 1500}, true, ktNumLock, true,
     Join({MakeBoth, {Strike(3, KEY_NUMLOCK)}, DestroyBoth}), Num, u""},
    {"OnWhenOn", Num, 0, {1500, 1500}, true, ktNumLock, true, Join({MakeBoth, DestroyBoth}), Num, u""},
    {"OffFromOn", Num | Caps, 0, {1500, 1500}, true, ktNumLock, false,
     Join({MakeBoth, {Strike(4, KEY_NUMLOCK)}, DestroyBoth}), Caps, u""},
    {"OffWhenOff", Caps, 0, {1500, 1500}, true, ktNumLock, false, Join({MakeBoth, DestroyBoth}), Caps, u""},
    // The console's Num Lock light reaches both devices when they are made; it is not the compositor's.
    {"ConsoleLightIsNotTheCompositors", 0, Num, {1500, 1500}, true, ktNumLock, true,
     Join({MakeBoth, {Strike(3, KEY_NUMLOCK)}, DestroyBoth}), Num, u""},
    {"ConsoleOffCompositorOn", Num, 0, {1500, 1500}, true, ktNumLock, true, Join({MakeBoth, DestroyBoth}), Num, u""},
    // The device taken first agrees with the compositor and stays silent; the state comes from the other.
    {"StateFromTheDeviceTakenLater", Num, 0, {1000, 4000}, true, ktNumLock, false,
     Join({MakeBoth, {Strike(4, KEY_NUMLOCK)}, DestroyBoth}), 0, u""},
    {"OnlyOneDeviceTaken", 0, 0, {Never, 2000}, true, ktNumLock, true, Join({MakeBoth, DestroyBoth}), 0, NotTaken},
    {"NeverTaken", 0, 0, {Never, Never}, true, ktNumLock, true, Join({MakeBoth, DestroyBoth}), 0, NotTaken},
    {"TakenJustInTime", Num, 0, {Never, 9900}, true, ktNumLock, false,
     Join({MakeBoth, {Strike(4, KEY_NUMLOCK)}, DestroyBoth}), 0, u""},
    {"StrikeWithoutEffect", 0, 0, {1500, 1500}, false, ktNumLock, true,
     Join({MakeBoth, {Strike(3, KEY_NUMLOCK)}, DestroyBoth}), 0, u"Num Lock is still off after switching it on"},
    {"CapsLock", Num, 0, {1500, 1500}, true, ktCapsLock, true,
     Join({{"Open", "Create(3,Brimsel)", "Open", "Create(4,Brimsel)", "Write(3: LED1=1 SYN)", "Write(4: LED1=0 SYN)",
            Strike(3, KEY_CAPSLOCK)}, DestroyBoth}), Num | Caps, u""},
};
// clang-format on

void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class WaylandKeyboardTest : public testing::TestWithParam<TCase> {};

TEST_P(WaylandKeyboardTest, CallsAndOutcome)
{
    const TCase& Case = GetParam();
    TFakeInput Input;
    Input.Compositor = Case.Compositor;
    Input.Console = Case.Console;
    Input.TakenAfter = Case.TakenAfter;
    Input.StrikesSwitch = Case.StrikesSwitch;

    std::u16string Error;
    {
        TWaylandSources Sources(std::make_unique<TWaylandKeyboard>(Input));
        TLinuxLockKeys LockKeys(Sources);
        try {
            LockKeys.SetLedState(Case.KeyCode, Case.bOn);
        } catch (const EKeyboardError& E) {
            Error = E.Message();
        }
    }

    EXPECT_EQ(Input.Calls, Case.Calls);
    EXPECT_EQ(Error, Case.Error);
    EXPECT_EQ(Input.Compositor, Case.CompositorAfter);
    // Each of the two waits, for the device to be taken and for the answer, is bounded.
    EXPECT_LE(Input.Elapsed(), 2 * std::chrono::duration_cast<milliseconds>(CompositorBound).count());
}

INSTANTIATE_TEST_SUITE_P(Table, WaylandKeyboardTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

struct TFailureCase {
    const char* Name;
    int OpenError;
    int OpenFails;
    int CreateError;
    int CreateFails;
    std::vector<std::string> Calls;
    std::u16string Error;
};

// clang-format off
const TFailureCase FailureCases[] = {
    {"NoUinput", ENOENT, 0, 0, 0, {"Open"},
     u"No /dev/uinput, through which Brimsel switches the lock keys of a Wayland session: the kernel's uinput module "
     u"is not loaded (modprobe uinput)"},
    {"UinputNotWritable", EACCES, 0, 0, 0, {"Open"},
     u"Cannot open /dev/uinput, through which Brimsel switches the lock keys of a Wayland session: Permission denied "
     u"(root may; a udev rule tagging it uaccess grants it to the user at the seat, see man Brimsel)"},
    {"SecondOpenFailsFirstDeviceGoes", EMFILE, 1, 0, 0, {"Open", "Create(3,Brimsel)", "Open", "Destroy(3)"},
     u"Cannot open /dev/uinput, through which Brimsel switches the lock keys of a Wayland session: Too many open "
     u"files"},
    {"DeviceRefused", 0, 0, EINVAL, 1, {"Open", "Create(3,Brimsel)", "Open", "Create(4,Brimsel)", "Destroy(4)",
                                        "Destroy(3)"},
     u"Cannot make a keyboard through /dev/uinput: Invalid argument"},
};
// clang-format on

void PrintTo(const TFailureCase& Case, std::ostream* Out) { *Out << Case.Name; }

class WaylandKeyboardFailureTest : public testing::TestWithParam<TFailureCase> {};

TEST_P(WaylandKeyboardFailureTest, ReportedAndCleanedUp)
{
    const TFailureCase& Case = GetParam();
    TFakeInput Input;
    Input.OpenError = Case.OpenError;
    Input.OpenFails = Case.OpenFails;
    Input.CreateError = Case.CreateError;
    Input.CreateFails = Case.CreateFails;

    std::u16string Error;
    {
        TWaylandSources Sources(std::make_unique<TWaylandKeyboard>(Input));
        TLinuxLockKeys LockKeys(Sources);
        try {
            LockKeys.SetLedState(ktNumLock, true);
        } catch (const EKeyboardError& E) {
            Error = E.Message();
        }
    }

    EXPECT_EQ(Input.Calls, Case.Calls);
    EXPECT_EQ(Error, Case.Error);
}

INSTANTIATE_TEST_SUITE_P(Table, WaylandKeyboardFailureTest, testing::ValuesIn(FailureCases),
                         testing::PrintToStringParamName());

struct TOpenCase {
    const char* Name;
    TWaylandSession Session;
    std::map<std::string, int> ConnectError;
    std::vector<std::string> Calls;
    std::u16string Error;
};

// clang-format off
const TOpenCase OpenCases[] = {
    {"NameInTheRuntimeDirectory", {"wayland-1", "/run/user/1000"}, {},
     {"Connect(/run/user/1000/wayland-1)", "Close(9)"}, u""},
    {"AbsolutePath", {"/tmp/compositor", "/run/user/1000"}, {}, {"Connect(/tmp/compositor)", "Close(9)"}, u""},
    {"NoNameIsWayland0", {"", "/run/user/1000"}, {}, {"Connect(/run/user/1000/wayland-0)", "Close(9)"}, u""},
    {"NoRuntimeDirectory", {"wayland-1", ""}, {}, {},
     u"Cannot find the Wayland compositor's socket wayland-1: XDG_RUNTIME_DIR is not set"},
    {"NoCompositor", {"wayland-1", "/run/user/1000"}, {{"/run/user/1000/wayland-1", ECONNREFUSED}},
     {"Connect(/run/user/1000/wayland-1)"},
     u"Cannot reach the Wayland compositor at /run/user/1000/wayland-1 (WAYLAND_DISPLAY): Connection refused"},
    {"NoSocket", {"wayland-9", "/run/user/1000"}, {{"/run/user/1000/wayland-9", ENOENT}},
     {"Connect(/run/user/1000/wayland-9)"},
     u"Cannot reach the Wayland compositor at /run/user/1000/wayland-9 (WAYLAND_DISPLAY): No such file or directory"},
};
// clang-format on

void PrintTo(const TOpenCase& Case, std::ostream* Out) { *Out << Case.Name; }

class OpenWaylandKeyboardTest : public testing::TestWithParam<TOpenCase> {};

TEST_P(OpenWaylandKeyboardTest, CompositorAnswersFirst)
{
    const TOpenCase& Case = GetParam();
    TFakeInput Input;
    TFakeSockets Sockets;
    Sockets.ConnectError = Case.ConnectError;

    std::u16string Error;
    try {
        EXPECT_NE(OpenWaylandKeyboard(Input, Sockets, Case.Session), nullptr);
    } catch (const EKeyboardError& E) {
        Error = E.Message();
    }

    EXPECT_EQ(Sockets.Calls, Case.Calls);
    EXPECT_EQ(Error, Case.Error);
    EXPECT_TRUE(Input.Calls.empty()) << "no device is made before the first read";
}

INSTANTIATE_TEST_SUITE_P(Table, OpenWaylandKeyboardTest, testing::ValuesIn(OpenCases),
                         testing::PrintToStringParamName());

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
