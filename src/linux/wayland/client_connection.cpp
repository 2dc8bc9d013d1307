// The round trip of the run's connection: libwayland-client's reading
// protocol (prepare, flush, poll, read, dispatch), each wait within what is
// left of the run, and the read given up on every way out.
#include "wayland/client_connection.h"

#include "keyboard_error.h"
#include "system_error.h"
#include "utf8.h"

#include <wayland-client-protocol.h>

#include <cerrno>
#include <poll.h>
#include <string>
#include <unistd.h>

namespace {

// The listeners' shapes, as wayland-scanner's header gives them for
// wl_registry and wl_callback, with the proxies as the library hands them.
struct TRegistryListener {
    void (*Global)(void*, wl_proxy*, std::uint32_t, const char*, std::uint32_t);
    void (*GlobalRemove)(void*, wl_proxy*, std::uint32_t);
};
struct TCallbackListener {
    void (*Done)(void*, wl_proxy*, std::uint32_t);
};
static_assert(sizeof(TRegistryListener) == sizeof(wl_registry_listener));
static_assert(sizeof(TCallbackListener) == sizeof(wl_callback_listener));

void OnDone(void* Data, wl_proxy* /*Callback*/, std::uint32_t /*Serial*/) { *static_cast<bool*>(Data) = true; }

/// A proxy of the program's own, destroyed when it goes.
class TOwnedProxy {
public:
    TOwnedProxy(const TWaylandClientLibrary& Library, wl_proxy* Proxy) : FLibrary(Library), FProxy(Proxy) {}
    TOwnedProxy(const TOwnedProxy&) = delete;
    TOwnedProxy& operator=(const TOwnedProxy&) = delete;
    ~TOwnedProxy()
    {
        if (FProxy != nullptr)
            FLibrary.ProxyDestroy(FProxy);
    }
    wl_proxy* Get() const { return FProxy; }

private:
    const TWaylandClientLibrary& FLibrary;
    wl_proxy* FProxy;
};

// NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the library's display is its first proxy
wl_proxy* AsProxy(wl_display* Display) { return reinterpret_cast<wl_proxy*>(Display); }

}  // namespace

TClientConnection::TClientConnection(const TWaylandClientLibrary& Library, int Fd)
    : FLibrary(Library),
      FDisplay(Library.DisplayConnectToFd(Fd))
{
    static TRegistryListener RegistryListener = {OnGlobal, OnGlobalRemoved};
    if (FDisplay == nullptr)
        throw EKeyboardError(u"Cannot begin the Wayland connection: " + SystemErrorText(errno));
    wl_proxy* Display = AsProxy(FDisplay);
    FRegistry = FLibrary.ProxyMarshalFlags(Display, WL_DISPLAY_GET_REGISTRY, FLibrary.RegistryInterface,
                                           FLibrary.ProxyGetVersion(Display), 0, nullptr);
    if (FRegistry == nullptr || FLibrary.ProxyAddListener(FRegistry, ListenerFunctions(RegistryListener), this) != 0) {
        const int Error = errno;
        if (FRegistry != nullptr)
            FLibrary.ProxyDestroy(FRegistry);
        FLibrary.DisplayDisconnect(FDisplay);
        throw EKeyboardError(u"Cannot ask the Wayland compositor for its globals: " + SystemErrorText(Error));
    }
}

TClientConnection::~TClientConnection()
{
    FLibrary.ProxyDestroy(FRegistry);
    FLibrary.DisplayDisconnect(FDisplay);
}

void TClientConnection::RoundTrip(std::chrono::steady_clock::time_point Deadline)
{
    ForgetWaylandClientLog();
    wl_proxy* Display = AsProxy(FDisplay);
    const TOwnedProxy Callback(FLibrary,
                               FLibrary.ProxyMarshalFlags(Display, WL_DISPLAY_SYNC, FLibrary.CallbackInterface,
                                                          FLibrary.ProxyGetVersion(Display), 0, nullptr));
    if (Callback.Get() == nullptr)
        Fail();
    static TCallbackListener CallbackListener = {OnDone};
    bool bDone = false;
    if (FLibrary.ProxyAddListener(Callback.Get(), ListenerFunctions(CallbackListener), &bDone) != 0)
        Fail();
    while (!bDone) {
        if (!ReadAndDispatch(Deadline))
            throw EKeyboardError(u"The Wayland compositor did not answer " + WithinCompositorBound());
    }
}

bool TClientConnection::ReadAndDispatch(std::chrono::steady_clock::time_point Deadline)
{
    // What is queued already is handled first: the library reads only once
    // nothing is.
    if (FLibrary.DisplayPrepareRead(FDisplay) != 0) {
        if (FLibrary.DisplayDispatchPending(FDisplay) < 0)
            Fail();
        return true;
    }
    // The requests go out before the wait; a socket too full to take them
    // all is waited on for room as well.
    short Events = POLLIN;
    if (FLibrary.DisplayFlush(FDisplay) < 0) {
        if (errno != EAGAIN) {
            FLibrary.DisplayCancelRead(FDisplay);
            Fail();
        }
        Events |= POLLOUT;
    }
    const auto Left = std::chrono::ceil<std::chrono::milliseconds>(Deadline - std::chrono::steady_clock::now()).count();
    if (Left <= 0) {
        FLibrary.DisplayCancelRead(FDisplay);
        return false;
    }
    pollfd Watched = {FLibrary.DisplayGetFd(FDisplay), Events, 0};
    const int Ready = poll(&Watched, 1, static_cast<int>(Left));
    if (Ready < 0) {
        const int Error = errno;
        FLibrary.DisplayCancelRead(FDisplay);
        if (Error == EINTR)
            return true;
        throw EKeyboardError(u"Cannot wait for the Wayland compositor: " + SystemErrorText(Error));
    }
    if ((Watched.revents & (POLLIN | POLLHUP | POLLERR)) == 0) {
        FLibrary.DisplayCancelRead(FDisplay);
        return true;
    }
    if (FLibrary.DisplayReadEvents(FDisplay) < 0 || FLibrary.DisplayDispatchPending(FDisplay) < 0)
        Fail();
    return true;
}

wl_proxy* TClientConnection::Bind(const TOfferedGlobal& Global, const wl_interface* Interface, std::uint32_t Version)
{
    wl_proxy* Bound = FLibrary.ProxyMarshalFlags(FRegistry, WL_REGISTRY_BIND, Interface, Version, 0, Global.Name,
                                                 Interface->name, Version, nullptr);
    if (Bound == nullptr)
        Fail();
    return Bound;
}

void TClientConnection::Fail()
{
    const int Error = FLibrary.DisplayGetError(FDisplay);
    const std::string Log = WaylandClientLastLog();
    if (std::uint32_t Code = 0; LoggedErrorCode(Log, "wl_display", Code))
        throw EKeyboardError(ProtocolErrorLine("wl_display", Code, Log));
    if (Error == EPROTO) {
        const wl_interface* Interface = nullptr;
        std::uint32_t Id = 0;
        const std::uint32_t Code = FLibrary.DisplayGetProtocolError(FDisplay, &Interface, &Id);
        throw EKeyboardError(ProtocolErrorLine(Interface != nullptr ? Interface->name : nullptr, Code, Log));
    }
    if (Error == EPIPE || Error == ECONNRESET)
        throw EKeyboardError(u"The Wayland compositor closed the connection");
    throw EKeyboardError(u"Cannot talk to the Wayland compositor: " + SystemErrorText(Error != 0 ? Error : errno));
}

void TClientConnection::OnGlobal(void* Data, wl_proxy* /*Registry*/, std::uint32_t Name, const char* Interface,
                                 std::uint32_t Version)
{
    NoteGlobal(static_cast<TClientConnection*>(Data)->FGlobals, Interface, Name, Version);
}

void TClientConnection::OnGlobalRemoved(void* Data, wl_proxy* /*Registry*/, std::uint32_t Name)
{
    NoteGlobalRemoved(static_cast<TClientConnection*>(Data)->FGlobals, Name);
}

std::u16string ProtocolErrorLine(const char* Interface, std::uint32_t Code, const std::string& Log)
{
    std::u16string Line = u"The Wayland compositor refused Brimsel's request (" +
                          Utf8ToText(Interface != nullptr ? Interface : "an unknown interface") + u" error " +
                          Utf8ToText(std::to_string(Code)) + u")";
    const std::string Text = ProtocolErrorText(Log, Code);
    if (!Text.empty())
        Line += u": " + Utf8ToText(Text);
    return Line;
}

std::unique_ptr<TClientConnection> OpenClientConnection(TSocketCalls& Sockets, const TWaylandSession& Session)
{
    // The socket first: where no compositor is there, that is what the user
    // is to read, whether or not the library is installed.
    const int Fd = ConnectToCompositor(Sockets, Session);
    TLibraryFailure Failure;
    const TWaylandClientLibrary* Library = WaylandClient(Failure);
    if (Library == nullptr) {
        Sockets.Close(Fd);
        throw EKeyboardError(u"Cannot load " + Utf8ToText(Failure.File) +
                             u", through which Brimsel talks to the Wayland compositor: " + Utf8ToText(Failure.Reason));
    }
    return std::make_unique<TClientConnection>(*Library, Fd);
}
