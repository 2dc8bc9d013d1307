// libwayland-client, the Wayland ecosystem's own client library, loaded with
// dlopen only when a run talks to a Wayland compositor: linked, it would be
// loaded at every start-up, the X and console runs and the usage text
// included. The protocols' requests are made through the table's
// ProxyMarshalFlags with the opcodes wayland-scanner's headers define; the
// headers' inline wrappers would call the library's functions by name, which
// a program that does not link it cannot.
#pragma once

#include "shared_library.h"

#include <wayland-client-core.h>

#include <cstdint>
#include <string>

/// What the program takes from libwayland-client: each function under its
/// name without the library's prefix, and the core interfaces it needs.
struct TWaylandClientLibrary {
    decltype(&wl_display_connect_to_fd) DisplayConnectToFd = nullptr;
    decltype(&wl_display_disconnect) DisplayDisconnect = nullptr;
    decltype(&wl_display_get_fd) DisplayGetFd = nullptr;
    decltype(&wl_display_flush) DisplayFlush = nullptr;
    decltype(&wl_display_prepare_read) DisplayPrepareRead = nullptr;
    decltype(&wl_display_cancel_read) DisplayCancelRead = nullptr;
    decltype(&wl_display_read_events) DisplayReadEvents = nullptr;
    decltype(&wl_display_dispatch_pending) DisplayDispatchPending = nullptr;
    decltype(&wl_display_get_error) DisplayGetError = nullptr;
    decltype(&wl_display_get_protocol_error) DisplayGetProtocolError = nullptr;
    decltype(&wl_proxy_marshal_flags) ProxyMarshalFlags = nullptr;
    decltype(&wl_proxy_add_listener) ProxyAddListener = nullptr;
    decltype(&wl_proxy_destroy) ProxyDestroy = nullptr;
    decltype(&wl_proxy_get_version) ProxyGetVersion = nullptr;
    decltype(&wl_proxy_get_id) ProxyGetId = nullptr;
    decltype(&wl_log_set_handler_client) LogSetHandlerClient = nullptr;
    const wl_interface* RegistryInterface = nullptr;  // wl_registry_interface
    const wl_interface* CallbackInterface = nullptr;  // wl_callback_interface
};

/// Listener as ProxyAddListener takes it: a table of functions, which the
/// library never writes to, though its type does not say so.
template <class TListener> void (**ListenerFunctions(TListener& Listener))(void)
{
    // NOLINTNEXTLINE(cppcoreguidelines-pro-type-reinterpret-cast): the library's own type for a listener
    return reinterpret_cast<void (**)(void)>(&Listener);
}

/// The file the library is loaded from, by the name its package gives it.
constexpr const char* WaylandClientFile = "libwayland-client.so.0";

/// Loads File into Library; false where it cannot be loaded or lacks a
/// symbol, Failure then saying which and why. The library's own log, which
/// it writes to standard error, is silenced: what failed reaches the user as
/// the run's one error line. Its last line is kept instead
/// (WaylandClientLastLog).
bool LoadWaylandClientLibrary(const char* File, TWaylandClientLibrary& Library, TLibraryFailure& Failure);

/// libwayland-client, loaded on the first call; nullptr where it cannot be
/// loaded, Failure then saying why (at that call and every later one), so
/// that the next way can be tried.
const TWaylandClientLibrary* WaylandClient(TLibraryFailure& Failure);

/// The last line the library logged, cut to a few hundred bytes, without its
/// line end; empty where it has logged nothing. The library tells the text
/// of a compositor's protocol error (wl_display.error) only to its log.
std::string WaylandClientLastLog();
/// Forgets the library's last log line, so that one read later is new.
void ForgetWaylandClientLog();

/// The text of the protocol error Code as the library logged it ("wl_seat@3:
/// error 1: the text"): what follows "error Code: " in Log, or empty where
/// Log is not that line.
std::string ProtocolErrorText(const std::string& Log, std::uint32_t Code);

/// The code of the protocol error of Interface that Log tells of
/// ("wl_display@1: error 1: ..."); false where Log tells of none. The library
/// turns wl_display's own errors into errno values, and keeps their codes
/// only in its log.
bool LoggedErrorCode(const std::string& Log, const std::string& Interface, std::uint32_t& Code);
