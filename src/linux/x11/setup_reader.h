// The reader of the connection setup the X server sends, over its bytes as
// the server sent them (x11/reply_bytes.h): the keycodes' range and each
// screen's root window, every count in it checked against the setup's
// length, so that a server claiming more screens, depths or visuals than it
// sent has nothing read past what it did send.
#pragma once

#include "x11/connection.h"
#include "x11/reply_bytes.h"

#include <cstdint>
#include <vector>

/// What the program takes from the setup.
struct TXSetup {
    unsigned MinKeycode = 0;
    unsigned MaxKeycode = 0;
    std::vector<std::uint32_t> Roots;  // each screen's root window, screen 0 first
};

/// The setup in Setup; xfMalformed, with what does not add up, where a count
/// claims more than it holds, or its keycodes' range is empty or starts below
/// 8, the first keycode there is.
TXReply<TXSetup> ReadXSetup(TXBytes Setup);
