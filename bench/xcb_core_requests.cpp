// The protocol's floor of the X11 benchmark: the requests Brimsel makes on a
// server with XKB, in the same round trips, and nothing more: no deadline, no
// error line, only a status. Setup; the core keyboard and modifier maps, the
// core state, the keys down, the atoms of NumLock and ScrollLock and the
// XKEYBOARD query in one round trip; XKB's version, the virtual modifiers'
// names and real modifiers, XKB's state, the lock (ON or OFF) of the
// modifiers the core maps give the Num_Lock keys and XKB's state again in a
// second; where the server's NumLock modifiers are not those, the lock of
// the right ones and its read-back in a third.
#include "x11/xcb_xkb.h"

#include <bit>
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

/// The item at Index of a list that holds one item for each bit of Present,
/// in the order of the bits.
std::size_t PlaceOf(std::uint16_t Present, unsigned Index)
{
    return static_cast<std::size_t>(std::popcount(static_cast<unsigned>(Present & ((1U << Index) - 1))));
}

/// The real modifiers that the core maps bind the keys with Num_Lock as
/// their first keysym to.
unsigned CoreNumLockMask(const xcb_get_keyboard_mapping_reply_t* Keys, const xcb_get_modifier_mapping_reply_t* Mods,
                         std::uint8_t MinKeycode)
{
    const unsigned PerKey = Keys->keysyms_per_keycode;
    const unsigned PerMod = Mods->keycodes_per_modifier;
    if (PerKey == 0 || Mods->length * 4U < PerMod * 8U)
        return 0;
    const auto* Keysyms = reinterpret_cast<const std::uint32_t*>(Keys + 1);
    const auto* Keycodes = reinterpret_cast<const std::uint8_t*>(Mods + 1);
    unsigned Mask = 0;
    for (unsigned I = 0; I < Keys->length; I += PerKey) {
        if (Keysyms[I] != 0xff7f)
            continue;
        const unsigned Keycode = MinKeycode + I / PerKey;
        for (unsigned J = 0; J < PerMod * 8; ++J) {
            if (Keycodes[J] == Keycode)
                Mask |= 1U << (J / PerMod);
        }
    }
    return Mask;
}

/// The real modifiers of the virtual modifier named Name, from XkbGetNames'
/// and XkbGetMap's replies, each asked for its virtual modifiers alone; 0
/// where none has the name, or a reply holds less than it counts.
unsigned VirtualModMask(const xcb_xkb_get_names_reply_t* Names, const xcb_xkb_get_map_reply_t* Map, xcb_atom_t Name)
{
    if (Name == XCB_ATOM_NONE || sizeof(*Names) - 32 + PlaceOf(Names->virtualMods, 16) * 4 > Names->length * 4U ||
        sizeof(*Map) - 32 + PlaceOf(Map->virtualMods, 16) > Map->length * 4U)
        return 0;
    const auto* NameBytes = reinterpret_cast<const std::uint8_t*>(Names + 1);
    const auto* ModBytes = reinterpret_cast<const std::uint8_t*>(Map + 1);
    for (unsigned Index = 0; Index < 16; ++Index) {
        xcb_atom_t Atom = 0;
        if ((Names->virtualMods & (1U << Index)) != 0)
            std::memcpy(&Atom, NameBytes + PlaceOf(Names->virtualMods, Index) * 4, 4);
        if (Atom == Name && (Map->virtualMods & (1U << Index)) != 0)
            return ModBytes[PlaceOf(Map->virtualMods, Index)];
    }
    return 0;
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
    const auto NumLockCookie = xcb_intern_atom(C, 1, 7, "NumLock");
    const auto ScrollLockCookie = xcb_intern_atom(C, 1, 10, "ScrollLock");
    xcb_prefetch_extension_data(C, &xcb_xkb_id);
    const TReply Keys(xcb_get_keyboard_mapping_reply(C, KeysCookie, nullptr));
    const TReply Mods(xcb_get_modifier_mapping_reply(C, ModsCookie, nullptr));
    const TReply Pointer(xcb_query_pointer_reply(C, PointerCookie, nullptr));
    const TReply Down(xcb_query_keymap_reply(C, DownCookie, nullptr));
    const TReply NumLock(xcb_intern_atom_reply(C, NumLockCookie, nullptr));
    const TReply ScrollLock(xcb_intern_atom_reply(C, ScrollLockCookie, nullptr));
    const xcb_query_extension_reply_t* Xkb = xcb_get_extension_data(C, &xcb_xkb_id);
    int Status = 1;
    if (Keys.P != nullptr && Mods.P != nullptr && Pointer.P != nullptr && Down.P != nullptr && NumLock.P != nullptr &&
        ScrollLock.P != nullptr && Xkb != nullptr && Xkb->present != 0) {
        const unsigned Guess = CoreNumLockMask(Keys.P, Mods.P, Setup->min_keycode);
        const auto Use = xcb_xkb_use_extension(C, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION);
        const auto NamesCookie = xcb_xkb_get_names(C, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_NAME_DETAIL_VIRTUAL_MOD_NAMES);
        const auto MapCookie = xcb_xkb_get_map(C, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_MAP_PART_VIRTUAL_MODS, 0, 0, 0, 0, 0,
                                               0, 0, 0, 0, 0xFFFF, 0, 0, 0, 0, 0, 0);
        const auto BeforeCookie = xcb_xkb_get_state(C, XCB_XKB_ID_USE_CORE_KBD);
        const auto Latch =
            xcb_xkb_latch_lock_state_checked(C, XCB_XKB_ID_USE_CORE_KBD, Guess, bOn ? Guess : 0, 0, 0, 0, 0, 0);
        const auto StateCookie = xcb_xkb_get_state(C, XCB_XKB_ID_USE_CORE_KBD);
        const TReply UseReply(xcb_xkb_use_extension_reply(C, Use, nullptr));
        const TReply Names(xcb_xkb_get_names_reply(C, NamesCookie, nullptr));
        const TReply Map(xcb_xkb_get_map_reply(C, MapCookie, nullptr));
        const TReply Before(xcb_xkb_get_state_reply(C, BeforeCookie, nullptr));
        const TReply State(xcb_xkb_get_state_reply(C, StateCookie, nullptr));
        std::free(xcb_request_check(C, Latch));  // NOLINT(cppcoreguidelines-no-malloc)
        if (UseReply.P != nullptr && UseReply.P->supported != 0 && Names.P != nullptr && Map.P != nullptr &&
            Before.P != nullptr && State.P != nullptr) {
            const unsigned Mask = VirtualModMask(Names.P, Map.P, NumLock.P->atom);
            bool bDone = (State.P->lockedMods & Mask) == (bOn ? Mask : 0);
            if (Mask != Guess) {
                const unsigned Wrong = Guess & ~Mask;
                const auto Lock =
                    xcb_xkb_latch_lock_state_checked(C, XCB_XKB_ID_USE_CORE_KBD, Wrong | Mask,
                                                     (Before.P->lockedMods & Wrong) | (bOn ? Mask : 0), 0, 0, 0, 0, 0);
                const auto AfterCookie = xcb_xkb_get_state(C, XCB_XKB_ID_USE_CORE_KBD);
                const TReply After(xcb_xkb_get_state_reply(C, AfterCookie, nullptr));
                std::free(xcb_request_check(C, Lock));  // NOLINT(cppcoreguidelines-no-malloc)
                bDone = After.P != nullptr && (After.P->lockedMods & Mask) == (bOn ? Mask : 0);
            }
            Status = Mask != 0 && bDone ? 0 : 1;
        }
    }
    xcb_disconnect(C);
    return Status;
}
