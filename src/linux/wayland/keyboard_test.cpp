// The Wayland keyboard through a fake of the kernel's input layer and of a
// compositor behind it, with its connection, driven by the Linux lock-key control
// as the program drives it: what is made and written, when the program asks
// the compositor for a round trip, where the key is struck, the failures it
// reports, and that nothing is left behind. The compositor takes one of the
// three ways seen in real ones, and announces the globals of one that does:
// it writes its state to a new keyboard (GNOME's, weston), or only where that
// state differs from the lights it last wrote there, none at first (KDE's),
// or it writes every light off to it and takes the state of the keyboard a
// key is struck on, where a new one starts with every lock off (wlroots').
// Beside the device stands the user's own keyboard, whose lights the kernel
// sets to the console's whenever a keyboard is made, which each compositor
// writes as its style has it, and whose lights a run may read (root's) before
// it makes its own.
#include "wayland/keyboard.h"

#include "keyboard_error.h"
#include "keyboard_sources_fake.h"
#include "lock_keys_linux.h"
#include "test_helpers.h"

#include <gtest/gtest.h>

#include <linux/input-event-codes.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {

using std::chrono::milliseconds;

constexpr long Never = -1;
constexpr int Watch = 5;

enum class TStyle {
    stReports,  // writes its state to a keyboard it takes
    stWritesChanges,  // writes its state to a keyboard only where it differs from what it last wrote there
    stFreshKeyboards,  // writes every light off to it; a stroke gives the seat that keyboard's own state
};

// The globals a compositor of each style announces.
const std::vector<std::string> MutterGlobals = {"wl_compositor", "wl_seat", "gtk_shell1", "xdg_wm_base"};
// Some of KWin 5.27's, as it offers them to Brimsel.
const std::vector<std::string> KWinGlobals = {
    "wl_compositor",     "zwlr_layer_shell_v1",  "zwlr_data_control_manager_v1",
    "org_kde_kwin_idle", "org_kde_plasma_shell", "kde_output_device_v2"};
// sway's: wlroots offers some of KDE's protocols too.
const std::vector<std::string> WlrootsGlobals = {"wl_compositor", "zwlr_layer_shell_v1", "zwlr_output_manager_v1",
                                                 "org_kde_kwin_server_decoration_manager", "org_kde_kwin_idle"};

/// The kernel's input layer as a uinput device sees it, the console's
/// keyboard handler, and a compositor that takes the device, answers
/// strokes on it, and answers round trips on its socket once it has
/// finished the work it is doing. Time passes only in Wait and in a round
/// trip, straight to the next thing that happens.
class TFakeSession final : public TInputCalls {
public:
    TStyle Style = TStyle::stReports;
    std::vector<std::string> Globals = MutterGlobals;
    std::uint8_t Compositor = 0;  // the compositor's lights, bit n for light n
    std::uint8_t Console = 0;  // the console's lights, which the kernel writes to every keyboard
    std::uint8_t User = 0;  // the lights of the user's own keyboard, which the compositor holds too
    int ConsoleError = 0;  // what setting the console's lights gives
    int OthersReadable = 0;  // how many other keyboards' nodes the run may open (root's): the user's, where 1
    // The lights the console was given, in order: kept apart from Calls,
    // which show the talk with the device and the compositor.
    std::vector<std::uint8_t> ConsoleWrites;
    long TakenAfter = 1500;  // ms after creation; Never for never
    long OpenedBefore = 0;  // ms before it is taken that the compositor opens its node
    long LookedAt = Never;  // ms after creation that another program opens the node for a moment
    int WatchError = 0;
    // Work that goes on after the first write, within the same piece of work:
    // the state a compositor of fresh keyboards configures for a new one, and
    // when; or how a stroke's answer ends, and when.
    long ConfiguredAfter = Never;
    std::uint8_t Configured = 0;
    long AnswerEndsAfter = Never;
    std::uint8_t AnswerEnds = 0;
    long AnswerAfter = 200;  // ms from a stroke to the compositor's new lights
    bool StrikesSwitch = true;
    long RoundTripAfter = 2;  // ms for a round trip while the compositor is idle; Never for never
    bool Closes = false;  // the compositor closes the connection instead
    std::u16string Refusal;  // the line of a protocol error instead, when not empty
    int OpenError = 0;
    int CreateError = 0;
    std::vector<std::string> Calls;
    TCompositorGlobals Offered;  // what the globals said, once asked for

    int Open(int& Fd) override
    {
        Calls.emplace_back("Open");
        if (OpenError != 0)
            return OpenError;
        Fd = 3;
        FDevice = {};
        return 0;
    }
    int WatchOpens(int& Fd) override
    {
        Calls.emplace_back("WatchOpens");
        if (WatchError != 0)
            return WatchError;
        Fd = Watch;
        return 0;
    }
    int ReadOpens(int /*Watch*/, int /*Fd*/, int& Holders) override
    {
        Holders += FOpensUnread;
        FOpensUnread = 0;
        return 0;
    }
    void Unwatch(int Fd) override { Calls.push_back("Unwatch(" + std::to_string(Fd) + ")"); }
    int Create(int Fd, const char* Name) override
    {
        Calls.push_back("Create(" + std::to_string(Fd) + "," + Name + ")");
        if (CreateError != 0)
            return CreateError;
        // The user's keyboard shows the compositor's state until the kernel
        // writes the console's to every keyboard, this one's made.
        FUserWritten = Compositor;
        User = Console;
        SetLights(Console);
        if (LookedAt != Never) {
            Later(LookedAt, [this] { Opens(1); });
            Later(LookedAt + 5, [this] { Opens(-1); });
        }
        if (TakenAfter != Never) {
            Later(TakenAfter - OpenedBefore, [this] { Opens(1); });
            Later(TakenAfter, [this] { Take(); });
        }
        return 0;
    }
    int Write(int Fd, const TInputEvent* Events, std::size_t Count) override
    {
        std::string Line = "Write(" + std::to_string(Fd) + ":";
        for (std::size_t I = 0; I < Count; ++I) {
            const TInputEvent& Event = Events[I];
            if (Event.Type == EV_SYN) {
                Line += " SYN";
            } else if (Event.Type == EV_LED) {
                Line += " LED" + std::to_string(Event.Code) + "=" + std::to_string(Event.Value);
                SetLight(Event.Code, Event.Value != 0);
            } else if (Event.Type == EV_KEY) {
                Line += " KEY" + std::to_string(Event.Code) + "=" + std::to_string(Event.Value);
                if (Event.Value == 1 && FDevice.Taken && StrikesSwitch)
                    Later(AnswerAfter, [this, Code = Event.Code] { Strike(Code); });
            }
        }
        Calls.push_back(Line + ")");
        return 0;
    }
    int Read(int Fd, TInputEvent& Event) override
    {
        if (Fd != 3 || FDevice.Gone)
            return EBADF;
        if (FDevice.Queue.empty())
            return EAGAIN;
        Event = FDevice.Queue.front();
        FDevice.Queue.pop_front();
        return 0;
    }
    int Wait(const int* Fds, std::size_t Count, milliseconds Timeout) override
    {
        for (std::size_t I = 0; I < Count; ++I) {
            const bool bReadable = Fds[I] == Watch ? FOpensUnread != 0 : !FDevice.Queue.empty();
            if (bReadable)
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
    int SetConsoleLights(std::uint8_t Lights) override
    {
        ConsoleWrites.push_back(Lights);
        if (ConsoleError != 0)
            return ConsoleError;
        // The kernel writes each light that changes to every keyboard.
        const auto Changed = static_cast<std::uint8_t>(Console ^ Lights);
        Console = Lights;
        User = static_cast<std::uint8_t>((User & ~Changed) | (Lights & Changed));
        for (const std::uint16_t Light : {LED_NUML, LED_CAPSL, LED_SCROLLL}) {
            if ((Changed >> Light & 1U) != 0)
                SetLight(Light, (Lights >> Light & 1U) != 0);
        }
        return 0;
    }
    int OtherKeyboardsLights(std::uint8_t& Lit) override
    {
        Calls.emplace_back("OtherKeyboardsLights");
        Lit = OthersReadable > 0 ? User : AllLockLights;
        return OthersReadable;
    }
    void Destroy(int Fd) override
    {
        Calls.push_back("Destroy(" + std::to_string(Fd) + ")");
        FDevice.Gone = true;
    }
    std::chrono::steady_clock::time_point Now() override
    {
        return std::chrono::steady_clock::time_point(milliseconds(FNow));
    }

    /// A round trip on the connection, the globals asked for in the same
    /// one where bGlobals; the ids are the ones a fresh connection gives.
    void RoundTrip(std::chrono::steady_clock::time_point Deadline, bool bGlobals)
    {
        if (bGlobals) {
            Calls.push_back("Registry(" + std::to_string(FNextId++) + ")");
            for (std::uint32_t Name = 1; const std::string& Interface : Globals)
                NoteGlobal(Offered, Interface.c_str(), Name++, 1);
        }
        Calls.push_back("Sync(" + std::to_string(FNextId++) + ")");
        if (Closes)
            throw EKeyboardError(u"The Wayland compositor closed the connection");
        if (!Refusal.empty())
            throw EKeyboardError(Refusal);
        const long Until = std::chrono::duration_cast<milliseconds>(Deadline.time_since_epoch()).count();
        // Work already begun is finished first.
        const long AnswerAt = RoundTripAfter == Never ? Never : FNow < FBusyUntil ? FBusyUntil : FNow + RoundTripAfter;
        const long End = AnswerAt == Never ? Until : std::min(AnswerAt, Until);
        while (!FLater.empty() && FLater.begin()->first <= End) {
            auto Next = FLater.extract(FLater.begin());
            FNow = Next.key();
            Next.mapped()();
        }
        FNow = std::max(FNow, End);
        if (AnswerAt == Never || AnswerAt > Until)
            throw EKeyboardError(u"The Wayland compositor did not answer within 10 seconds");
    }

    long Elapsed() const { return FNow; }

private:
    struct TDevice {
        bool Taken = false;
        std::uint8_t Lights = 0;
        std::uint8_t Own = 0;  // the device's own state, with a compositor of fresh keyboards
        std::uint8_t Written = 0;  // what a compositor that writes changes last wrote
        bool Gone = false;  // taken away
        std::deque<TInputEvent> Queue;
    };

    void Opens(int Count)
    {
        if (WatchError == 0)
            FOpensUnread += Count;
    }
    void Later(long After, std::function<void()> What) { FLater.emplace(FNow + After, std::move(What)); }
    // A piece of work that goes on until After ms from now.
    void Busy(long After) { FBusyUntil = std::max(FBusyUntil, FNow + After); }

    // The kernel passes a light to the device only when it changes.
    void SetLight(std::uint16_t Light, bool bOn)
    {
        const auto Bit = static_cast<std::uint8_t>(1U << Light);
        if (((FDevice.Lights & Bit) != 0) == bOn)
            return;
        FDevice.Lights ^= Bit;
        FDevice.Queue.push_back({EV_LED, Light, bOn ? 1 : 0});
    }
    void SetLights(std::uint8_t Lights)
    {
        for (const std::uint16_t Light : {LED_NUML, LED_CAPSL, LED_SCROLLL})
            SetLight(Light, (Lights >> Light & 1U) != 0);
    }
    // The compositor's state written to the device, as its style has it.
    void Report()
    {
        ReportToUser();
        if (Style == TStyle::stWritesChanges && FDevice.Written == Compositor)
            return;
        FDevice.Written = Compositor;
        SetLights(Compositor);
    }
    // The compositor's state written to the user's keyboard, on taking the
    // device and at each change: by one that writes its state, always; by
    // one that writes changes, where it differs from what it last wrote
    // there; by one of fresh keyboards only at a key struck on that one,
    // which no run does.
    void ReportToUser()
    {
        if (Style == TStyle::stFreshKeyboards || (Style == TStyle::stWritesChanges && FUserWritten == Compositor))
            return;
        FUserWritten = User = Compositor;
    }
    void Take()
    {
        FDevice.Taken = true;
        if (Style != TStyle::stFreshKeyboards) {
            FDevice.Own = Compositor;
            Report();
            return;
        }
        FDevice.Own = 0;
        SetLights(0);
        if (ConfiguredAfter != Never) {
            Busy(ConfiguredAfter);
            Later(ConfiguredAfter, [this] {
                FDevice.Own = Compositor = Configured;
                ReportToUser();
                SetLights(Compositor);
            });
        }
    }
    void Strike(std::uint16_t Code)
    {
        const std::map<std::uint16_t, std::uint16_t> LightOfKey = {
            {KEY_NUMLOCK, LED_NUML}, {KEY_CAPSLOCK, LED_CAPSL}, {KEY_SCROLLLOCK, LED_SCROLLL}};
        FDevice.Own ^= static_cast<std::uint8_t>(1U << LightOfKey.at(Code));
        Compositor = FDevice.Own;
        Report();
        if (AnswerEndsAfter != Never) {
            Busy(AnswerEndsAfter);
            Later(AnswerEndsAfter, [this] {
                FDevice.Own = Compositor = AnswerEnds;
                ReportToUser();
                SetLights(Compositor);
            });
        }
    }
    long FNow = 0;
    long FBusyUntil = 0;
    std::uint8_t FUserWritten = 0;  // what a compositor that writes changes last wrote to the user's keyboard
    int FOpensUnread = 0;  // the node's opens less its closes that the watch has not yet given
    TDevice FDevice;
    std::uint32_t FNextId = 2;  // the first id a client gives an object of its own
    std::multimap<long, std::function<void()>> FLater;
};

/// The keyboard's connection: the session's round trips, and closed when
/// it goes.
class TFakeConnection final : public TWaylandConnection {
public:
    explicit TFakeConnection(TFakeSession& Session) : FSession(Session) {}
    TFakeConnection(const TFakeConnection&) = delete;
    TFakeConnection& operator=(const TFakeConnection&) = delete;
    ~TFakeConnection() override { FSession.Calls.emplace_back("Close(9)"); }

    void RoundTrip(std::chrono::steady_clock::time_point Deadline) override
    {
        FSession.RoundTrip(Deadline, std::exchange(FFirst, false));
    }
    const TCompositorGlobals& Globals() const override { return FSession.Offered; }

private:
    TFakeSession& FSession;
    bool FFirst = true;  // the globals are asked for in the first round trip
};

/// The keyboard a run opens on the fake session: the globals' round trip
/// first, as the choice of the way has it.
std::unique_ptr<TLockKeyboard> Open(TFakeSession& Session)
{
    const std::chrono::steady_clock::time_point RunDeadline = Session.Now() + CompositorBound;
    auto Connection = std::make_unique<TFakeConnection>(Session);
    Connection->RoundTrip(RunDeadline);
    return std::make_unique<TWaylandKeyboard>(Session, std::move(Connection), RunDeadline);
}

constexpr std::uint8_t Num = 1U << LED_NUML;
constexpr std::uint8_t Caps = 1U << LED_CAPSL;
constexpr std::uint8_t Scroll = 1U << LED_SCROLLL;

// The globals, asked for before anything else.
const std::vector<std::string> Before = {"Registry(2)", "Sync(3)"};
const std::vector<std::string> Make = {"Open", "WatchOpens", "Create(3,Brimsel)", "Write(3: LED0=1 LED1=1 LED2=1 SYN)"};
// Where the compositor may write every light off to a new keyboard (wlroots, or one not known to report its
// state), the other keyboards' lights are read first, for the locks a stroke there could lose; the device,
// once made, sets them to the console's.
const std::vector<std::string> ReadOthers = {"OtherKeyboardsLights"};
const std::vector<std::string> Gone = {"Destroy(3)", "Close(9)"};
const std::vector<std::string> GoneWatched = {"Destroy(3)", "Unwatch(5)", "Close(9)"};
// The device written to: no more watching, and a round trip after.
const std::vector<std::string> Taken = {"Unwatch(5)", "Sync(4)"};
// The device held open and not written to.
const std::vector<std::string> Silent = {"Unwatch(5)"};

std::string Strike(int Key)
{
    const std::string K = "KEY" + std::to_string(Key);
    return "Write(3: " + K + "=1 SYN " + K + "=0 SYN)";
}

std::string Sync(int Callback) { return "Sync(" + std::to_string(Callback) + ")"; }

const std::u16string NotTaken =
    u"The Wayland compositor did not take the keyboard Brimsel made through /dev/uinput within 10 seconds";

struct TCase {
    const char* Name;
    std::function<void(TFakeSession&)> Setup;
    TKeyType KeyCode;
    bool bOn;
    std::vector<std::string> Calls;
    std::uint8_t CompositorAfter;
    std::u16string Error;
};

void Kde(TFakeSession& S)
{
    S.Style = TStyle::stWritesChanges;
    S.Globals = KWinGlobals;
}
void Wlroots(TFakeSession& S)
{
    S.Style = TStyle::stFreshKeyboards;
    S.Globals = WlrootsGlobals;
}

const std::u16string StrokeUnanswered = u"The Wayland compositor did not answer a stroke of Num Lock on the keyboard "
                                        u"Brimsel made through /dev/uinput within 10 seconds";

// The rows are broken by hand, so that each case still reads as one row.
// clang-format off
const TCase Cases[] = {
    // A compositor known to report its state: the report stands, every light off included.
    {"OnWhenOn", [](TFakeSession& S) { S.Compositor = Num; }, ktNumLock, true, Join({Before, Make, Taken, Gone}), Num,
     u""},
    {"OffFromOn", [](TFakeSession& S) { S.Compositor = Num | Caps; }, ktNumLock, false,
     Join({Before, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5)}, Gone}), Caps, u""},
    {"OffWhenOffAnotherLightOn", [](TFakeSession& S) { S.Compositor = Caps; }, ktNumLock, false,
     Join({Before, Make, Taken, Gone}), Caps, u""},
    {"OnWhenOffAnotherLightOn", [](TFakeSession& S) { S.Compositor = Scroll; }, ktNumLock, true,
     Join({Before, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5)}, Gone}), Scroll | Num, u""},
    {"OnFromEveryLightOff", [](TFakeSession&) {}, ktNumLock, true,
     Join({Before, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5)}, Gone}), Num, u""},
    {"OffWhenEveryLightOff", [](TFakeSession&) {}, ktNumLock, false, Join({Before, Make, Taken, Gone}), 0, u""},
    {"WestonOffWhenEveryLightOff", [](TFakeSession& S) { S.Globals = {"wl_compositor", "weston_desktop_shell"}; },
     ktNumLock, false, Join({Before, Make, Taken, Gone}), 0, u""},
    // Opened first and written a moment later, within the bound on its silence.
    {"WrittenAfterTheOpen", [](TFakeSession& S) { S.OpenedBefore = 300; S.Compositor = Num; }, ktNumLock, true,
     Join({Before, Make, Taken, Gone}), Num, u""},
    // Another program's look at the node (logind's, to see whether it has a power key) is not a compositor
    // holding it: the silence that follows is not broken with a stroke that no compositor would read.
    {"LookedAtThenWritten", [](TFakeSession& S) { S.LookedAt = 100; S.Compositor = Num; }, ktNumLock, true,
     Join({Before, Make, Taken, Gone}), Num, u""},
    {"LookedAtThenHeldSilent", [](TFakeSession& S) { Kde(S); S.LookedAt = 100; }, ktNumLock, true,
     Join({Before, ReadOthers, Make, Silent, {Strike(KEY_NUMLOCK), Sync(4)}, Gone}), Num, u""},
    {"LookedAtNeverTaken", [](TFakeSession& S) { S.LookedAt = 100; S.TakenAfter = Never; }, ktNumLock, true,
     Join({Before, Make, GoneWatched}), 0, NotTaken},
    // A compositor not known to report its state: every light off is made sure of with a stroke.
    {"UnknownOnFromEveryLightOff", [](TFakeSession& S) { S.Globals = {"wl_compositor"}; }, ktNumLock, true,
     Join({Before, ReadOthers, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5)}, Gone}), Num, u""},
    {"UnknownOffWhenEveryLightOff", [](TFakeSession& S) { S.Globals = {"wl_compositor"}; }, ktNumLock, false,
     Join({Before, ReadOthers, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5), Strike(KEY_NUMLOCK), Sync(6)}, Gone}), 0, u""},
    {"KdeProtocolsAloneAreNotKWin", [](TFakeSession& S) {
         S.Globals = {"wl_compositor", "org_kde_kwin_server_decoration_manager", "org_kde_kwin_idle"}; },
     ktNumLock, false, Join({Before, ReadOthers, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5), Strike(KEY_NUMLOCK), Sync(6)}, Gone}),
     0, u""},
    {"MuttersGlobalBesideWlrootsOwn", [](TFakeSession& S) {
         S.Globals = {"gtk_shell1", "zwlr_screencopy_manager_v1"}; },
     ktNumLock, false, Join({Before, ReadOthers, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5), Strike(KEY_NUMLOCK), Sync(6)}, Gone}),
     0, u""},
    {"UnknownOffWhenOffAnotherLightOn", [](TFakeSession& S) { S.Globals = {}; S.Compositor = Caps; }, ktNumLock,
     false, Join({Before, ReadOthers, Make, Taken, Gone}), Caps, u""},
    // The console's lights reach the device while it is made; they are not the compositor's.
    {"ConsoleLightIsNotTheCompositors", [](TFakeSession& S) { S.Console = Num | Caps; S.Compositor = Caps; },
     ktNumLock, true, Join({Before, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5)}, Gone}), Caps | Num, u""},
    // A compositor that writes only changes says nothing while every light is off; once the device is
    // held open, a stroke makes it speak.
    {"KdeOnFromEveryLightOff", [](TFakeSession& S) { Kde(S); }, ktNumLock, true,
     Join({Before, ReadOthers, Make, Silent, {Strike(KEY_NUMLOCK), Sync(4)}, Gone}), Num, u""},
    {"KdeOffWhenEveryLightOff", [](TFakeSession& S) { Kde(S); }, ktNumLock, false,
     Join({Before, ReadOthers, Make, Silent, {Strike(KEY_NUMLOCK), Sync(4), Strike(KEY_NUMLOCK), Sync(5)}, Gone}), 0, u""},
    {"KdeOnWhenOn", [](TFakeSession& S) { Kde(S); S.Compositor = Num; }, ktNumLock, true,
     Join({Before, ReadOthers, Make, Taken, Gone}), Num, u""},
    {"KdeOffWhenOffAnotherLightOn", [](TFakeSession& S) { Kde(S); S.Compositor = Caps; }, ktNumLock, false,
     Join({Before, ReadOthers, Make, Taken, Gone}), Caps, u""},
    {"KdeOffFromOn", [](TFakeSession& S) { Kde(S); S.Compositor = Num; }, ktNumLock, false,
     Join({Before, ReadOthers, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5)}, Gone}), 0, u""},
    {"KdeSilentStrokeUnanswered", [](TFakeSession& S) { Kde(S); S.StrikesSwitch = false; },
     ktNumLock, true, Join({Before, ReadOthers, Make, Silent, {Strike(KEY_NUMLOCK)}, Gone}), 0, StrokeUnanswered},
    // Without the watch, silence cannot be told from a compositor that has not taken the device.
    {"KdeUnwatched", [](TFakeSession& S) { Kde(S); S.WatchError = ENOENT; }, ktNumLock, true,
     Join({Before, ReadOthers, Make, Gone}), 0, NotTaken},
    // Every light on already: the compositor's write changes nothing the device could report.
    {"EveryLightOnAlready", [](TFakeSession& S) { S.Compositor = Num | Caps | Scroll; }, ktNumLock, false,
     Join({Before, Make, Silent, {Strike(KEY_NUMLOCK), Sync(4)}, Gone}), Caps | Scroll, u""},
    {"EveryLightOnAlreadyUnwatched", [](TFakeSession& S) { S.Compositor = Num | Caps | Scroll; S.WatchError = EMFILE; },
     ktNumLock, false, Join({Before, Make, Gone}), Num | Caps | Scroll, NotTaken},
    // A compositor of fresh keyboards reports every light off whatever its state.
    {"WlrootsOnWhenOn", [](TFakeSession& S) { Wlroots(S); S.Compositor = Num; },
     ktNumLock, true, Join({Before, ReadOthers, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5)}, Gone}), Num, u""},
    {"WlrootsOffFromOn", [](TFakeSession& S) { Wlroots(S); S.Compositor = Num; }, ktNumLock, false,
     Join({Before, ReadOthers, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5), Strike(KEY_NUMLOCK), Sync(6)}, Gone}), 0, u""},
    // The round trip after the first write waits for the rest of that work: here the state the
    // compositor configures for a new keyboard, after its first write of every light off.
    {"ConfiguredAfterTheFirstWrite", [](TFakeSession& S) {
         Wlroots(S); S.ConfiguredAfter = 300; S.Configured = Num; },
     ktNumLock, true, Join({Before, ReadOthers, Make, Taken, Gone}), Num, u""},
    // ... and after the answer to a stroke, for its end: here the answer is taken back.
    {"AnswerTakenBackInTheSameWork", [](TFakeSession& S) {
         S.Compositor = Caps; S.AnswerEndsAfter = 50; S.AnswerEnds = Caps; },
     ktNumLock, true, Join({Before, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5)}, Gone}), Caps,
     u"Num Lock is still off after switching it on"},
    {"NeverTaken", [](TFakeSession& S) { S.TakenAfter = Never; }, ktNumLock, true,
     Join({Before, Make, GoneWatched}), 0, NotTaken},
    {"TakenJustInTime", [](TFakeSession& S) { S.TakenAfter = 9900; S.Compositor = Num; }, ktNumLock, true,
     Join({Before, Make, Taken, Gone}), Num, u""},
    // The bound is the run's, not each wait's: taken that late, no time is left for the switch's answer.
    {"RunBoundLeavesNoTimeToSwitch", [](TFakeSession& S) { S.TakenAfter = 9900; S.Compositor = Num; }, ktNumLock,
     false, Join({Before, Make, Taken, {Strike(KEY_NUMLOCK)}, Gone}), Num,
     u"Num Lock is still on after switching it off"},
    // A stroke under wlroots gives the seat this keyboard's locks, every other one off: where the other
    // keyboards can be read (root's), each lock lit on them is struck on again here; where they cannot, it is lost.
    {"WlrootsOnKeepsCapsLockAsRoot", [](TFakeSession& S) {
         Wlroots(S); S.Compositor = S.User = Caps; S.OthersReadable = 1; },
     ktNumLock, true, Join({Before, ReadOthers, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5), Strike(KEY_CAPSLOCK), Sync(6)}, Gone}),
     Num | Caps, u""},
    {"WlrootsOffKeepsCapsAndScrollLockAsRoot", [](TFakeSession& S) {
         Wlroots(S); S.Compositor = S.User = Num | Caps | Scroll; S.OthersReadable = 1; },
     ktNumLock, false, Join({Before, ReadOthers, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5), Strike(KEY_CAPSLOCK), Sync(6),
                                                   Strike(KEY_SCROLLLOCK), Sync(7), Strike(KEY_NUMLOCK), Sync(8)}, Gone}),
     Caps | Scroll, u""},
    {"WlrootsOnWhenOffKeepsNothingUnlit", [](TFakeSession& S) { Wlroots(S); S.OthersReadable = 2; },
     ktNumLock, true, Join({Before, ReadOthers, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5)}, Gone}), Num, u""},
    {"WlrootsLosesCapsLockAsUser", [](TFakeSession& S) { Wlroots(S); S.Compositor = S.User = Caps; },
     ktNumLock, true, Join({Before, ReadOthers, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5)}, Gone}), Num, u""},
    // Compositors of one state for the seat keep the other locks themselves: nothing more is struck.
    {"ReportingKeepsCapsLockItself", [](TFakeSession& S) { S.Compositor = S.User = Caps; S.OthersReadable = 1; },
     ktNumLock, true, Join({Before, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5)}, Gone}), Num | Caps, u""},
    {"KdeKeepsCapsLockItself", [](TFakeSession& S) { Kde(S); S.Compositor = S.User = Caps; S.OthersReadable = 1; },
     ktNumLock, true, Join({Before, ReadOthers, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5)}, Gone}), Num | Caps, u""},
    {"WlrootsStrokeUnanswered", [](TFakeSession& S) { Wlroots(S); S.StrikesSwitch = false; }, ktNumLock, false,
     Join({Before, ReadOthers, Make, Taken, {Strike(KEY_NUMLOCK)}, Gone}), 0, StrokeUnanswered},
    {"StrokeWithoutEffect", [](TFakeSession& S) { S.Compositor = Caps; S.StrikesSwitch = false; }, ktNumLock, true,
     Join({Before, Make, Taken, {Strike(KEY_NUMLOCK)}, Gone}), Caps, u"Num Lock is still off after switching it on"},
    {"CapsLock", [](TFakeSession& S) { S.Compositor = Num; }, ktCapsLock, true,
     Join({Before, Make, Taken, {Strike(KEY_CAPSLOCK), Sync(5)}, Gone}), Num | Caps, u""},
    // The connection fails the round trip.
    {"RoundTripUnanswered", [](TFakeSession& S) { S.Compositor = Num; S.RoundTripAfter = Never; }, ktNumLock, true,
     Join({Before, {"Close(9)"}}), Num, u"The Wayland compositor did not answer within 10 seconds"},
    {"ConnectionClosed", [](TFakeSession& S) { S.Compositor = Num; S.Closes = true; }, ktNumLock, true,
     Join({Before, {"Close(9)"}}), Num, u"The Wayland compositor closed the connection"},
    {"Refused", [](TFakeSession& S) { S.Compositor = Num; S.Refusal = u"refused"; }, ktNumLock, true,
     Join({Before, {"Close(9)"}}), Num, u"refused"},
};
// clang-format on

void PrintTo(const TCase& Case, std::ostream* Out) { *Out << Case.Name; }

class WaylandKeyboardTest : public testing::TestWithParam<TCase> {};

TEST_P(WaylandKeyboardTest, CallsAndOutcome)
{
    const TCase& Case = GetParam();
    TFakeSession Session;
    Case.Setup(Session);

    std::u16string Error;
    {
        TFakeKeyboardSources Sources;
        Sources.Wayland = true;
        Sources.Make = [&Session](const std::string&) { return Open(Session); };
        TLinuxLockKeys LockKeys(Sources);
        Error = KeyboardErrorOf([&] { LockKeys.SetLedState(Case.KeyCode, Case.bOn); });
    }

    EXPECT_EQ(Session.Calls, Case.Calls);
    EXPECT_EQ(Error, Case.Error);
    EXPECT_EQ(Session.Compositor, Case.CompositorAfter);
    // Once the run has switched the key, the user's own keyboard shows the
    // compositor's state, whatever the console's was.
    if (Case.Error.empty()) {
        EXPECT_EQ(Session.User, Session.Compositor) << "the user's keyboard's lights";
    }
    // Every wait (for the device to be taken, for each round trip and each
    // answer) ends by the run's one bound.
    EXPECT_LE(Session.Elapsed(), std::chrono::duration_cast<milliseconds>(CompositorBound).count());
}

INSTANTIATE_TEST_SUITE_P(Table, WaylandKeyboardTest, testing::ValuesIn(Cases), testing::PrintToStringParamName());

// Put with no read between it and the learning strikes only where the
// learned state differs: not where the learning's own stroke has already made
// it the one asked for, and not again once it has switched.
TEST(WaylandKeyboard, PutAloneStrikesOnlyWhereTheStateDiffers)
{
    struct TPutCase {
        const char* Name;
        std::function<void(TFakeSession&)> Setup;
        std::vector<std::string> Calls;
    };
    const TPutCase PutCases[] = {
        {"Differs", [](TFakeSession&) {}, Join({Before, Make, Taken, {Strike(KEY_NUMLOCK), Sync(5)}, Gone})},
        {"MadeSoByTheLearning", Kde, Join({Before, ReadOthers, Make, Silent, {Strike(KEY_NUMLOCK), Sync(4)}, Gone})},
    };
    for (const TPutCase& Case : PutCases) {
        SCOPED_TRACE(Case.Name);
        TFakeSession Session;
        Case.Setup(Session);
        {
            const std::unique_ptr<TLockKeyboard> Keyboard = Open(Session);
            Keyboard->LearnStateStrikingIfNeeded(ktNumLock);
            Keyboard->Put(ktNumLock, true);
            Keyboard->Put(ktNumLock, true);
            EXPECT_TRUE(Keyboard->IsOn(ktNumLock));
        }
        EXPECT_EQ(Session.Calls, Case.Calls);
        EXPECT_EQ(Session.Compositor, Num);
    }
}

// The state is learned in one step, the only one that strikes to learn it; a
// read or a switch before it is refused before anything is made or struck.
TEST(WaylandKeyboard, ReadOrPutBeforeTheStateIsLearnedIsRefused)
{
    struct TEarlyCase {
        const char* Name;
        std::function<void(TWaylandKeyboard&)> Step;
        std::u16string Error;
    };
    const TEarlyCase EarlyCases[] = {
        {"IsOn", [](TWaylandKeyboard& K) { (void)K.IsOn(ktNumLock); },
         u"The state of the Wayland compositor's lock keys was read before it was learned"},
        {"Put", [](TWaylandKeyboard& K) { K.Put(ktNumLock, true); },
         u"A lock key of the Wayland compositor was switched before its state was learned"},
    };
    for (const TEarlyCase& Case : EarlyCases) {
        SCOPED_TRACE(Case.Name);
        TFakeSession Session;
        {
            TWaylandKeyboard Keyboard(Session, std::make_unique<TFakeConnection>(Session),
                                      Session.Now() + CompositorBound);
            EXPECT_EQ(KeyboardErrorOf([&] { Case.Step(Keyboard); }), Case.Error);
        }
        EXPECT_EQ(Session.Calls, std::vector<std::string>{"Close(9)"});
    }
}

// The console is given the compositor's lights once the state is learned
// and again after a switch; where the run may not set them (a user's, or no
// virtual terminals), the switch still stands and the lights stay the
// console's; any other failure is the run's.
TEST(WaylandKeyboard, ConsoleGivenTheCompositorsLights)
{
    struct TConsoleCase {
        const char* Name;
        bool bOn;
        int ConsoleError;
        std::vector<std::uint8_t> ConsoleWrites;
        std::uint8_t User;
        std::u16string Error;
    };
    const TConsoleCase ConsoleCases[] = {
        {"Learned", true, 0, {Num}, Num, u""},
        {"LearnedThenSwitched", false, 0, {Num, 0}, 0, u""},
        {"NotRoot", true, EACCES, {Num}, Caps, u""},
        {"NotTheTerminalsOwn", false, EPERM, {Num, 0}, 0, u""},
        {"NoVirtualTerminals", true, ENOENT, {Num}, Caps, u""},
        {"NotAVirtualTerminal", true, ENOTTY, {Num}, Caps, u""},
        {"Failed",
         true,
         EIO,
         {Num},
         Caps,
         u"Cannot set the virtual terminal's lights to the Wayland compositor's: Input/output error"},
    };
    for (const TConsoleCase& Case : ConsoleCases) {
        SCOPED_TRACE(Case.Name);
        TFakeSession Session;
        Kde(Session);
        Session.Compositor = Num;
        Session.Console = Caps;
        Session.ConsoleError = Case.ConsoleError;
        std::u16string Error;
        {
            TFakeKeyboardSources Sources(Open(Session), true);
            TLinuxLockKeys LockKeys(Sources);
            Error = KeyboardErrorOf([&] { LockKeys.SetLedState(ktNumLock, Case.bOn); });
        }
        EXPECT_EQ(Session.ConsoleWrites, Case.ConsoleWrites);
        EXPECT_EQ(Session.User, Case.User);
        EXPECT_EQ(Error, Case.Error);
    }
}

struct TFailureCase {
    const char* Name;
    int OpenError;
    int CreateError;
    std::vector<std::string> Calls;
    std::u16string Error;
};

// clang-format off
const TFailureCase FailureCases[] = {
    {"NoUinput", ENOENT, 0, {"Registry(2)", "Sync(3)", "Open", "Close(9)"},
     u"No /dev/uinput, through which Brimsel switches the lock keys of a Wayland session: the kernel's uinput module "
     u"is not loaded (modprobe uinput)"},
    {"UinputNotWritable", EACCES, 0, {"Registry(2)", "Sync(3)", "Open", "Close(9)"},
     u"Cannot open /dev/uinput, through which Brimsel switches the lock keys of a Wayland session: Permission denied "
     u"(root may; a udev rule tagging it uaccess grants it to the user at the seat, see man Brimsel)"},
    {"TooManyFiles", EMFILE, 0, {"Registry(2)", "Sync(3)", "Open", "Close(9)"},
     u"Cannot open /dev/uinput, through which Brimsel switches the lock keys of a Wayland session: Too many open "
     u"files"},
    {"DeviceRefused", 0, EINVAL, {"Registry(2)", "Sync(3)", "Open", "WatchOpens", "Create(3,Brimsel)", "Destroy(3)", "Unwatch(5)", "Close(9)"},
     u"Cannot make a keyboard through /dev/uinput: Invalid argument"},
};
// clang-format on

void PrintTo(const TFailureCase& Case, std::ostream* Out) { *Out << Case.Name; }

class WaylandKeyboardFailureTest : public testing::TestWithParam<TFailureCase> {};

TEST_P(WaylandKeyboardFailureTest, ReportedAndCleanedUp)
{
    const TFailureCase& Case = GetParam();
    TFakeSession Session;
    Session.OpenError = Case.OpenError;
    Session.CreateError = Case.CreateError;

    std::u16string Error;
    {
        TFakeKeyboardSources Sources(Open(Session), true);
        TLinuxLockKeys LockKeys(Sources);
        Error = KeyboardErrorOf([&] { LockKeys.SetLedState(ktNumLock, true); });
    }

    EXPECT_EQ(Session.Calls, Case.Calls);
    EXPECT_EQ(Error, Case.Error);
}

INSTANTIATE_TEST_SUITE_P(Table, WaylandKeyboardFailureTest, testing::ValuesIn(FailureCases),
                         testing::PrintToStringParamName());

}  // namespace
