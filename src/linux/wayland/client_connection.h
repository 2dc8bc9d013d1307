// The connection to the compositor on libwayland-client: the library's
// display made on the program's own socket, the registry asked for at once,
// and round trips that wait, with poll, only as long as the run has left.
// libwayland-client's own round trip would wait without a bound. Events are
// read as they come and handled at once (the registry's into a few facts,
// TCompositorGlobals), so what the compositor sends is never kept.
#pragma once

#include "wayland/client_library.h"
#include "wayland/compositor.h"
#include "wayland/connection.h"
#include "wayland/socket_calls.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

/// The run's connection to the compositor, on libwayland-client.
class TClientConnection final : public TWaylandConnection {
public:
    /// Takes Fd, a connected socket (closed here where the library cannot
    /// take it), and asks for the registry; raises EKeyboardError where the
    /// library cannot make a connection of it.
    TClientConnection(const TWaylandClientLibrary& Library, int Fd);
    TClientConnection(const TClientConnection&) = delete;
    TClientConnection& operator=(const TClientConnection&) = delete;
    ~TClientConnection() override;

    void RoundTrip(std::chrono::steady_clock::time_point Deadline) override;
    const TCompositorGlobals& Globals() const override { return FGlobals; }

    /// For a way that speaks a protocol of its own on the connection: the
    /// library, and Global bound as Interface at Version; raises
    /// EKeyboardError where the request cannot be made.
    const TWaylandClientLibrary& Library() const { return FLibrary; }
    wl_proxy* Bind(const TOfferedGlobal& Global, const wl_interface* Interface, std::uint32_t Version);

private:
    /// Raises the error the connection holds, as the user is to read it.
    [[noreturn]] void Fail();
    /// Reads what has come and handles it: waits for it, until Deadline,
    /// where nothing is queued. False where Deadline has passed.
    bool ReadAndDispatch(std::chrono::steady_clock::time_point Deadline);

    static void OnGlobal(void* Data, wl_proxy* Registry, std::uint32_t Name, const char* Interface,
                         std::uint32_t Version);
    static void OnGlobalRemoved(void* Data, wl_proxy* Registry, std::uint32_t Name);

    const TWaylandClientLibrary& FLibrary;
    wl_display* FDisplay;
    wl_proxy* FRegistry = nullptr;
    TCompositorGlobals FGlobals;
};

/// The error line of a compositor's protocol error: the interface and code
/// the library gives, and Log's text of it (see ProtocolErrorText).
std::u16string ProtocolErrorLine(const char* Interface, std::uint32_t Code, const std::string& Log);

/// The connection to the session's compositor: its socket reached
/// (ConnectToCompositor), then libwayland-client loaded and made to speak on
/// it. Raises EKeyboardError where either fails.
std::unique_ptr<TClientConnection> OpenClientConnection(TSocketCalls& Sockets, const TWaylandSession& Session);
