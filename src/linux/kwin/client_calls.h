// KWin's way's requests on the run's connection (wayland/client_connection.h),
// made with wayland-scanner's opcodes and interfaces, generated at build time
// from the protocols' files as KDE installs them.
#pragma once

#include "kwin/calls.h"
#include "wayland/client_connection.h"

#include <array>
#include <memory>

/// The real calls, on a connection they own: the two objects bound are
/// destroyed, then the connection closed, when they go.
class TKWinClientCalls final : public TKWinCalls {
public:
    explicit TKWinClientCalls(std::unique_ptr<TClientConnection> Connection) : FConnection(std::move(Connection)) {}
    TKWinClientCalls(const TKWinClientCalls&) = delete;
    TKWinClientCalls& operator=(const TKWinClientCalls&) = delete;
    ~TKWinClientCalls() override;

    void Bind() override;
    void FetchStates() override;
    void Authenticate(const char* Application, const char* Reason) override;
    void KeyboardKey(std::uint32_t Button, std::uint32_t State) override;
    void RoundTrip(std::chrono::steady_clock::time_point Deadline) override { FConnection->RoundTrip(Deadline); }
    std::optional<TKWinKeyState> StateOf(TKWinKey Key) const override { return FStates.at(Key); }
    const TCompositorGlobals& Globals() const override { return FConnection->Globals(); }

    /// Keeps what one stateChanged says: a key and a state outside the
    /// protocol's are not kept.
    void NoteState(std::uint32_t Key, std::uint32_t State);

private:
    std::unique_ptr<TClientConnection> FConnection;
    wl_proxy* FKeyState = nullptr;
    wl_proxy* FFakeInput = nullptr;
    std::array<std::optional<TKWinKeyState>, 3> FStates{};  // by TKWinKey
};
