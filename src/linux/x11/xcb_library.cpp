#include "x11/xcb_library.h"

#include "keyboard_error.h"
#include "utf8.h"

#include <cstddef>
#include <type_traits>

namespace {

// Every symbol is looked up through libxcb-xkb's handle, whose search runs
// through the libraries it brings with it: libxcb, and libXau under that.
constexpr TLibrarySymbol XcbSymbols[] = {
    // libxcb
    {"xcb_parse_display", offsetof(TXcbLibrary, ParseDisplay)},
    {"xcb_connect_to_fd", offsetof(TXcbLibrary, ConnectToFd)},
    {"xcb_connection_has_error", offsetof(TXcbLibrary, ConnectionHasError)},
    {"xcb_disconnect", offsetof(TXcbLibrary, Disconnect)},
    {"xcb_flush", offsetof(TXcbLibrary, Flush)},
    {"xcb_get_setup", offsetof(TXcbLibrary, GetSetup)},
    {"xcb_prefetch_extension_data", offsetof(TXcbLibrary, PrefetchExtensionData)},
    {"xcb_get_extension_data", offsetof(TXcbLibrary, GetExtensionData)},
    {"xcb_request_check", offsetof(TXcbLibrary, RequestCheck)},
    {"xcb_grab_server", offsetof(TXcbLibrary, GrabServer)},
    {"xcb_query_pointer", offsetof(TXcbLibrary, QueryPointer)},
    {"xcb_query_pointer_reply", offsetof(TXcbLibrary, QueryPointerReply)},
    {"xcb_query_keymap", offsetof(TXcbLibrary, QueryKeymap)},
    {"xcb_query_keymap_reply", offsetof(TXcbLibrary, QueryKeymapReply)},
    {"xcb_get_keyboard_mapping", offsetof(TXcbLibrary, GetKeyboardMapping)},
    {"xcb_get_keyboard_mapping_reply", offsetof(TXcbLibrary, GetKeyboardMappingReply)},
    {"xcb_get_modifier_mapping", offsetof(TXcbLibrary, GetModifierMapping)},
    {"xcb_get_modifier_mapping_reply", offsetof(TXcbLibrary, GetModifierMappingReply)},
    {"xcb_intern_atom", offsetof(TXcbLibrary, InternAtom)},
    {"xcb_intern_atom_reply", offsetof(TXcbLibrary, InternAtomReply)},
    // libxcb-xkb
    {"xcb_xkb_id", offsetof(TXcbLibrary, XkbId)},
    {"xcb_xkb_use_extension", offsetof(TXcbLibrary, XkbUseExtension)},
    {"xcb_xkb_use_extension_reply", offsetof(TXcbLibrary, XkbUseExtensionReply)},
    {"xcb_xkb_get_state", offsetof(TXcbLibrary, XkbGetState)},
    {"xcb_xkb_get_state_reply", offsetof(TXcbLibrary, XkbGetStateReply)},
    {"xcb_xkb_latch_lock_state_checked", offsetof(TXcbLibrary, XkbLatchLockStateChecked)},
    {"xcb_xkb_get_names", offsetof(TXcbLibrary, XkbGetNames)},
    {"xcb_xkb_get_names_reply", offsetof(TXcbLibrary, XkbGetNamesReply)},
    {"xcb_xkb_get_map", offsetof(TXcbLibrary, XkbGetMap)},
    {"xcb_xkb_get_map_reply", offsetof(TXcbLibrary, XkbGetMapReply)},
    // libXau
    {"XauFileName", offsetof(TXcbLibrary, AuthFileName)},
    {"XauReadAuth", offsetof(TXcbLibrary, ReadAuth)},
    {"XauDisposeAuth", offsetof(TXcbLibrary, DisposeAuth)},
};
constexpr TLibrarySymbol XTestSymbols[] = {
    {"xcb_test_id", offsetof(TXTestLibrary, Id)},
    {"xcb_test_fake_input_checked", offsetof(TXTestLibrary, FakeInputChecked)},
};

static_assert(std::is_standard_layout_v<TXcbLibrary> && std::is_standard_layout_v<TXTestLibrary>);
static_assert(KeepsEveryField<sizeof(TXcbLibrary)>(XcbSymbols));
static_assert(KeepsEveryField<sizeof(TXTestLibrary)>(XTestSymbols));

}  // namespace

bool LoadXcbLibrary(const char* File, TXcbLibrary& Library, TLibraryFailure& Failure)
{
    // One dlopen: the loader brings libxcb and libXau with libxcb-xkb, and a
    // missing one is named by dlerror's reason. A dlopen more for each of
    // them, loaded already, cost some 18,000 instructions a run (3% of a
    // whole X run's) for nothing.
    return LoadLibrarySymbols(File, XcbSymbols, &Library, Failure);
}

const TXcbLibrary& Xcb()
{
    static const TLoadedLibrary<TXcbLibrary> Loaded = [] {
        TLoadedLibrary<TXcbLibrary> Result;
        Result.bLoaded = LoadXcbLibrary(XcbLibraryFile, Result.Library, Result.Failure);
        return Result;
    }();
    if (!Loaded.bLoaded) {
        throw EKeyboardError(u"Cannot load " + Utf8ToText(Loaded.Failure.File) +
                             u", through which Brimsel reaches an X display: " + Utf8ToText(Loaded.Failure.Reason));
    }
    return Loaded.Library;
}

const TXTestLibrary* XTest(std::string& Reason)
{
    static const TLoadedLibrary<TXTestLibrary> Loaded = [] {
        TLoadedLibrary<TXTestLibrary> Result;
        Result.bLoaded = LoadLibrarySymbols("libxcb-xtest.so.0", XTestSymbols, &Result.Library, Result.Failure);
        return Result;
    }();
    Reason = Loaded.Failure.Reason;
    return Loaded.bLoaded ? &Loaded.Library : nullptr;
}
