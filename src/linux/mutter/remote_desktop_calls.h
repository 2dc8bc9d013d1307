// The seam between GNOME's way and the session bus: what the way asks of
// mutter's RemoteDesktop (org.gnome.Mutter.RemoteDesktop and the sessions it
// makes), in the bus's own terms, each call ending by a deadline, each
// failure a value, never thrown.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

/// How a call to the bus failed.
enum TBusFailure {
    bfNone,  // it did not
    bfNoLibrary,  // libsystemd could not be loaded; Message says why
    bfNoBus,  // the user's session bus could not be reached; Error says why
    bfTimedOut,  // no reply by the deadline
    bfErrorReply,  // the peer, or the bus for it, replied with an error: Name, Message
    bfWrongType,  // a reply of another type than the call's; Message is the type it had
    bfSystem,  // the call itself failed; Error says why
};

/// What one call gave: bfNone, or the failure and what tells it.
struct TBusResult {
    TBusFailure Failure = bfNone;
    int Error = 0;  // the errno value of bfNoBus and bfSystem
    std::string Name;  // the D-Bus error's name, such as org.freedesktop.DBus.Error.ServiceUnknown
    std::string Message;  // the D-Bus error's message, the library's failure, or the reply's type

    explicit operator bool() const { return Failure == bfNone; }
};

/// The calls GNOME's way makes on the session bus. Session is an object path
/// that CreateSession gave. Each call that waits for a reply gives up at
/// Deadline (bfTimedOut), and is not made once it has passed.
class TRemoteDesktopCalls {
public:
    using TDeadline = std::chrono::steady_clock::time_point;

    virtual ~TRemoteDesktopCalls() = default;

    /// Connects to the user's session bus (DBUS_SESSION_BUS_ADDRESS, else
    /// XDG_RUNTIME_DIR's bus), on a descriptor above 2.
    virtual TBusResult OpenUserBus() = 0;
    /// org.gnome.Mutter.RemoteDesktop.CreateSession: Session is the object
    /// path of the new session.
    virtual TBusResult CreateSession(TDeadline Deadline, std::string& Session) = 0;
    /// Asks the bus for Session's PropertiesChanged signals, so that
    /// WaitForSignal wakes at a change of its properties.
    virtual TBusResult WatchProperties(const std::string& Session, TDeadline Deadline) = 0;
    /// org.freedesktop.DBus.Properties.Get of the session's Property (such
    /// as NumLockState), which must be a boolean.
    virtual TBusResult ReadBoolean(const std::string& Session, const char* Property, TDeadline Deadline,
                                   bool& bValue) = 0;
    /// The session's Start.
    virtual TBusResult Start(const std::string& Session, TDeadline Deadline) = 0;
    /// The session's NotifyKeyboardKeysym: Keysym pressed (bPressed) or
    /// released.
    virtual TBusResult NotifyKeysym(const std::string& Session, std::uint32_t Keysym, bool bPressed,
                                    TDeadline Deadline) = 0;
    /// Returns when a signal WatchProperties asked for has come (bfNone) or
    /// at Until (bfTimedOut), whichever is first.
    virtual TBusResult WaitForSignal(TDeadline Until) = 0;
    /// The session's Stop, sent without waiting for its reply: closing the
    /// connection ends the session too, so nothing rests on it.
    virtual void Stop(const std::string& Session) = 0;
    /// Closes the connection; nothing of it is left.
    virtual void Close() = 0;
    /// The monotonic clock the deadlines are on.
    virtual TDeadline Now() = 0;
};

/// The real calls, over libsystemd's sd-bus, loaded on the first
/// OpenUserBus.
std::unique_ptr<TRemoteDesktopCalls> MakeSystemRemoteDesktopCalls();
