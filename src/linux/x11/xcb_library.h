// The X libraries, loaded with dlopen only when a run opens the X display:
// linked, they would be loaded at every start-up, the Wayland and console runs
// and the usage text included, which reach no X server. libxcb, libxcb-xkb and
// libXau are loaded together, before the first step of the connection;
// libxcb-xtest later still, only where XKB cannot switch the key: by the XTEST
// query made behind the server grab, before the state read under the grab
// says whether a stroke is still needed.
#pragma once

#include "shared_library.h"
#include "x11/xcb_xkb.h"

#include <X11/Xauth.h>
#include <xcb/xtest.h>

#include <string>

/// What the program takes from libxcb, libxcb-xkb and libXau: each function
/// under its name without the library's prefix, and XKB's extension id.
struct TXcbLibrary {
    // libxcb: the connection
    decltype(&xcb_parse_display) ParseDisplay = nullptr;
    decltype(&xcb_connect_to_fd) ConnectToFd = nullptr;
    decltype(&xcb_connection_has_error) ConnectionHasError = nullptr;
    decltype(&xcb_disconnect) Disconnect = nullptr;
    decltype(&xcb_flush) Flush = nullptr;
    decltype(&xcb_get_setup) GetSetup = nullptr;
    decltype(&xcb_prefetch_extension_data) PrefetchExtensionData = nullptr;
    decltype(&xcb_get_extension_data) GetExtensionData = nullptr;
    decltype(&xcb_request_check) RequestCheck = nullptr;
    // libxcb: the core requests
    decltype(&xcb_grab_server) GrabServer = nullptr;
    decltype(&xcb_query_pointer) QueryPointer = nullptr;
    decltype(&xcb_query_pointer_reply) QueryPointerReply = nullptr;
    decltype(&xcb_query_keymap) QueryKeymap = nullptr;
    decltype(&xcb_query_keymap_reply) QueryKeymapReply = nullptr;
    decltype(&xcb_get_keyboard_mapping) GetKeyboardMapping = nullptr;
    decltype(&xcb_get_keyboard_mapping_reply) GetKeyboardMappingReply = nullptr;
    decltype(&xcb_get_modifier_mapping) GetModifierMapping = nullptr;
    decltype(&xcb_get_modifier_mapping_reply) GetModifierMappingReply = nullptr;
    decltype(&xcb_intern_atom) InternAtom = nullptr;
    decltype(&xcb_intern_atom_reply) InternAtomReply = nullptr;
    // libxcb-xkb
    xcb_extension_t* XkbId = nullptr;  // xcb_xkb_id
    decltype(&xcb_xkb_use_extension) XkbUseExtension = nullptr;
    decltype(&xcb_xkb_use_extension_reply) XkbUseExtensionReply = nullptr;
    decltype(&xcb_xkb_get_state) XkbGetState = nullptr;
    decltype(&xcb_xkb_get_state_reply) XkbGetStateReply = nullptr;
    decltype(&xcb_xkb_latch_lock_state_checked) XkbLatchLockStateChecked = nullptr;
    decltype(&xcb_xkb_get_names) XkbGetNames = nullptr;
    decltype(&xcb_xkb_get_names_reply) XkbGetNamesReply = nullptr;
    decltype(&xcb_xkb_get_map) XkbGetMap = nullptr;
    decltype(&xcb_xkb_get_map_reply) XkbGetMapReply = nullptr;
    // libXau
    decltype(&XauFileName) AuthFileName = nullptr;
    decltype(&XauReadAuth) ReadAuth = nullptr;
    decltype(&XauDisposeAuth) DisposeAuth = nullptr;
};

/// What the program takes from libxcb-xtest.
struct TXTestLibrary {
    xcb_extension_t* Id = nullptr;  // xcb_test_id
    decltype(&xcb_test_fake_input_checked) FakeInputChecked = nullptr;
};

/// The file the libraries are loaded through, by the name its package gives
/// it: libxcb-xkb, which needs libxcb, which needs libXau.
constexpr const char* XcbLibraryFile = "libxcb-xkb.so.1";

/// Loads File RTLD_LAZY | RTLD_LOCAL with the libraries it needs, and fills
/// Library from it and them; false where one cannot be loaded or a symbol is
/// in none of them, Failure then saying which and why. What was loaded stays
/// loaded until the process ends.
bool LoadXcbLibrary(const char* File, TXcbLibrary& Library, TLibraryFailure& Failure);

/// libxcb, libxcb-xkb and libXau, loaded on the first call; raises
/// EKeyboardError naming the library that cannot be loaded and why, at that
/// call and every later one.
const TXcbLibrary& Xcb();

/// libxcb-xtest, loaded on the first call; nullptr where it cannot be loaded,
/// Reason then saying why (dlerror's words, which name the file).
const TXTestLibrary* XTest(std::string& Reason);
