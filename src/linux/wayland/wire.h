// The little of the Wayland wire protocol the program speaks: the registry,
// whose globals say which compositor it is, and one round trip,
// wl_display.sync, whose answer comes once the compositor has finished what
// it was doing when the request arrived, and the compositor's answers.
// Words are 32 bits in the machine's own byte order, as the protocol has them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

/// The id every connection's wl_display has.
constexpr std::uint32_t WaylandDisplayId = 1;
/// The first id a client may give an object of its own.
constexpr std::uint32_t WaylandFirstClientId = 2;

/// wl_display.sync, with the new callback's id.
std::array<std::uint8_t, 12> WaylandSyncRequest(std::uint32_t CallbackId);
/// wl_display.get_registry, with the new registry's id: the compositor then
/// announces each of its globals on it.
std::array<std::uint8_t, 12> WaylandGetRegistryRequest(std::uint32_t RegistryId);

/// One global of the compositor: its name, by which it is bound, and its
/// interface.
struct TWaylandGlobal {
    std::uint32_t Name = 0;
    std::string Interface;
    bool operator==(const TWaylandGlobal&) const = default;
};

/// Where one round trip stands.
enum TSyncState : std::uint8_t {
    ssWaiting,  // not yet answered; more bytes are needed
    ssDone,  // the callback's done event has come
    ssRefused,  // the compositor sent wl_display.error: Message says what
    ssGarbled,  // a message whose size is smaller than its header or not a whole number of words
};

/// What the bytes received so far say about one round trip.
struct TWaylandSyncAnswer {
    TSyncState State = ssWaiting;
    std::string Message;  // wl_display.error's text, as the compositor sent it
    /// Each global announced on the registry before the answer, in order.
    std::vector<TWaylandGlobal> Globals;
};

/// Reads the messages in Received, from its start, for the answer to the
/// round trip whose callback is CallbackId, and the globals announced on the
/// registry RegistryId (none when it is 0) before it; every other message is
/// skipped.
TWaylandSyncAnswer ReadWaylandSyncAnswer(std::string_view Received, std::uint32_t CallbackId,
                                         std::uint32_t RegistryId = 0);
