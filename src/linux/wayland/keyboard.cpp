// The Wayland keyboard's policy: when the device is taken, when a stroke makes
// the state sure, which compositors are believed, and the waits on the device
// and the connection together.
#include "wayland/keyboard.h"

#include "keyboard_error.h"
#include "system_error.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

void TWaylandKeyboard::LearnStateStrikingIfNeeded(TKeyType Key)
{
    if (FKnown)
        return;
    std::vector<TWaylandGlobal> Globals;
    RoundTrip(&Globals);
    FWritesItsState = WritesItsState(Globals);
    FDevice.Make();
    FDevice.SetLightsOn();
    FDevice.Drain();
    WaitTaken();
    if (FDevice.Lights() != AllLockLights)
        RoundTrip();
    // Silence, or every light off from a compositor that may write that to
    // any new keyboard: the state after a stroke is the compositor's own.
    if (FDevice.Lights() == AllLockLights || (FDevice.Lights() == 0 && !FWritesItsState)) {
        const std::uint8_t Before = FDevice.Lights();
        FDevice.Strike(Key);
        if (!WaitFor([this, Before] { return FDevice.Lights() != Before; }, false)) {
            throw EKeyboardError(u"The Wayland compositor did not answer a stroke of " +
                                 std::u16string(LockKeyName(Key)) +
                                 u" on the keyboard Brimsel made through /dev/uinput " + WithinCompositorBound());
        }
        RoundTrip();
    }
    FKnown = true;
    SetConsoleLights();
}

bool TWaylandKeyboard::IsOn(TKeyType Key)
{
    if (!FKnown)
        throw EKeyboardError(u"The state of the Wayland compositor's lock keys was read before it was learned");
    FDevice.Drain();
    return FDevice.IsLit(Key);
}

void TWaylandKeyboard::Put(TKeyType Key, bool bOn)
{
    if (!FKnown)
        throw EKeyboardError(u"A lock key of the Wayland compositor was switched before its state was learned");
    FDevice.Drain();
    if (FDevice.IsLit(Key) == bOn)
        return;
    FDevice.Strike(Key);
    // No answer in time leaves the light as it was, which the read that
    // follows reports.
    if (WaitFor([this, Key, bOn] { return FDevice.IsLit(Key) == bOn; }, false))
        RoundTrip();
    SetConsoleLights();
}

void TWaylandKeyboard::WaitTaken()
{
    for (;;) {
        const auto Left = std::chrono::ceil<std::chrono::milliseconds>(FRunDeadline - FInput.Now());
        if (Left.count() <= 0 ||
            !WaitFor([this] { return FDevice.Lights() != AllLockLights || FDevice.Held(); }, false, Left)) {
            throw EKeyboardError(u"The Wayland compositor did not take the keyboard Brimsel made through "
                                 u"/dev/uinput " +
                                 WithinCompositorBound());
        }
        if (FDevice.Lights() != AllLockLights)
            break;
        // Held open and not yet written to: the compositor is given a moment
        // to finish taking the device; a node closed again was only looked at.
        WaitFor([this] { return FDevice.Lights() != AllLockLights || !FDevice.Held(); }, false, SilenceBound);
        if (FDevice.Lights() != AllLockLights || FDevice.Held())
            break;
    }
    FDevice.StopWatching();
}

void TWaylandKeyboard::SetConsoleLights()
{
    // Without the terminal's own right to its flags (root's), or without
    // virtual terminals, the other keyboards' lights are left as they are:
    // they are the kernel's copy, not the state the run was asked for.
    const int Error = FInput.SetConsoleLights(FDevice.Lights());
    if (Error == 0 || Error == EACCES || Error == EPERM || Error == ENOENT || Error == ENXIO || Error == ENODEV ||
        Error == ENOTTY)
        return;
    throw EKeyboardError(u"Cannot set the virtual terminal's lights to the Wayland compositor's: " +
                         SystemErrorText(Error));
}

template <class TDone> bool TWaylandKeyboard::WaitFor(TDone Done, bool bConnection, std::chrono::milliseconds Bound)
{
    std::array<int, 3> Watched{};
    std::size_t Count = 0;
    for (const int Fd : {FDevice.Fd(), FDevice.WatchFd(), bConnection ? FCompositor.Fd() : -1}) {
        if (Fd >= 0)
            Watched[Count++] = Fd;
    }
    const std::chrono::steady_clock::time_point Deadline = std::min(FInput.Now() + Bound, FRunDeadline);
    for (;;) {
        FDevice.Drain();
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

void TWaylandKeyboard::RoundTrip(std::vector<TWaylandGlobal>* Globals)
{
    // The compositor answers once it has finished what it was doing when
    // the request came: a light it wrote may be the first of several.
    const std::uint32_t Callback = FCompositor.AskRoundTrip(Globals != nullptr);
    if (!WaitFor([this, Callback, Globals] { return FCompositor.ReadAnswer(Callback, Globals); }, true))
        throw EKeyboardError(u"The Wayland compositor did not answer " + WithinCompositorBound());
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
    // First, since a keyboard of our own is never taken by a compositor
    // that is not there, and that would take the whole bound to find out.
    const std::chrono::steady_clock::time_point RunDeadline = Input.Now() + CompositorBound;
    const int Connection = ConnectToCompositor(Sockets, Session);
    return std::make_unique<TWaylandKeyboard>(Input, Sockets, Connection, RunDeadline);
}
