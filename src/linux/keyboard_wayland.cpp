#include "keyboard_wayland.h"

#include "ascii_text.h"
#include "keyboard_error.h"
#include "system_error.h"
#include "utf8.h"

#include <linux/input-event-codes.h>

#include <cerrno>
#include <string_view>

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
    for (int I = 0; I < FMade; ++I)
        FInput.Destroy(FDevices[I].Fd);
}

bool TWaylandKeyboard::IsOn(TKeyType Key)
{
    if (FReporter == nullptr)
        MakeDevices(Key);
    Drain(*FReporter);
    return LightOn(FReporter->Lights, Key);
}

void TWaylandKeyboard::Put(TKeyType Key, bool bOn)
{
    if (FReporter == nullptr)
        MakeDevices(Key);
    const std::uint16_t Code = KeyOf(Key);
    Write(*FReporter, {{EV_KEY, Code, 1}, {EV_SYN, SYN_REPORT, 0}, {EV_KEY, Code, 0}, {EV_SYN, SYN_REPORT, 0}},
          u"strike the key on");
    // No answer in time leaves the light as it was, which the read that
    // follows reports.
    WaitFor([this, Key, bOn] { return LightOn(FReporter->Lights, Key) == bOn; });
}

void TWaylandKeyboard::MakeDevices(TKeyType Key)
{
    for (TDevice& Device : FDevices) {
        if (const int Error = FInput.Open(Device.Fd); Error != 0)
            throw EKeyboardError(CannotOpenUinput(Error));
        if (const int Error = FInput.Create(Device.Fd, DeviceName); Error != 0) {
            FInput.Destroy(Device.Fd);
            throw EKeyboardError(u"Cannot make a keyboard through /dev/uinput: " + SystemErrorText(Error));
        }
        ++FMade;
    }
    // The console wrote its lights while each device was made, so they come
    // before the echo of these writes; only a change after that echo is the
    // compositor's.
    const std::uint16_t Light = LightOf(Key);
    TDevice& LitOne = FDevices[0];
    TDevice& DarkOne = FDevices[1];
    Write(LitOne, {{EV_LED, Light, 1}, {EV_SYN, SYN_REPORT, 0}}, u"set the lights of");
    Write(DarkOne, {{EV_LED, Light, 0}, {EV_SYN, SYN_REPORT, 0}}, u"set the lights of");
    const bool Taken = WaitFor([&] {
        if (!LightOn(LitOne.Lights, Key))
            FReporter = &LitOne;
        else if (LightOn(DarkOne.Lights, Key))
            FReporter = &DarkOne;
        return FReporter != nullptr;
    });
    if (!Taken) {
        throw EKeyboardError(u"The Wayland compositor did not take the keyboard Brimsel made through /dev/uinput "
                             u"within " +
                             AsciiToText(std::to_string(CompositorBound.count())) + u" seconds");
    }
}

void TWaylandKeyboard::Drain(TDevice& Device)
{
    // Every change of a light reaches the device as an event, the echo of
    // the program's own writes included, so applying them in order keeps
    // the kernel's state.
    for (;;) {
        TInputEvent Event{};
        const int Error = FInput.Read(Device.Fd, Event);
        if (Error == EAGAIN)
            return;
        if (Error != 0)
            throw EKeyboardError(u"Cannot read the lights of the keyboard Brimsel made: " + SystemErrorText(Error));
        if (Event.Type != EV_LED || Event.Code >= 8)
            continue;
        const auto Bit = static_cast<std::uint8_t>(1U << Event.Code);
        Device.Lights = static_cast<std::uint8_t>(Event.Value != 0 ? Device.Lights | Bit : Device.Lights & ~Bit);
    }
}

void TWaylandKeyboard::Write(TDevice& Device, std::initializer_list<TInputEvent> Events, const char16_t* What)
{
    if (const int Error = FInput.Write(Device.Fd, Events.begin(), Events.size()); Error != 0) {
        throw EKeyboardError(u"Cannot " + std::u16string(What) + u" the keyboard Brimsel made: " +
                             SystemErrorText(Error));
    }
}

template <class TDone> bool TWaylandKeyboard::WaitFor(TDone Done)
{
    const std::chrono::steady_clock::time_point Deadline = FInput.Now() + CompositorBound;
    int Fds[2] = {FDevices[0].Fd, FDevices[1].Fd};
    for (;;) {
        for (int I = 0; I < FMade; ++I)
            Drain(FDevices[I]);
        if (Done())
            return true;
        const std::chrono::steady_clock::time_point Now = FInput.Now();
        if (Now >= Deadline)
            return false;
        const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - Now);
        if (const int Error = FInput.Wait(Fds, static_cast<std::size_t>(FMade), Left); Error != 0)
            throw EKeyboardError(u"Cannot wait for the Wayland compositor: " + SystemErrorText(Error));
    }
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
    // Only whether it answers: a keyboard of our own is never taken by a
    // compositor that is not there, and that would take the whole bound to
    // find out.
    int Fd = -1;
    if (const int Error = Sockets.Connect(Path, Fd); Error != 0) {
        throw EKeyboardError(u"Cannot reach the Wayland compositor at " + Utf8ToText(Path) + u" (WAYLAND_DISPLAY): " +
                             SystemErrorText(Error));
    }
    Sockets.Close(Fd);
    return std::make_unique<TWaylandKeyboard>(Input);
}
