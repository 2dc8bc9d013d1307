#include "wayland/client_library.h"

#include <cstdarg>
#include <cstddef>
#include <type_traits>

namespace {

constexpr TLibrarySymbol WaylandClientSymbols[] = {
    {"wl_display_connect_to_fd", offsetof(TWaylandClientLibrary, DisplayConnectToFd)},
    {"wl_display_disconnect", offsetof(TWaylandClientLibrary, DisplayDisconnect)},
    {"wl_display_get_fd", offsetof(TWaylandClientLibrary, DisplayGetFd)},
    {"wl_display_flush", offsetof(TWaylandClientLibrary, DisplayFlush)},
    {"wl_display_prepare_read", offsetof(TWaylandClientLibrary, DisplayPrepareRead)},
    {"wl_display_cancel_read", offsetof(TWaylandClientLibrary, DisplayCancelRead)},
    {"wl_display_read_events", offsetof(TWaylandClientLibrary, DisplayReadEvents)},
    {"wl_display_dispatch_pending", offsetof(TWaylandClientLibrary, DisplayDispatchPending)},
    {"wl_display_get_error", offsetof(TWaylandClientLibrary, DisplayGetError)},
    {"wl_display_get_protocol_error", offsetof(TWaylandClientLibrary, DisplayGetProtocolError)},
    {"wl_proxy_marshal_flags", offsetof(TWaylandClientLibrary, ProxyMarshalFlags)},
    {"wl_proxy_add_listener", offsetof(TWaylandClientLibrary, ProxyAddListener)},
    {"wl_proxy_destroy", offsetof(TWaylandClientLibrary, ProxyDestroy)},
    {"wl_proxy_get_version", offsetof(TWaylandClientLibrary, ProxyGetVersion)},
    {"wl_log_set_handler_client", offsetof(TWaylandClientLibrary, LogSetHandlerClient)},
    {"wl_registry_interface", offsetof(TWaylandClientLibrary, RegistryInterface)},
    {"wl_callback_interface", offsetof(TWaylandClientLibrary, CallbackInterface)},
};

static_assert(std::is_standard_layout_v<TWaylandClientLibrary>);
static_assert(KeepsEveryField<sizeof(TWaylandClientLibrary)>(WaylandClientSymbols));

/// The library's log, dropped.
void Silent(const char* /*Format*/, va_list /*Arguments*/) {}

}  // namespace

bool LoadWaylandClientLibrary(const char* File, TWaylandClientLibrary& Library, TLibraryFailure& Failure)
{
    if (!LoadLibrarySymbols(File, WaylandClientSymbols, &Library, Failure))
        return false;
    Library.LogSetHandlerClient(Silent);
    return true;
}

const TWaylandClientLibrary* WaylandClient(TLibraryFailure& Failure)
{
    static const TLoadedLibrary<TWaylandClientLibrary> Loaded = [] {
        TLoadedLibrary<TWaylandClientLibrary> Result;
        Result.bLoaded = LoadWaylandClientLibrary(WaylandClientFile, Result.Library, Result.Failure);
        return Result;
    }();
    Failure = Loaded.Failure;
    return Loaded.bLoaded ? &Loaded.Library : nullptr;
}
