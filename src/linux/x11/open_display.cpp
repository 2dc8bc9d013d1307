#include "x11/open_display.h"

#include "ascii_text.h"
#include "fd_io.h"
#include "keyboard_error.h"
#include "utf8.h"
#include "x11/authority.h"
#include "x11/connection.h"
#include "x11/display_name.h"
#include "x11/error.h"
#include "x11/refusal.h"
#include "x11/reply_bytes.h"
#include "x11/setup_reader.h"
#include "x11/socket.h"
#include "x11/xcb_library.h"
#include "x11/xwayland.h"

#include <fcntl.h>
#include <unistd.h>

namespace {

/// Standard error closed while libxcb sets the connection up: where the
/// server refuses it, libxcb writes the server's reason there, and the reason
/// belongs in the program's own error line instead (AskXRefusalReason).
/// libxcb opens no file in the meantime that could take its place.
class TQuietStdErr {
public:
    // The copy is made above the standard streams, as every descriptor of
    // the program's own is.
    TQuietStdErr() : FSaved(fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1))
    {
        if (FSaved)
            close(STDERR_FILENO);
    }
    TQuietStdErr(const TQuietStdErr&) = delete;
    TQuietStdErr& operator=(const TQuietStdErr&) = delete;
    ~TQuietStdErr()
    {
        if (FSaved)
            dup2(FSaved.Get(), STDERR_FILENO);
    }

private:
    TFd FSaved;
};

/// The cookie for the server at the other end of Fd, from the authority file's bytes.
std::optional<TXAuthCookie> CookieFor(int Fd, std::string_view File, int Display)
{
    if (File.empty())
        return std::nullopt;
    sockaddr_storage Peer{};
    socklen_t Length = sizeof Peer;
    if (getpeername(Fd, reinterpret_cast<sockaddr*>(&Peer), &Length) != 0)
        Peer.ss_family = AF_UNIX;
    char Host[256] = {};
    if (gethostname(Host, sizeof Host - 1) != 0)
        Host[0] = '\0';
    return FindXAuthCookie(File, XAuthAddress(Peer, Host), Display);
}

/// libxcb's connection to the X display Name, set up within Deadline, which
/// then watches its socket; Screen is the screen the name gives.
TXcbConnectionPtr Connect(const std::string& Name, int& Screen, TXDeadline& Deadline)
{
    TXDisplayName Where;
    if (!ParseXDisplayName(Name, Where))
        throw XOpenError(Name, u"not a display name");
    Screen = Where.Screen;
    const std::string File = ReadXAuthority(Name, Deadline);
    TFd Fd = OpenXSocket(Name, Where, Deadline);
    const std::optional<TSocketPeer> Peer = SocketPeer(Fd.Get());
    // libxcb takes the cookie's bytes as char*.
    std::optional<TXAuthCookie> Cookie = CookieFor(Fd.Get(), File, Where.Display);
    xcb_auth_info_t Auth{};
    if (Cookie) {
        Auth.namelen = static_cast<int>(Cookie->Name.size());
        Auth.name = Cookie->Name.data();
        Auth.datalen = static_cast<int>(Cookie->Data.size());
        Auth.data = Cookie->Data.data();
    }
    const TXcbLibrary& Library = Xcb();
    TXcbConnectionPtr Connection;
    {
        const TQuietStdErr Quiet;
        // libxcb owns the socket from here on, and closes it.
        Connection.reset(Library.ConnectToFd(Fd.Release(), Cookie ? &Auth : nullptr));
    }
    const bool bSetUp = Library.ConnectionHasError(Connection.get()) == 0;
    if (!bSetUp) {
        // A failed setup has closed the socket already.
        Deadline.Watch(-1);
        Connection.reset();
    }
    // XWayland's lock keys are not the session's, whether it takes this
    // client or refuses it (the user's XWayland refuses root, say).
    if (const std::optional<TXWaylandServer> Server = XWaylandBehind(Peer))
        throw EXWaylandDisplay(Name, *Server);
    if (bSetUp)
        return Connection;
    std::string Reason;
    if (!Deadline.Passed()) {
        try {
            Reason = AskXRefusalReason(OpenXSocket(Name, Where, Deadline), Cookie, Deadline);
        } catch (const EKeyboardError&) {
            // Not reached again: the reason stays unknown.
        }
    }
    if (Deadline.Passed())
        throw XRequestError(Name, "the connection", {TXFailure::xfTimedOut, 0, 0, {}});
    if (!Reason.empty())
        throw EKeyboardError(u"The X display " + Utf8ToText(Name) + u" refused the connection: " + Utf8ToText(Reason));
    throw XRequestError(Name, "the connection setup", {TXFailure::xfLost, 0, 0, {}});
}

}  // namespace

void TXcbDisconnect::operator()(xcb_connection_t* Connection) const { Xcb().Disconnect(Connection); }

TXOpenDisplay OpenXDisplay(const std::string& Name)
{
    // The libraries first, before the bound starts: loading them is no part
    // of the conversation with the server.
    const TXcbLibrary& Library = Xcb();
    // Filled in member by member, so that a failure on the way takes the
    // bound away before the connection, as the display's own end does.
    TXOpenDisplay Display;
    Display.Deadline = std::make_unique<TXDeadline>(Name);
    int Screen = 0;
    Display.Connection = Connect(Name, Screen, *Display.Deadline);
    // The setup's counts are checked before the screen the name gives is
    // looked for among them.
    const TXReply<TXSetup> Setup = ReadXSetup(TXBytes::OfSetup(Library.GetSetup(Display.Connection.get())));
    if (Setup.Failure != TXFailure::xfNone)
        throw XMalformedError(Name, "connection setup", Setup.Reason);
    if (Screen < 0 || static_cast<std::size_t>(Screen) >= Setup.Value.Roots.size()) {
        throw EKeyboardError(u"The X display " + Utf8ToText(Name) + u" has no screen " +
                             AsciiToText(std::to_string(Screen)));
    }
    Display.Root = Setup.Value.Roots[static_cast<std::size_t>(Screen)];
    Display.MinKeycode = Setup.Value.MinKeycode;
    Display.MaxKeycode = Setup.Value.MaxKeycode;
    return Display;
}
