// The compositor's socket found and reached over TSocketCalls.
#include "wayland/compositor.h"

#include "ascii_text.h"
#include "keyboard_error.h"
#include "system_error.h"
#include "utf8.h"

#include <cerrno>
#include <cstdlib>
#include <string_view>

std::u16string WithinCompositorBound()
{
    return u"within " + AsciiToText(std::to_string(CompositorBound.count())) + u" seconds";
}

bool IsWaylandSession(const char* WaylandDisplay, const char* SessionType, const char* WaylandSocket)
{
    if (WaylandSocket != nullptr || (WaylandDisplay != nullptr && *WaylandDisplay != '\0'))
        return true;
    return SessionType != nullptr && std::string_view(SessionType) == "wayland";
}

namespace {

/// The descriptor WAYLAND_SOCKET's Text names, read as libwayland-client
/// reads it (strtol, the whole text), taken over.
int TakeInheritedSocket(TSocketCalls& Sockets, const std::string& Text)
{
    const int Saved = errno;
    errno = 0;
    char* End = nullptr;
    const long Number = std::strtol(Text.c_str(), &End, 10);
    const bool bNumber = errno == 0 && End != Text.c_str() && *End == '\0' && Number >= 0 && Number <= 0x7FFFFFFF;
    errno = Saved;
    if (!bNumber)
        throw EKeyboardError(u"WAYLAND_SOCKET is not a descriptor's number: " + Utf8ToText(Text));
    int Fd = -1;
    if (const int Error = Sockets.TakeOver(static_cast<int>(Number), Fd); Error != 0) {
        throw EKeyboardError(u"Cannot take the Wayland compositor's socket WAYLAND_SOCKET names (" + Utf8ToText(Text) +
                             u"): " + SystemErrorText(Error));
    }
    return Fd;
}

}  // namespace

int ConnectToCompositor(TSocketCalls& Sockets, const TWaylandSession& Session)
{
    if (Session.Socket)
        return TakeInheritedSocket(Sockets, *Session.Socket);
    // As Wayland's own clients find it: a relative name is in the runtime
    // directory, and no name at all means wayland-0.
    const std::string Name = Session.Display.empty() ? "wayland-0" : Session.Display;
    std::string Path = Name;
    if (Name.front() != '/') {
        if (Session.RuntimeDir.empty()) {
            throw EKeyboardError(u"Cannot find the Wayland compositor's socket " + Utf8ToText(Name) +
                                 u": XDG_RUNTIME_DIR is not set");
        }
        Path = Session.RuntimeDir + "/" + Name;
    }
    int Fd = -1;
    if (const int Error = Sockets.Connect(Path, Fd, CompositorBound); Error != 0) {
        if (Error == ETIMEDOUT) {
            throw EKeyboardError(u"The Wayland compositor at " + Utf8ToText(Path) + u" (" + Session.NamedBy +
                                 u") did not accept the connection " + WithinCompositorBound());
        }
        throw EKeyboardError(u"Cannot reach the Wayland compositor at " + Utf8ToText(Path) + u" (" + Session.NamedBy +
                             u"): " + SystemErrorText(Error));
    }
    return Fd;
}
