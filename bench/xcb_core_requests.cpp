// The protocol's floor of the X11 benchmark: the requests Brimsel makes, in
// the same round trips, and nothing more: no deadline, no error line, only a
// status. Setup; the core keyboard and modifier maps, the core state, the keys
// down and the XKEYBOARD query in one round trip; where the state of the Num
// Lock key's modifier differs from the one asked for (ON or OFF), XKB's
// version, the lock and its read-back in a second.
#include "x11/xcb_xkb.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

template <class T> struct TReply {
    T* P;
    explicit TReply(T* Reply) : P(Reply) {}
    TReply(const TReply&) = delete;
    TReply& operator=(const TReply&) = delete;
    ~TReply() { std::free(P); }  // NOLINT(cppcoreguidelines-no-malloc)
};

constexpr xcb_keysym_t NumLockKeysym = 0xff7f;

/// The modifiers of the key with Num_Lock at its first level; 0 for none.
unsigned NumLockMask(xcb_get_keyboard_mapping_reply_t* Keys, xcb_get_modifier_mapping_reply_t* Mods,
                     xcb_keycode_t MinKeycode)
{
    const xcb_keysym_t* Keysyms = xcb_get_keyboard_mapping_keysyms(Keys);
    const int Count = xcb_get_keyboard_mapping_keysyms_length(Keys);
    const unsigned PerKey = Keys->keysyms_per_keycode;
    unsigned Keycode = 0;
    for (int I = 0; PerKey != 0 && I < Count && Keycode == 0; I += static_cast<int>(PerKey)) {
        if (Keysyms[I] == NumLockKeysym)
            Keycode = MinKeycode + static_cast<unsigned>(I) / PerKey;
    }
    const xcb_keycode_t* Bound = xcb_get_modifier_mapping_keycodes(Mods);
    const int BoundCount = xcb_get_modifier_mapping_keycodes_length(Mods);
    unsigned Mask = 0;
    for (int I = 0; Keycode != 0 && I < BoundCount; ++I) {
        if (Bound[I] == Keycode)
            Mask |= 1U << (static_cast<unsigned>(I) / Mods->keycodes_per_modifier);
    }
    return Mask;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool bOn = argc > 1 && std::strcmp(argv[1], "OFF") != 0;
    int Screen = 0;
    xcb_connection_t* C = xcb_connect(nullptr, &Screen);
    if (xcb_connection_has_error(C) != 0)
        return 1;
    const xcb_setup_t* Setup = xcb_get_setup(C);
    xcb_screen_iterator_t Roots = xcb_setup_roots_iterator(Setup);
    for (int I = 0; I < Screen && Roots.rem > 0; ++I)
        xcb_screen_next(&Roots);
    const auto KeyCount = static_cast<std::uint8_t>(Setup->max_keycode - Setup->min_keycode + 1);
    const auto KeysCookie = xcb_get_keyboard_mapping(C, Setup->min_keycode, KeyCount);
    const auto ModsCookie = xcb_get_modifier_mapping(C);
    const auto PointerCookie = xcb_query_pointer(C, Roots.data->root);
    const auto DownCookie = xcb_query_keymap(C);
    xcb_prefetch_extension_data(C, &xcb_xkb_id);
    const TReply Keys(xcb_get_keyboard_mapping_reply(C, KeysCookie, nullptr));
    const TReply Mods(xcb_get_modifier_mapping_reply(C, ModsCookie, nullptr));
    const TReply Pointer(xcb_query_pointer_reply(C, PointerCookie, nullptr));
    const TReply Down(xcb_query_keymap_reply(C, DownCookie, nullptr));
    const xcb_query_extension_reply_t* Xkb = xcb_get_extension_data(C, &xcb_xkb_id);
    int Status = 1;
    if (Keys.P != nullptr && Mods.P != nullptr && Pointer.P != nullptr && Down.P != nullptr) {
        const unsigned Mask = NumLockMask(Keys.P, Mods.P, Setup->min_keycode);
        bool bIsOn = (Pointer.P->mask & Mask) == Mask;
        if (Mask != 0 && bIsOn != bOn && Xkb != nullptr && Xkb->present != 0) {
            const auto Use = xcb_xkb_use_extension(C, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION);
            const auto Lock =
                xcb_xkb_latch_lock_state_checked(C, XCB_XKB_ID_USE_CORE_KBD, Mask, bOn ? Mask : 0, 0, 0, 0, 0, 0);
            const auto State = xcb_xkb_get_state(C, XCB_XKB_ID_USE_CORE_KBD);
            const TReply UseReply(xcb_xkb_use_extension_reply(C, Use, nullptr));
            const TReply After(xcb_xkb_get_state_reply(C, State, nullptr));
            std::free(xcb_request_check(C, Lock));  // NOLINT(cppcoreguidelines-no-malloc)
            bIsOn = UseReply.P != nullptr && After.P != nullptr && (After.P->lockedMods & Mask) == Mask;
        }
        Status = Mask != 0 && bIsOn == bOn ? 0 : 1;
    }
    xcb_disconnect(C);
    return Status;
}
