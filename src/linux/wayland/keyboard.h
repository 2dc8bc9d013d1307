// The keyboard of a Wayland session, behind the lock-key seam. No Wayland
// protocol lets a client change the lock keys, but every compositor takes a
// keyboard made through the kernel's uinput like any other: a lock key struck
// on it switches the compositor's state, and the compositor writes its lights
// to every keyboard it holds, so the state can be read from a keyboard of the
// program's own as the compositor reports it.
#pragma once

#include "lock_keyboard.h"
#include "wayland/input_calls.h"
#include "wayland/socket_calls.h"
#include "wayland/wire.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <span>
#include <string>
#include <vector>

/// How long the compositor is given to take a new keyboard, and then to
/// report a switch: milliseconds on a real machine, seconds in a slow one.
constexpr std::chrono::seconds CompositorBound{10};
/// How long a compositor that holds the device open is given to write its
/// lights before its silence is broken with a stroke.
constexpr std::chrono::seconds SilenceBound{1};

/// What the environment says about the session.
struct TWaylandSession {
    std::string Display;  // WAYLAND_DISPLAY; empty when it is not set
    std::string RuntimeDir;  // XDG_RUNTIME_DIR, where a relative Display lives
};

/// Whether the session is a Wayland one: WAYLAND_DISPLAY set and not empty,
/// or XDG_SESSION_TYPE "wayland". Either may be nullptr.
bool IsWaylandSession(const char* WaylandDisplay, const char* SessionType);

/// The compositor's lock keys, through a keyboard device of the program's
/// own. The kernel reports a light only when it changes, so the device's
/// lights are all set on once the console has written its own: the
/// compositor's first write to them says it has taken the device, and a round
/// trip on its connection lets it finish what it does then. A compositor
/// writes nothing where its state is the device's already (every lock on, or
/// under KWin, which writes only a change, every lock off); once the device's
/// node has been held open for a while (others, such as logind, open it for a
/// moment to look at it), that silence is broken with one stroke, which the
/// compositor answers with the state it then holds. Compositors built on wlroots write
/// every light off to a new keyboard whatever their state, and a stroke on
/// that keyboard leaves a state they do report; so under every compositor but
/// those known by their globals to write their real state, a report with
/// every light off is made sure of with one stroke. The device is taken away
/// again when the keyboard goes.
class TWaylandKeyboard final : public TLockKeyboard {
public:
    /// Connection: the compositor's socket, closed when the keyboard goes.
    TWaylandKeyboard(TInputCalls& Input, TSocketCalls& Sockets, int Connection)
        : FInput(Input),
          FSockets(Sockets),
          FConnection(Connection)
    {
    }
    TWaylandKeyboard(const TWaylandKeyboard&) = delete;
    TWaylandKeyboard& operator=(const TWaylandKeyboard&) = delete;
    ~TWaylandKeyboard() override;

    /// Makes the device and waits, within CompositorBound for each step, for
    /// the compositor to take it and report its state, striking Key once
    /// where the report may not be the compositor's state.
    void LearnStateStrikingIfNeeded(TKeyType Key) override;
    /// The lights the compositor has written to the device since; raises
    /// EKeyboardError before the state has been learned.
    bool IsOn(TKeyType Key) override;
    /// Strikes the key where it differs, and waits within CompositorBound
    /// for the compositor to report the new state; IsOn then shows whether
    /// it came.
    void Put(TKeyType Key, bool bOn) override;

private:
    void Learn(TKeyType Key);
    void MakeDevice();
    /// Waits within CompositorBound for the compositor to write to the
    /// device, or to hold it open in silence.
    void WaitTaken();
    void Drain();
    void Write(std::initializer_list<TInputEvent> Events, const char16_t* What);
    void Strike(TKeyType Key);
    /// Reads the device until Done holds, waiting on the device, the watch
    /// on its node and, when bConnection, the compositor's socket in
    /// between, within Bound; false when it did not come.
    template <class TDone>
    bool WaitFor(TDone Done, bool bConnection, std::chrono::milliseconds Bound = CompositorBound);
    /// Whether the device's node is held open by anyone, as far as the
    /// opens and closes read so far tell.
    bool Held() const { return FHolders > 0; }
    void StopWatching();
    void Send(const std::string& Request);
    /// Asks for a round trip; Globals, when given, is filled with the
    /// compositor's globals, asked for in the same round trip.
    void RoundTrip(std::vector<TWaylandGlobal>* Globals = nullptr);
    /// The compositor's globals, in a round trip of their own.
    std::vector<TWaylandGlobal> ReadGlobals();
    /// Reads what the compositor has sent, without waiting.
    void Receive();
    /// Whether what the compositor has sent so far answers that round trip.
    bool Answered(std::uint32_t Callback, std::vector<TWaylandGlobal>* Globals);

    TInputCalls& FInput;
    TSocketCalls& FSockets;
    int FConnection;
    int FDevice = -1;
    int FWatch = -1;  // the opens of the device's node; -1 where they cannot be watched
    int FHolders = 0;  // the node's opens less the closes of those that looked
    std::uint8_t FLights = 0;  // bit n for light n, as the kernel holds them
    bool FKnown = false;  // the lights show the compositor's state
    bool FWritesItsState = false;  // all lights off from this compositor are its state
    std::uint32_t FRegistry = 0;
    std::uint32_t FNextId = WaylandFirstClientId;
    std::string FReceived;  // what the compositor has sent on the connection
};

/// Whether a compositor announcing these globals writes its real lock state
/// to a new keyboard (GNOME's and weston), unlike those built on wlroots,
/// which write every light off; one not known to is not trusted.
bool WritesItsState(const std::vector<TWaylandGlobal>& Globals);

/// The session's keyboard, once the compositor's socket has answered; raises
/// EKeyboardError when it does not. The device is made at the first read.
std::unique_ptr<TLockKeyboard> OpenWaylandKeyboard(TInputCalls& Input, TSocketCalls& Sockets,
                                                   const TWaylandSession& Session);
