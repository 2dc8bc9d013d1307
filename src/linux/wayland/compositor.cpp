// The compositor's socket found and reached over TSocketCalls, and the round
// trips written to it and read from it with wayland/wire.*.
#include "wayland/compositor.h"

#include "ascii_text.h"
#include "keyboard_error.h"
#include "system_error.h"
#include "utf8.h"

#include <array>
#include <cerrno>
#include <string_view>
#include <utility>

std::u16string WithinCompositorBound()
{
    return u"within " + AsciiToText(std::to_string(CompositorBound.count())) + u" seconds";
}

bool IsWaylandSession(const char* WaylandDisplay, const char* SessionType)
{
    if (WaylandDisplay != nullptr && *WaylandDisplay != '\0')
        return true;
    return SessionType != nullptr && std::string_view(SessionType) == "wayland";
}

int ConnectToCompositor(TSocketCalls& Sockets, const TWaylandSession& Session)
{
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

std::uint32_t TCompositorConnection::AskRoundTrip(bool bGlobals)
{
    std::string Request;
    if (bGlobals) {
        FRegistry = FNextId++;
        const std::array<std::uint8_t, 12> GetRegistry = WaylandGetRegistryRequest(FRegistry);
        Request.append(GetRegistry.begin(), GetRegistry.end());
    }
    const std::uint32_t Callback = FNextId++;
    const std::array<std::uint8_t, 12> Sync = WaylandSyncRequest(Callback);
    Request.append(Sync.begin(), Sync.end());
    if (const int Error = FSockets.Send(FFd, Request.data(), Request.size()); Error != 0)
        throw EKeyboardError(u"Cannot write to the Wayland compositor: " + SystemErrorText(Error));
    return Callback;
}

bool TCompositorConnection::ReadAnswer(std::uint32_t Callback, std::vector<TWaylandGlobal>* Globals)
{
    Receive();
    TWaylandSyncAnswer Answer = ReadWaylandSyncAnswer(FReceived, Callback, Globals != nullptr ? FRegistry : 0);
    switch (Answer.State) {
    case ssDone:
        if (Globals != nullptr)
            *Globals = std::move(Answer.Globals);
        return true;
    case ssRefused:
        throw EKeyboardError(u"The Wayland compositor refused Brimsel's request: " + Utf8ToText(Answer.Message));
    case ssGarbled: throw EKeyboardError(u"The Wayland compositor's answer cannot be read");
    case ssWaiting: break;
    }
    return false;
}

void TCompositorConnection::Receive()
{
    for (;;) {
        // The globals come to a kilobyte or two: one read takes them.
        char Buffer[4096];
        std::size_t Got = 0;
        const int Error = FSockets.Receive(FFd, Buffer, sizeof Buffer, Got);
        if (Error == EAGAIN)
            return;
        if (Error != 0)
            throw EKeyboardError(u"Cannot read from the Wayland compositor: " + SystemErrorText(Error));
        if (Got == 0)
            throw EKeyboardError(u"The Wayland compositor closed the connection");
        FReceived.append(Buffer, Got);
    }
}
