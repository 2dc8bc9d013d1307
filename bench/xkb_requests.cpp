// The protocol's floor of the X11 benchmark: the requests Brimsel makes on a
// keymap that names NumLock, in the same round trips, and nothing more: no
// deadline, no error line, only a status. Setup; XKEYBOARD and the NumLock
// atom; XKB's use, the virtual modifiers' masks and names and the state; a
// switch with its read-back only where the state differs from the one asked
// for (ON or OFF).
#include <xcb/xcb.h>
// xkb.h names a member `explicit`, which C++ reserves; the name is not used here.
#define explicit explicit_  // NOLINT(cppcoreguidelines-macro-usage,bugprone-reserved-identifier)
#include <xcb/xkb.h>
#undef explicit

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

}  // namespace

int main(int argc, char** argv)
{
    const bool bOn = argc > 1 && std::strcmp(argv[1], "OFF") != 0;
    xcb_connection_t* C = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(C) != 0)
        return 1;
    xcb_prefetch_extension_data(C, &xcb_xkb_id);
    const xcb_intern_atom_cookie_t NumLockAtom = xcb_intern_atom(C, 1, 7, "NumLock");
    const xcb_intern_atom_cookie_t ScrollLockAtom = xcb_intern_atom(C, 1, 10, "ScrollLock");
    const xcb_query_extension_reply_t* Xkb = xcb_get_extension_data(C, &xcb_xkb_id);
    int Status = 1;
    if (Xkb != nullptr && Xkb->present != 0) {
        const auto Use = xcb_xkb_use_extension(C, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION);
        const auto Map = xcb_xkb_get_map(C, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_MAP_PART_VIRTUAL_MODS, 0, 0, 0, 0, 0, 0, 0,
                                         0, 0, 0, 0, 0, 0, 0, 0, 0);
        const auto Names = xcb_xkb_get_names(C, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_NAME_DETAIL_VIRTUAL_MOD_NAMES);
        const auto State = xcb_xkb_get_state(C, XCB_XKB_ID_USE_CORE_KBD);
        const TReply NumLock(xcb_intern_atom_reply(C, NumLockAtom, nullptr));
        const TReply ScrollLock(xcb_intern_atom_reply(C, ScrollLockAtom, nullptr));
        const TReply UseReply(xcb_xkb_use_extension_reply(C, Use, nullptr));
        const TReply MapReply(xcb_xkb_get_map_reply(C, Map, nullptr));
        const TReply NamesReply(xcb_xkb_get_names_reply(C, Names, nullptr));
        const TReply StateReply(xcb_xkb_get_state_reply(C, State, nullptr));
        if (NumLock.P != nullptr && UseReply.P != nullptr && MapReply.P != nullptr && NamesReply.P != nullptr &&
            StateReply.P != nullptr) {
            xcb_xkb_get_map_map_t MapParts{};
            xcb_xkb_get_map_map_unpack(xcb_xkb_get_map_map(MapReply.P), MapReply.P->nTypes, MapReply.P->nKeySyms,
                                       MapReply.P->nKeyActions, MapReply.P->totalActions, MapReply.P->totalKeyBehaviors,
                                       MapReply.P->virtualMods, MapReply.P->totalKeyExplicit,
                                       MapReply.P->totalModMapKeys, MapReply.P->totalVModMapKeys, MapReply.P->present,
                                       &MapParts);
            xcb_xkb_get_names_value_list_t List{};
            xcb_xkb_get_names_value_list_unpack(
                xcb_xkb_get_names_value_list(NamesReply.P), NamesReply.P->nTypes, NamesReply.P->indicators,
                NamesReply.P->virtualMods, NamesReply.P->groupNames, NamesReply.P->nKeys, NamesReply.P->nKeyAliases,
                NamesReply.P->nRadioGroups, NamesReply.P->which, &List);
            // Each reply holds one entry for each virtual modifier it lists.
            std::uint8_t Masks[16] = {};
            xcb_atom_t Atoms[16] = {};
            const std::uint8_t* NextMask = MapParts.vmods_rtrn;
            const xcb_atom_t* NextAtom = List.virtualModNames;
            for (unsigned I = 0; I < 16; ++I) {
                if ((MapReply.P->virtualMods & (1U << I)) != 0)
                    Masks[I] = *NextMask++;
                if ((NamesReply.P->virtualMods & (1U << I)) != 0)
                    Atoms[I] = *NextAtom++;
            }
            unsigned Mask = 0;
            for (unsigned I = 0; I < 16; ++I) {
                if (NumLock.P->atom != XCB_ATOM_NONE && Atoms[I] == NumLock.P->atom)
                    Mask = Masks[I];
            }
            bool bIsOn = (StateReply.P->lockedMods & Mask) == Mask;
            if (Mask != 0 && bIsOn != bOn) {
                const auto Lock =
                    xcb_xkb_latch_lock_state_checked(C, XCB_XKB_ID_USE_CORE_KBD, Mask, bOn ? Mask : 0, 0, 0, 0, 0, 0);
                const TReply After(xcb_xkb_get_state_reply(C, xcb_xkb_get_state(C, XCB_XKB_ID_USE_CORE_KBD), nullptr));
                std::free(xcb_request_check(C, Lock));  // NOLINT(cppcoreguidelines-no-malloc)
                bIsOn = After.P != nullptr && (After.P->lockedMods & Mask) == Mask;
            }
            Status = Mask != 0 && bIsOn == bOn ? 0 : 1;
        }
    }
    xcb_disconnect(C);
    return Status;
}
