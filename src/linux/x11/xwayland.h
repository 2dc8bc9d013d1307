// Whether an X display is XWayland, whose lock keys are a copy of its own
// that the Wayland compositor and the keyboard light never see: switching
// them changes nothing the user sees, so a run must not report it as done.
// The X protocol does not say (Debian 12's Xwayland has no extension of its
// own); the kernel does, with no request at all: the peer of a local X
// socket is the process that listens on it, which is Xwayland itself or the
// compositor that made the socket and started Xwayland on it.
#pragma once

#include "keyboard_error.h"

#include <optional>
#include <string>

/// The process behind an XWayland display: the Xwayland server, or the
/// compositor that started it, and that process's user.
struct TXWaylandServer {
    int Pid = 0;
    unsigned Uid = 0;
    std::string Name;  // the process's name, as /proc gives it
};

/// Whether the process Pid of user Uid, as ProcDir (/proc) shows it, is
/// Xwayland or has started Xwayland (one of its threads' children is).
std::optional<TXWaylandServer> XWaylandServerOf(int Pid, unsigned Uid, const std::string& ProcDir);

/// The X display a run was to switch is XWayland. Raised as the display is
/// opened, before any request: the caller may reach the compositor instead.
class EXWaylandDisplay final : public EKeyboardError {
public:
    EXWaylandDisplay(const std::string& DisplayName, TXWaylandServer Server);
    const TXWaylandServer& Server() const { return FServer; }

private:
    TXWaylandServer FServer;
};

/// The process at the other end of a local socket, as the kernel names it.
struct TSocketPeer {
    int Pid = 0;
    unsigned Uid = 0;
};

/// The peer of the socket Fd; none where the kernel names none (TCP).
std::optional<TSocketPeer> SocketPeer(int Fd);

/// Whether the X server behind Peer (the peer of its socket, taken when it
/// was connected) is XWayland; none for any other server, or no peer. Asked
/// once the server has answered the connection setup, since a compositor may
/// start Xwayland only when the first client connects.
std::optional<TXWaylandServer> XWaylandBehind(const std::optional<TSocketPeer>& Peer);
