// The login session the program runs in, as logind files it, and the
// compositor socket of a Wayland session's user. The environment may not
// say: sudo, su and pkexec drop WAYLAND_DISPLAY, XDG_RUNTIME_DIR and
// XDG_SESSION_TYPE, and keep DISPLAY, which in a Wayland session names
// XWayland, whose lock keys are a copy the compositor never sees. The process
// stays in its session's control group all the same.
//
// The files are read rather than asked of libsystemd's sd-login: two small
// reads cost far less than loading the library, and every X11 and console
// run makes them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

/// A logind session.
struct TLogindSession {
    std::string Id;  // as in session-ID.scope
    std::string Type;  // TYPE: "wayland", "x11", "tty", "mir", "unspecified"
    unsigned Uid = 0;  // the session's user
};

/// The session whose control group the process is in, from its cgroup file
/// (/proc/self/cgroup) and logind's record of it under SessionsDir
/// (/run/systemd/sessions); none outside a session (a system service) or
/// without logind.
std::optional<TLogindSession> SessionOf(const std::string& CgroupFile, const std::string& SessionsDir);

/// The session id in one line of a cgroup file: ID where the line's path
/// holds a unit session-ID.scope; empty otherwise.
std::string SessionIdInCgroupLine(std::string_view Line);

/// The compositor socket in RuntimeDir (a Wayland session's user's runtime
/// directory): its one wayland-N socket; empty where it has none, or more
/// than one, which would leave it to a guess.
std::string CompositorSocketIn(const std::string& RuntimeDir);
