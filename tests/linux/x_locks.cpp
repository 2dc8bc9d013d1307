// The locked real modifiers of the X display DISPLAY names, read or set
// through XKB, for the end-to-end tests: where the keymap has no NumLock name
// numlockx cannot set them, while a key is held down nothing else can, and
// xset shows indicators, not modifiers.
//
//   x_locks                 prints the locked modifiers as a number (16 is Mod2)
//   x_locks MASK LOCKED     locks the modifiers in MASK that are in LOCKED and
//                           unlocks the others, and waits until that is done
#include "x11/xcb_xkb.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

bool Lock(xcb_connection_t* C, const char* MaskText, const char* LockedText)
{
    const auto Mask = static_cast<std::uint8_t>(std::strtoul(MaskText, nullptr, 0));
    const auto Locked = static_cast<std::uint8_t>(std::strtoul(LockedText, nullptr, 0));
    const xcb_void_cookie_t Cookie =
        xcb_xkb_latch_lock_state_checked(C, XCB_XKB_ID_USE_CORE_KBD, Mask, Locked, 0, 0, 0, 0, 0);
    xcb_generic_error_t* Error = xcb_request_check(C, Cookie);
    const bool bDone = Error == nullptr;
    std::free(Error);  // NOLINT(cppcoreguidelines-no-malloc)
    return bDone;
}

bool Print(xcb_connection_t* C)
{
    xcb_xkb_get_state_reply_t* State =
        xcb_xkb_get_state_reply(C, xcb_xkb_get_state(C, XCB_XKB_ID_USE_CORE_KBD), nullptr);
    if (State == nullptr)
        return false;
    std::printf("%u\n", static_cast<unsigned>(State->lockedMods));
    std::free(State);  // NOLINT(cppcoreguidelines-no-malloc)
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc != 1 && argc != 3) {
        std::fprintf(stderr, "usage: x_locks [MASK LOCKED]\n");
        return 2;
    }
    xcb_connection_t* C = xcb_connect(nullptr, nullptr);
    bool bDone = false;
    if (xcb_connection_has_error(C) == 0) {
        xcb_xkb_use_extension_reply_t* Use = xcb_xkb_use_extension_reply(
            C, xcb_xkb_use_extension(C, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
        if (Use != nullptr && Use->supported != 0)
            bDone = argc == 3 ? Lock(C, argv[1], argv[2]) : Print(C);
        std::free(Use);  // NOLINT(cppcoreguidelines-no-malloc)
    }
    xcb_disconnect(C);
    if (!bDone)
        std::fprintf(stderr, "x_locks: the display did not answer through XKB\n");
    return bDone ? 0 : 1;
}
