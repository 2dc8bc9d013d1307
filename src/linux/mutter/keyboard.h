// The keyboard of a GNOME session (mutter, GNOME Shell), behind the lock-key
// seam, through mutter's own RemoteDesktop on the user's session bus, and how
// that way works. It needs neither root nor /dev/uinput: any process of the
// session's user may ask mutter for a remote-desktop session, and only the
// connection that made one may drive it.
//
// - Opening: the session bus, then org.gnome.Mutter.RemoteDesktop's
//   CreateSession, then the new session's NumLockState read once. The
//   interface is mutter's own, with no promise between versions, so it is
//   found by asking: no such name on the bus, no such method or property
//   (mutter before 40 has no lock state properties) says the way is not
//   offered, and the caller tries the next one.
// - IsOn reads the session's NumLockState or CapsLockState property, a
//   boolean (a reply of any other type is an error, not a guess). mutter
//   tells no Scroll Lock state, so Scroll Lock is not switched this way.
// - Put starts the session (only then, so that a key already in its state is
//   never struck and GNOME Shell shows nothing), sends the key's keysym
//   pressed and released, and reads the property until it has the new value,
//   waking at each PropertiesChanged of the session and reading again at
//   least every PollInterval where none comes. The switch is done only when
//   the property reads the new value.
// - The run has one bound, given when the keyboard is opened: every call and
//   every wait ends by it.
// - The session is stopped and the connection closed when the keyboard goes,
//   on every path, errors included; mutter ends the session with the
//   connection anyway.
#pragma once

#include "lock_keyboard.h"
#include "mutter/remote_desktop_calls.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>

/// How long a run gives mutter for all it waits for, from the session bus's
/// connection to the last read; a whole run took 0.2 to 1.3 s in the tests'
/// guest under QEMU without KVM.
constexpr std::chrono::seconds RemoteDesktopBound{10};

/// How often the lock property is read again while no PropertiesChanged
/// comes after a stroke.
constexpr std::chrono::milliseconds PollInterval{100};

/// The lock keys of mutter's seat, read from a remote-desktop session's
/// properties and switched with keysyms sent through it.
class TMutterKeyboard final : public TLockKeyboard {
public:
    using TDeadline = TRemoteDesktopCalls::TDeadline;

    /// Session: a session CreateSession made on Calls' connection, stopped,
    /// and the connection closed, when the keyboard goes.
    TMutterKeyboard(TRemoteDesktopCalls& Calls, std::string Session, TDeadline Deadline)
        : FCalls(Calls),
          FSession(std::move(Session)),
          FDeadline(Deadline)
    {
    }
    TMutterKeyboard(const TMutterKeyboard&) = delete;
    TMutterKeyboard& operator=(const TMutterKeyboard&) = delete;
    ~TMutterKeyboard() override;

    /// The key's state property; raises EKeyboardError where it cannot be
    /// read, and for Scroll Lock.
    bool IsOn(TKeyType Key) override;
    /// Starts the session where it is not yet, strikes the key where its
    /// property differs from bOn, and waits until the property reads bOn;
    /// raises EKeyboardError where a call fails or the new value does not
    /// come by the deadline.
    void Put(TKeyType Key, bool bOn) override;

    /// Reads the key where the last read of it has not answered yet, puts
    /// it as Put does where it differs, and takes the read that ends the
    /// switch for the read-back: no call beyond those the switch needs.
    bool Reach(TKeyType Key, bool bOn) override;
    /// The NumLockState read when the keyboard was opened, which answers the
    /// next read of Num Lock instead of a call of its own.
    void Knows(bool bNumLockOn) { FUnread = bNumLockOn; }

private:
    /// Starts the session where it is not yet, strikes the key and waits
    /// until its property reads bOn.
    void Switch(TKeyType Key, bool bOn);
    /// The key's property, read within the run's deadline.
    bool Read(TKeyType Key);

    TRemoteDesktopCalls& FCalls;
    std::string FSession;
    TDeadline FDeadline;
    std::optional<bool> FUnread;  // Num Lock's state as read last, where no read has taken it yet
    bool FStarted = false;
    bool FWatching = false;  // the session's PropertiesChanged are asked for
};

/// The keyboard of the GNOME session on the user's session bus, every call
/// ending by Deadline; nullptr where the way cannot be used (libsystemd not
/// loadable, no session bus, no RemoteDesktop, or one that refuses or says
/// nothing in time), Why then saying so in a few words for the error line of
/// the way tried next.
std::unique_ptr<TLockKeyboard> OpenMutterKeyboard(TRemoteDesktopCalls& Calls, TRemoteDesktopCalls::TDeadline Deadline,
                                                  std::u16string& Why);
