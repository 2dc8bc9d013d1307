// The little of the Wayland wire protocol the program speaks: one round trip,
// wl_display.sync, whose answer comes once the compositor has finished what
// it was doing when the request arrived, and the compositor's answers to it.
// Words are 32 bits in the machine's own byte order, as the protocol has them.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

/// The id every connection's wl_display has.
constexpr std::uint32_t WaylandDisplayId = 1;
/// The first id a client may give an object of its own.
constexpr std::uint32_t WaylandFirstClientId = 2;

/// wl_display.sync, with the new callback's id.
std::array<std::uint8_t, 12> WaylandSyncRequest(std::uint32_t CallbackId);

/// What the bytes received so far say about one round trip.
struct TWaylandSyncAnswer {
    enum EState {
        Waiting,  // not yet answered; more bytes are needed
        Done,  // the callback's done event has come
        Refused,  // the compositor sent wl_display.error: Message says what
        Garbled,  // a message whose size cannot be
    };
    EState State = Waiting;
    std::string Message;  // wl_display.error's text, as the compositor sent it
};

/// Reads the messages in Received, from its start, for the answer to the
/// round trip whose callback is CallbackId; every other message is skipped.
TWaylandSyncAnswer ReadWaylandSyncAnswer(std::string_view Received, std::uint32_t CallbackId);
