// The talk with the session's compositor: whether the session has one, where
// its socket is, and the connection to it, on which the program asks for its
// globals and for round trips and reads what it answers.
#pragma once

#include "wayland/socket_calls.h"
#include "wayland/wire.h"

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

/// How long a run gives the compositor for all it is waited for: to accept
/// the connection, to answer each round trip, to take a new keyboard and to
/// answer each stroke, each wait ending by the one deadline; milliseconds on
/// a real machine, seconds in a slow one.
constexpr std::chrono::seconds CompositorBound{10};

/// CompositorBound as an error line gives it: "within 10 seconds".
std::u16string WithinCompositorBound();

/// What the environment says about the session.
struct TWaylandSession {
    std::string Display;  // WAYLAND_DISPLAY; empty when it is not set
    std::string RuntimeDir;  // XDG_RUNTIME_DIR, where a relative Display lives
    std::u16string NamedBy = u"WAYLAND_DISPLAY";  // what gave Display, as error lines name it
};

/// Whether the session is a Wayland one: WAYLAND_DISPLAY set and not empty,
/// or XDG_SESSION_TYPE "wayland". Either may be nullptr.
bool IsWaylandSession(const char* WaylandDisplay, const char* SessionType);

/// Connects to the socket of the session's compositor, found as Wayland's
/// own clients find it, within CompositorBound; the connection's descriptor.
/// Raises EKeyboardError where the socket cannot be found or reached.
int ConnectToCompositor(TSocketCalls& Sockets, const TWaylandSession& Session);

/// The connection to the compositor, kept for the run and closed when it
/// goes: the ids of the objects the program asks for, and what the
/// compositor has sent on it. It never waits: the caller waits on Fd
/// between reads.
class TCompositorConnection {
public:
    TCompositorConnection(TSocketCalls& Sockets, int Fd) : FSockets(Sockets), FFd(Fd) {}
    TCompositorConnection(const TCompositorConnection&) = delete;
    TCompositorConnection& operator=(const TCompositorConnection&) = delete;
    ~TCompositorConnection() { FSockets.Close(FFd); }

    int Fd() const { return FFd; }
    /// Asks for a round trip (wl_display.sync), after the compositor's
    /// globals (wl_display.get_registry) where bGlobals, in one write; the
    /// id of the callback whose done event answers it. Raises EKeyboardError
    /// where the request cannot be written.
    std::uint32_t AskRoundTrip(bool bGlobals);
    /// Reads what the compositor has sent, without waiting, and tells
    /// whether it answers the round trip Callback; Globals, when given, is
    /// then filled with the globals announced before the answer. Raises
    /// EKeyboardError where the compositor refused a request, closed the
    /// connection or sent what cannot be read, or the read fails.
    bool ReadAnswer(std::uint32_t Callback, std::vector<TWaylandGlobal>* Globals);

private:
    void Receive();

    TSocketCalls& FSockets;
    int FFd;
    std::uint32_t FRegistry = 0;
    std::uint32_t FNextId = WaylandFirstClientId;
    std::string FReceived;  // what the compositor has sent on the connection
};
