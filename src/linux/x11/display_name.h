// Where a display name says the X server is, read by libxcb's own rules, so
// that the program reaches the server every other client of the session does.
#pragma once

#include <string>

/// The TCP port of display 0; display N listens on XTcpPort + N.
constexpr int XTcpPort = 6000;

/// How the server is reached.
enum class TXTransport {
    xtLocal,  // the local socket: Linux's abstract one, then the file
    xtTcp,  // TCP to port XTcpPort plus the display number on Host
};

/// A display name taken apart.
struct TXDisplayName {
    TXTransport Transport = TXTransport::xtLocal;
    /// For TCP: a host name or a numeric address, the brackets taken off an
    /// IPv6 one (bIPv6 then).
    std::string Host;
    bool bIPv6 = false;
    /// For the local socket: whether TCP to this host is tried where the
    /// local socket cannot be reached, as libxcb does for a name with
    /// neither host nor protocol.
    bool bTcpFallback = false;
    int Display = 0;
    int Screen = 0;
};

/// Name read as libxcb reads it: host, display and screen by
/// xcb_parse_display, and the protocol before the last '/', if any, as libxcb
/// honours it: unix/ for the local socket whatever the host, tcp/, inet/ and
/// inet6/ for TCP (to any of the host's addresses, as libxcb does) with a
/// host that is neither empty nor "unix"; without a protocol an empty host
/// or "unix" is the local socket, any other TCP; an empty one, TCP to
/// localhost where the local socket fails. A host in brackets must be
/// an IPv6 address. False where libxcb would not connect, and where a number
/// does not fit, which libxcb would wrap round into another display or screen
/// (for TCP, a port past 65535 into another port).
bool ParseXDisplayName(const std::string& Name, TXDisplayName& Parsed);
