#include "wayland/client_library.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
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
    {"wl_proxy_get_id", offsetof(TWaylandClientLibrary, ProxyGetId)},
    {"wl_log_set_handler_client", offsetof(TWaylandClientLibrary, LogSetHandlerClient)},
    {"wl_registry_interface", offsetof(TWaylandClientLibrary, RegistryInterface)},
    {"wl_callback_interface", offsetof(TWaylandClientLibrary, CallbackInterface)},
};

static_assert(std::is_standard_layout_v<TWaylandClientLibrary>);
static_assert(KeepsEveryField<sizeof(TWaylandClientLibrary)>(WaylandClientSymbols));

/// The library's last log line. Its log handler is one for the process and
/// is handed no context of the caller's, so what it keeps can only be the
/// process's too.
// NOLINTNEXTLINE(cppcoreguidelines-avoid-non-const-global-variables): see above
char LastLog[512] = {};

/// The library's log, kept as its last line and written nowhere.
void Kept(const char* Format, va_list Arguments)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-vararg): the library hands over a printf format
    std::vsnprintf(LastLog, sizeof LastLog, Format, Arguments);
}

}  // namespace

bool LoadWaylandClientLibrary(const char* File, TWaylandClientLibrary& Library, TLibraryFailure& Failure)
{
    if (!LoadLibrarySymbols(File, WaylandClientSymbols, &Library, Failure))
        return false;
    Library.LogSetHandlerClient(Kept);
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

std::string WaylandClientLastLog()
{
    std::string Line(LastLog);
    while (!Line.empty() && Line.back() == '\n')
        Line.pop_back();
    return Line;
}

std::string ProtocolErrorText(const std::string& Log, std::uint32_t Code)
{
    const std::string Mark = ": error " + std::to_string(Code) + ": ";
    const std::size_t At = Log.find(Mark);
    return At == std::string::npos ? std::string() : Log.substr(At + Mark.size());
}

void ForgetWaylandClientLog() { LastLog[0] = '\0'; }

bool LoggedErrorCode(const std::string& Log, const std::string& Interface, std::uint32_t& Code)
{
    if (!Log.starts_with(Interface + "@"))
        return false;
    const std::string Mark = ": error ";
    const std::size_t At = Log.find(Mark);
    if (At == std::string::npos)
        return false;
    std::uint32_t Value = 0;
    std::size_t Digit = At + Mark.size();
    for (; Digit < Log.size() && Log[Digit] >= '0' && Log[Digit] <= '9' && Value < 100000000; ++Digit)
        Value = Value * 10 + static_cast<std::uint32_t>(Log[Digit] - '0');
    if (Digit == At + Mark.size() || Log.compare(Digit, 2, ": ") != 0)
        return false;
    Code = Value;
    return true;
}
