#include "wayland/keyboard.h"

#include "ascii_text.h"
#include "keyboard_error.h"
#include "system_error.h"
#include "utf8.h"

#include <linux/input-event-codes.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string_view>
#include <utility>

namespace {

constexpr const char* DeviceName = "Brimsel";

std::uint16_t LightOf(TKeyType Key)
{
    switch (Key) {
    case ktCapsLock: return LED_CAPSL;
    case ktScrollLock: return LED_SCROLLL;
    case ktNumLock: break;
    }
    return LED_NUML;
}

std::uint16_t KeyOf(TKeyType Key)
{
    switch (Key) {
    case ktCapsLock: return KEY_CAPSLOCK;
    case ktScrollLock: return KEY_SCROLLLOCK;
    case ktNumLock: break;
    }
    return KEY_NUMLOCK;
}

bool LightOn(std::uint8_t Lights, TKeyType Key) { return (Lights >> LightOf(Key) & 1U) != 0; }

// The lights the device is given, and the compositor has to change.
constexpr std::uint8_t AllLights = 1U << LED_NUML | 1U << LED_CAPSL | 1U << LED_SCROLLL;

std::u16string Seconds(std::chrono::seconds Bound) { return AsciiToText(std::to_string(Bound.count())); }

std::u16string CannotOpenUinput(int Error)
{
    if (Error == ENOENT || Error == ENODEV || Error == ENXIO) {
        return u"No /dev/uinput, through which Brimsel switches the lock keys of a Wayland session: the kernel's "
               u"uinput module is not loaded (modprobe uinput)";
    }
    std::u16string Message = u"Cannot open /dev/uinput, through which Brimsel switches the lock keys of a Wayland "
                             u"session: " +
                             SystemErrorText(Error);
    if (Error == EACCES || Error == EPERM)
        Message += u" (root may; a udev rule tagging it uaccess grants it to the user at the seat, see man Brimsel)";
    return Message;
}

}  // namespace

bool IsWaylandSession(const char* WaylandDisplay, const char* SessionType)
{
    if (WaylandDisplay != nullptr && *WaylandDisplay != '\0')
        return true;
    return SessionType != nullptr && std::string_view(SessionType) == "wayland";
}

TWaylandKeyboard::~TWaylandKeyboard()
{
    if (FDevice >= 0)
        FInput.Destroy(FDevice);
    if (FWatch >= 0)
        FInput.Unwatch(FWatch);
    FSockets.Close(FConnection);
}

void TWaylandKeyboard::LearnStateStrikingIfNeeded(TKeyType Key)
{
    if (!FKnown)
        Learn(Key);
}

bool TWaylandKeyboard::IsOn(TKeyType Key)
{
    if (!FKnown)
        throw EKeyboardError(u"The state of the Wayland compositor's lock keys was read before it was learned");
    Drain();
    return LightOn(FLights, Key);
}

void TWaylandKeyboard::Put(TKeyType Key, bool bOn)
{
    if (!FKnown)
        Learn(Key);
    Drain();
    if (LightOn(FLights, Key) == bOn)
        return;
    Strike(Key);
    // No answer in time leaves the light as it was, which the read that
    // follows reports.
    if (WaitFor([this, Key, bOn] { return LightOn(FLights, Key) == bOn; }, false))
        RoundTrip();
}

void TWaylandKeyboard::Learn(TKeyType Key)
{
    const std::vector<TWaylandGlobal> Globals = ReadGlobals();
    FWritesItsState = WritesItsState(Globals);
    MakeDevice();
    WaitTaken();
    if (FLights != AllLights)
        RoundTrip();
    // Silence, or every light off from a compositor that may write that to
    // any new keyboard: the state after a stroke is the compositor's own.
    if (FLights == AllLights || (FLights == 0 && !FWritesItsState)) {
        const std::uint8_t Before = FLights;
        Strike(Key);
        if (!WaitFor([this, Before] { return FLights != Before; }, false)) {
            throw EKeyboardError(
                u"The Wayland compositor did not answer a stroke of " + std::u16string(LockKeyName(Key)) +
                u" on the keyboard Brimsel made through /dev/uinput within " + Seconds(CompositorBound) + u" seconds");
        }
        RoundTrip();
    }
    FKnown = true;
}

void TWaylandKeyboard::WaitTaken()
{
    const std::chrono::steady_clock::time_point Deadline = FInput.Now() + CompositorBound;
    for (;;) {
        const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - FInput.Now());
        if (Left.count() <= 0 || !WaitFor([this] { return FLights != AllLights || Held(); }, false, Left)) {
            throw EKeyboardError(u"The Wayland compositor did not take the keyboard Brimsel made through "
                                 u"/dev/uinput within " +
                                 Seconds(CompositorBound) + u" seconds");
        }
        if (FLights != AllLights)
            break;
        // Held open and not yet written to: the compositor is given a moment
        // to finish taking the device; a node closed again was only looked at.
        WaitFor([this] { return FLights != AllLights || !Held(); }, false, SilenceBound);
        if (FLights != AllLights || Held())
            break;
    }
    StopWatching();
}

void TWaylandKeyboard::MakeDevice()
{
    if (const int Error = FInput.Open(FDevice); Error != 0) {
        FDevice = -1;
        throw EKeyboardError(CannotOpenUinput(Error));
    }
    // Without the watch (no /dev/input yet, no inotify), a compositor that
    // writes nothing cannot be told from one that has not taken the device.
    if (FInput.WatchOpens(FWatch) != 0)
        FWatch = -1;
    if (const int Error = FInput.Create(FDevice, DeviceName); Error != 0) {
        FInput.Destroy(FDevice);
        FDevice = -1;
        throw EKeyboardError(u"Cannot make a keyboard through /dev/uinput: " + SystemErrorText(Error));
    }
    // The console wrote its lights while the device was made, so they come
    // before the echo of these; only a change after that echo is the
    // compositor's.
    Write({{EV_LED, LED_NUML, 1}, {EV_LED, LED_CAPSL, 1}, {EV_LED, LED_SCROLLL, 1}, {EV_SYN, SYN_REPORT, 0}},
          u"set the lights of");
    Drain();
}

void TWaylandKeyboard::Drain()
{
    // Every change of a light reaches the device as an event, the echo of
    // the program's own writes included, so applying them in order keeps
    // the kernel's state.
    for (;;) {
        if (FDevice < 0)
            break;
        TInputEvent Event{};
        const int Error = FInput.Read(FDevice, Event);
        if (Error == EAGAIN)
            break;
        if (Error != 0)
            throw EKeyboardError(u"Cannot read the lights of the keyboard Brimsel made: " + SystemErrorText(Error));
        if (Event.Type != EV_LED || Event.Code >= 8)
            continue;
        const auto Bit = static_cast<std::uint8_t>(1U << Event.Code);
        FLights = static_cast<std::uint8_t>(Event.Value != 0 ? FLights | Bit : FLights & ~Bit);
    }
    // Read whenever the device is, so that the watch does not stay readable
    // and keep the waits from waiting; a watch that fails says no more.
    if (FWatch >= 0 && FInput.ReadOpens(FWatch, FDevice, FHolders) != 0)
        StopWatching();
}

void TWaylandKeyboard::Write(std::initializer_list<TInputEvent> Events, const char16_t* What)
{
    if (const int Error = FInput.Write(FDevice, Events.begin(), Events.size()); Error != 0) {
        throw EKeyboardError(u"Cannot " + std::u16string(What) + u" the keyboard Brimsel made: " +
                             SystemErrorText(Error));
    }
}

void TWaylandKeyboard::Strike(TKeyType Key)
{
    const std::uint16_t Code = KeyOf(Key);
    Write({{EV_KEY, Code, 1}, {EV_SYN, SYN_REPORT, 0}, {EV_KEY, Code, 0}, {EV_SYN, SYN_REPORT, 0}},
          u"strike the key on");
}

template <class TDone> bool TWaylandKeyboard::WaitFor(TDone Done, bool bConnection, std::chrono::milliseconds Bound)
{
    std::array<int, 3> Watched{};
    std::size_t Count = 0;
    for (const int Fd : {FDevice, FWatch, bConnection ? FConnection : -1}) {
        if (Fd >= 0)
            Watched[Count++] = Fd;
    }
    const std::chrono::steady_clock::time_point Deadline = FInput.Now() + Bound;
    for (;;) {
        Drain();
        if (Done())
            return true;
        const std::chrono::steady_clock::time_point Now = FInput.Now();
        if (Now >= Deadline)
            return false;
        const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - Now);
        if (const int Error = FInput.Wait(Watched.data(), Count, Left); Error != 0)
            throw EKeyboardError(u"Cannot wait for the Wayland compositor: " + SystemErrorText(Error));
    }
}

void TWaylandKeyboard::StopWatching()
{
    // Left, the watch would keep every later wait awake with the opens of
    // other devices.
    if (FWatch >= 0) {
        FInput.Unwatch(FWatch);
        FWatch = -1;
    }
}

void TWaylandKeyboard::Send(const std::string& Request)
{
    if (const int Error = FSockets.Send(FConnection, Request.data(), Request.size()); Error != 0)
        throw EKeyboardError(u"Cannot write to the Wayland compositor: " + SystemErrorText(Error));
}

void TWaylandKeyboard::RoundTrip(std::vector<TWaylandGlobal>* Globals)
{
    // The compositor answers once it has finished what it was doing when
    // the request came: a light it wrote may be the first of several.
    std::string Request;
    if (Globals != nullptr) {
        FRegistry = FNextId++;
        const std::array<std::uint8_t, 12> GetRegistry = WaylandGetRegistryRequest(FRegistry);
        Request.append(GetRegistry.begin(), GetRegistry.end());
    }
    const std::uint32_t Callback = FNextId++;
    const std::array<std::uint8_t, 12> Sync = WaylandSyncRequest(Callback);
    Request.append(Sync.begin(), Sync.end());
    Send(Request);
    if (!WaitFor([this, Callback, Globals] { return Answered(Callback, Globals); }, true)) {
        throw EKeyboardError(u"The Wayland compositor did not answer within " + Seconds(CompositorBound) + u" seconds");
    }
}

std::vector<TWaylandGlobal> TWaylandKeyboard::ReadGlobals()
{
    std::vector<TWaylandGlobal> Globals;
    RoundTrip(&Globals);
    return Globals;
}

void TWaylandKeyboard::Receive()
{
    for (;;) {
        // The globals come to a kilobyte or two: one read takes them.
        char Buffer[4096];
        std::size_t Got = 0;
        const int Error = FSockets.Receive(FConnection, Buffer, sizeof Buffer, Got);
        if (Error == EAGAIN)
            return;
        if (Error != 0)
            throw EKeyboardError(u"Cannot read from the Wayland compositor: " + SystemErrorText(Error));
        if (Got == 0)
            throw EKeyboardError(u"The Wayland compositor closed the connection");
        FReceived.append(Buffer, Got);
    }
}

bool TWaylandKeyboard::Answered(std::uint32_t Callback, std::vector<TWaylandGlobal>* Globals)
{
    Receive();
    TWaylandSyncAnswer Answer = ReadWaylandSyncAnswer(FReceived, Callback, Globals != nullptr ? FRegistry : 0);
    switch (Answer.State) {
    case ssDone:
        if (Globals != nullptr)
            *Globals = std::move(Answer.Globals);
        return true;
    case ssRefused:
        throw EKeyboardError(u"The Wayland compositor refused Brimsel's request: " + Utf8ToText(Answer.Message));
    case ssGarbled: throw EKeyboardError(u"The Wayland compositor's answer cannot be read");
    case ssWaiting: break;
    }
    return false;
}

bool WritesItsState(const std::vector<TWaylandGlobal>& Globals)
{
    // Each compositor by a global only it offers: mutter's (GNOME Shell's
    // too) and weston's. KWin needs none: it writes nothing rather than every
    // light off. A compositor that also offers wlroots' own globals (zwlr_,
    // but for the layer shell, which others have too) is taken for wlroots.
    bool bKnown = false;
    for (const TWaylandGlobal& Global : Globals) {
        const std::string& Interface = Global.Interface;
        if (Interface.starts_with("zwlr_") && Interface != "zwlr_layer_shell_v1")
            return false;
        if (Interface == "gtk_shell1" || Interface.starts_with("weston_"))
            bKnown = true;
    }
    return bKnown;
}

std::unique_ptr<TLockKeyboard> OpenWaylandKeyboard(TInputCalls& Input, TSocketCalls& Sockets,
                                                   const TWaylandSession& Session)
{
    // As Wayland's own clients find it: a relative name is in the runtime
    // directory, and no name at all means wayland-0.
    const std::string Name = Session.Display.empty() ? "wayland-0" : Session.Display;
    std::string Path = Name;
    if (Name.front() != '/') {
        if (Session.RuntimeDir.empty()) {
            throw EKeyboardError(u"Cannot find the Wayland compositor's socket " + Utf8ToText(Name) +
                                 u": XDG_RUNTIME_DIR is not set");
        }
        Path = Session.RuntimeDir + "/" + Name;
    }
    // First, since a keyboard of our own is never taken by a compositor
    // that is not there, and that would take the whole bound to find out.
    int Fd = -1;
    if (const int Error = Sockets.Connect(Path, Fd, CompositorBound); Error != 0) {
        if (Error == ETIMEDOUT) {
            throw EKeyboardError(u"The Wayland compositor at " + Utf8ToText(Path) +
                                 u" (WAYLAND_DISPLAY) did not accept the connection within " +
                                 Seconds(CompositorBound) + u" seconds");
        }
        throw EKeyboardError(u"Cannot reach the Wayland compositor at " + Utf8ToText(Path) + u" (WAYLAND_DISPLAY): " +
                             SystemErrorText(Error));
    }
    return std::make_unique<TWaylandKeyboard>(Input, Sockets, Fd);
}
