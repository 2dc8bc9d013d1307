// The locked real modifiers of the X display DISPLAY names, read or set
// through XKB, for the end-to-end tests: where the keymap has no NumLock name
// numlockx cannot set them, while a key is held down nothing else can, and
// xset shows indicators, not modifiers.
//
//   x_locks                 prints the locked modifiers as a number (16 is Mod2)
//   x_locks latched         prints the latched modifiers
//   x_locks MASK LOCKED     locks the modifiers in MASK that are in LOCKED and
//                           unlocks the others, and waits until that is done
//   x_locks latch MASK LATCHED
//                           the same for the latched modifiers, as sticky keys
//                           leave them
//   x_locks internal MASK   makes MASK the InternalMods control's real
//                           modifiers: the server then keeps them from the
//                           state it reports to clients
#include "x11/xcb_xkb.h"

#include <sys/uio.h>
#include <xcb/xcbext.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

std::uint8_t Mask(const char* Text) { return static_cast<std::uint8_t>(std::strtoul(Text, nullptr, 0)); }

/// Whether the request of Cookie was carried out.
bool Done(xcb_connection_t* C, xcb_void_cookie_t Cookie)
{
    xcb_generic_error_t* Error = xcb_request_check(C, Cookie);
    const bool bDone = Error == nullptr;
    std::free(Error);  // NOLINT(cppcoreguidelines-no-malloc)
    return bDone;
}

bool Lock(xcb_connection_t* C, const char* MaskText, const char* LockedText)
{
    return Done(C, xcb_xkb_latch_lock_state_checked(C, XCB_XKB_ID_USE_CORE_KBD, Mask(MaskText), Mask(LockedText), 0, 0,
                                                    0, 0, 0));
}

// libxcb-xkb's LatchLockState has a pad where the request carries the
// latched modifiers' values, so the request is made here by hand.
bool Latch(xcb_connection_t* C, const char* MaskText, const char* LatchedText)
{
    xcb_xkb_latch_lock_state_request_t Request{};
    Request.deviceSpec = XCB_XKB_ID_USE_CORE_KBD;
    Request.affectModLatches = Mask(MaskText);
    Request.pad0 = Mask(LatchedText);  // modLatches
    xcb_protocol_request_t Protocol{};
    Protocol.count = 2;
    Protocol.ext = &xcb_xkb_id;
    Protocol.opcode = XCB_XKB_LATCH_LOCK_STATE;
    Protocol.isvoid = 1;
    iovec Parts[4] = {};
    Parts[2].iov_base = &Request;
    Parts[2].iov_len = sizeof(Request);
    // The two parts after the two that libxcb keeps for itself: the request, and no padding.
    const unsigned Sequence = xcb_send_request(C, XCB_REQUEST_CHECKED, Parts + 2, &Protocol);
    return Done(C, {Sequence});
}

bool Internal(xcb_connection_t* C, const char* MaskText)
{
    // The request carries the per-key repeat bits whichever controls it changes.
    const std::uint8_t PerKeyRepeat[32] = {};
    return Done(C, xcb_xkb_set_controls_checked(C, XCB_XKB_ID_USE_CORE_KBD, 0xFF, Mask(MaskText), 0, 0, 0, 0, 0, 0, 0,
                                                0, 0, 0, 0, XCB_XKB_CONTROL_INTERNAL_MODS, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
                                                0, 0, 0, 0, PerKeyRepeat));
}

bool Print(xcb_connection_t* C, bool bLatched)
{
    xcb_xkb_get_state_reply_t* State =
        xcb_xkb_get_state_reply(C, xcb_xkb_get_state(C, XCB_XKB_ID_USE_CORE_KBD), nullptr);
    if (State == nullptr)
        return false;
    std::printf("%u\n", static_cast<unsigned>(bLatched ? State->latchedMods : State->lockedMods));
    std::free(State);  // NOLINT(cppcoreguidelines-no-malloc)
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool bLatch = argc == 4 && std::strcmp(argv[1], "latch") == 0;
    const bool bInternal = argc == 3 && std::strcmp(argv[1], "internal") == 0;
    const bool bLatched = argc == 2 && std::strcmp(argv[1], "latched") == 0;
    if (argc != 1 && argc != 3 && !bLatch && !bLatched) {
        std::fprintf(stderr, "usage: x_locks [latched | MASK LOCKED | latch MASK LATCHED | internal MASK]\n");
        return 2;
    }
    xcb_connection_t* C = xcb_connect(nullptr, nullptr);
    bool bDone = false;
    if (xcb_connection_has_error(C) == 0) {
        xcb_xkb_use_extension_reply_t* Use = xcb_xkb_use_extension_reply(
            C, xcb_xkb_use_extension(C, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
        if (Use != nullptr && Use->supported != 0) {
            if (bLatch)
                bDone = Latch(C, argv[2], argv[3]);
            else if (bInternal)
                bDone = Internal(C, argv[2]);
            else
                bDone = argc == 3 ? Lock(C, argv[1], argv[2]) : Print(C, bLatched);
        }
        std::free(Use);  // NOLINT(cppcoreguidelines-no-malloc)
    }
    xcb_disconnect(C);
    if (!bDone)
        std::fprintf(stderr, "x_locks: the display did not answer through XKB\n");
    return bDone ? 0 : 1;
}
