// The session's compositor: whether the session has one, where its socket is,
// and the socket reached, which the connection (wayland/client_connection.h)
// then speaks on; and the one bound a run gives the compositor.
#pragma once

#include "wayland/socket_calls.h"

#include <chrono>
#include <optional>
#include <string>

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
    /// WAYLAND_SOCKET, where it was set: the number of a descriptor already
    /// connected to the compositor, which comes before Display.
    std::optional<std::string> Socket = std::nullopt;
};

/// Whether the session is a Wayland one: WAYLAND_DISPLAY set and not empty,
/// WAYLAND_SOCKET set, or XDG_SESSION_TYPE "wayland". Each may be nullptr.
bool IsWaylandSession(const char* WaylandDisplay, const char* SessionType, const char* WaylandSocket = nullptr);

/// The socket of the session's compositor, found as libwayland-client finds
/// it: the descriptor WAYLAND_SOCKET names, taken over (closed on exec, never
/// 0, 1 or 2), else a connection to the socket WAYLAND_DISPLAY names, made
/// within CompositorBound. Raises EKeyboardError where the socket cannot be
/// found or reached.
int ConnectToCompositor(TSocketCalls& Sockets, const TWaylandSession& Session);
