// GNOME's way's policy: what is read, when the session is started and a key
// struck, when the switch counts as done, and how each failure of the bus is
// told.
#include "mutter/keyboard.h"

#include "ascii_text.h"
#include "keyboard_error.h"
#include "system_error.h"
#include "utf8.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <string_view>

namespace {

/// What mutter calls one lock key: its state property (none for Scroll
/// Lock, whose state mutter does not tell) and its keysym.
struct TRemoteKey {
    // Read through ForKey(), which cppcheck does not follow.
    // cppcheck-suppress unusedStructMember
    const char* Property;
    std::uint32_t Keysym;
};

constexpr TPerKey<TRemoteKey> RemoteKeys = {{{"CapsLockState", 0xffe5}, {"NumLockState", 0xff7f}, {nullptr, 0xff14}}};

/// The property read when the keyboard is opened, to learn whether this
/// mutter has the lock state properties at all.
constexpr const char* ProbedProperty = "NumLockState";

constexpr std::string_view ErrorPrefix = "org.freedesktop.DBus.Error.";

/// Whether an error with this name says that what was asked for is not
/// there: no such name on the bus, or no such object, interface, method or
/// property behind it. GDBus, which mutter uses, calls a missing property
/// invalid arguments.
bool SaysNotThere(std::string_view Name)
{
    if (!Name.starts_with(ErrorPrefix))
        return false;
    Name.remove_prefix(ErrorPrefix.size());
    constexpr std::array<std::string_view, 7> Absent = {"ServiceUnknown",   "NameHasNoOwner", "UnknownObject",
                                                        "UnknownInterface", "UnknownMethod",  "UnknownProperty",
                                                        "InvalidArgs"};
    return std::find(Absent.begin(), Absent.end(), Name) != Absent.end();
}

/// RemoteDesktopBound as the words give it: "within 10 seconds".
std::u16string WithinBound()
{
    return u"within " + AsciiToText(std::to_string(RemoteDesktopBound.count())) + u" seconds";
}

/// Why Result failed, after the call's name: the peer's error with its
/// message, the reply's type, or the system's words.
std::u16string Reason(const TBusResult& Result)
{
    switch (Result.Failure) {
    case bfNone: break;
    case bfTimedOut: return u"no answer " + WithinBound();
    case bfErrorReply:
        return Utf8ToText(Result.Name) + (Result.Message.empty() ? u"" : u": " + Utf8ToText(Result.Message));
    case bfWrongType: return u"a reply of type " + Utf8ToText(Result.Message);
    case bfNoLibrary: return Utf8ToText(Result.Message);
    case bfNoBus:
    case bfSystem: return Result.Message.empty() ? SystemErrorText(Result.Error) : Utf8ToText(Result.Message);
    }
    return u"failed";
}

/// Why the way cannot be used, in a few words, where opening it failed at
/// What.
std::u16string NotUsable(const TBusResult& Result, std::u16string_view What)
{
    switch (Result.Failure) {
    case bfNoLibrary: return u"libsystemd not loadable: " + Reason(Result);
    case bfNoBus:
        // sd-bus's word for an environment that names no bus.
        if (Result.Error == ENOMEDIUM)
            return u"no session bus (neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR is set)";
        return u"no session bus: " + Reason(Result);
    case bfErrorReply:
        if (Result.Name == "org.freedesktop.DBus.Error.ServiceUnknown" ||
            Result.Name == "org.freedesktop.DBus.Error.NameHasNoOwner")
            return u"not offered";
        if (SaysNotThere(Result.Name))
            return u"not offered in this version (" + std::u16string(What) + u": " + Reason(Result) + u")";
        break;
    default: break;
    }
    return std::u16string(What) + u": " + Reason(Result);
}

/// Raises EKeyboardError saying that What failed, and why, where Result is
/// a failure.
void Check(const TBusResult& Result, std::u16string_view What)
{
    if (Result)
        return;
    throw EKeyboardError(u"GNOME's RemoteDesktop failed at " + std::u16string(What) + u": " + Reason(Result));
}

}  // namespace

TMutterKeyboard::~TMutterKeyboard()
{
    FCalls.Stop(FSession);
    FCalls.Close();
}

bool TMutterKeyboard::IsOn(TKeyType Key) { return Read(Key); }

void TMutterKeyboard::Put(TKeyType Key, bool bOn)
{
    if (Read(Key) != bOn)
        Switch(Key, bOn);
}

bool TMutterKeyboard::Reach(TKeyType Key, bool bOn)
{
    // Put ends only on a read that gives bOn, which is the read-back.
    Put(Key, bOn);
    return true;
}

void TMutterKeyboard::Switch(TKeyType Key, bool bOn)
{
    if (!FWatching) {
        Check(FCalls.WatchProperties(FSession, FDeadline), u"asking for its session's PropertiesChanged");
        FWatching = true;
    }
    if (!FStarted) {
        Check(FCalls.Start(FSession, FDeadline), u"Start");
        FStarted = true;
    }
    const std::uint32_t Keysym = ForKey(RemoteKeys, Key).Keysym;
    Check(FCalls.NotifyKeysym(FSession, Keysym, true, FDeadline), u"NotifyKeyboardKeysym (pressed)");
    Check(FCalls.NotifyKeysym(FSession, Keysym, false, FDeadline), u"NotifyKeyboardKeysym (released)");
    for (;;) {
        if (Read(Key) == bOn)
            return;
        const TDeadline Now = FCalls.Now();
        if (Now >= FDeadline) {
            throw EKeyboardError(std::u16string(LockKeyName(Key)) + u" did not turn " + (bOn ? u"on" : u"off") +
                                 u" in GNOME's RemoteDesktop " + WithinBound() + u" of the run's start (" +
                                 AsciiToText(ForKey(RemoteKeys, Key).Property) +
                                 (bOn ? u" still false)" : u" still true)"));
        }
        // A change of the property wakes the wait; where none is told, the
        // property is read again after PollInterval.
        const TBusResult Waited = FCalls.WaitForSignal(std::min(Now + PollInterval, FDeadline));
        if (!Waited && Waited.Failure != bfTimedOut)
            Check(Waited, u"waiting for its session's PropertiesChanged");
    }
}

bool TMutterKeyboard::Read(TKeyType Key)
{
    if (ForKey(RemoteKeys, Key).Property == nullptr) {
        throw EKeyboardError(u"GNOME's RemoteDesktop tells no Scroll Lock state, so Brimsel cannot switch Scroll "
                             u"Lock in a GNOME session without /dev/uinput");
    }
    if (Key == ktNumLock && FUnread) {
        const bool bKnown = *FUnread;
        FUnread.reset();
        return bKnown;
    }
    const char* Property = ForKey(RemoteKeys, Key).Property;
    bool bOn = false;
    Check(FCalls.ReadBoolean(FSession, Property, FDeadline, bOn), u"reading " + AsciiToText(Property));
    return bOn;
}

std::unique_ptr<TLockKeyboard> OpenMutterKeyboard(TRemoteDesktopCalls& Calls, TRemoteDesktopCalls::TDeadline Deadline,
                                                  std::u16string& Why)
{
    if (TBusResult Opened = Calls.OpenUserBus(); !Opened) {
        Calls.Close();
        Why = EKeyboardError::TerminalSafe(NotUsable(Opened, u"connecting"));
        return nullptr;
    }
    std::string Session;
    if (TBusResult Created = Calls.CreateSession(Deadline, Session); !Created) {
        Calls.Close();
        Why = EKeyboardError::TerminalSafe(NotUsable(Created, u"CreateSession"));
        return nullptr;
    }
    // From here the keyboard stops the session and closes the connection,
    // on the way out of this function too.
    auto Keyboard = std::make_unique<TMutterKeyboard>(Calls, Session, Deadline);
    bool bOn = false;
    if (TBusResult Read = Calls.ReadBoolean(Session, ProbedProperty, Deadline, bOn); !Read) {
        Why = EKeyboardError::TerminalSafe(NotUsable(Read, AsciiToText(ProbedProperty)));
        return nullptr;
    }
    Keyboard->Knows(bOn);
    return Keyboard;
}
