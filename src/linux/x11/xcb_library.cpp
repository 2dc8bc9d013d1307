#include "x11/xcb_library.h"

#include "keyboard_error.h"
#include "utf8.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstring>
#include <span>
#include <type_traits>

namespace {

/// One symbol of a library: its name, and where in the table its address is
/// kept.
struct TSymbol {
    const char* Name;
    std::size_t Offset;
};

constexpr TSymbol XcbSymbols[] = {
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
};
constexpr TSymbol XkbSymbols[] = {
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
};
constexpr TSymbol XauSymbols[] = {
    {"XauFileName", offsetof(TXcbLibrary, AuthFileName)},
    {"XauReadAuth", offsetof(TXcbLibrary, ReadAuth)},
    {"XauDisposeAuth", offsetof(TXcbLibrary, DisposeAuth)},
};
constexpr TSymbol XTestSymbols[] = {
    {"xcb_test_id", offsetof(TXTestLibrary, Id)},
    {"xcb_test_fake_input_checked", offsetof(TXTestLibrary, FakeInputChecked)},
};

/// Failure for File, in dlerror's words; false.
bool Refused(const char* File, TLibraryFailure& Failure)
{
    const char* Error = dlerror();
    Failure.File = File;
    Failure.Reason = Error != nullptr ? Error : "cannot be loaded";
    return false;
}

/// Whether the rows of Tables keep an address in every pointer of a table of
/// Size bytes, each in its own: a field without its row would stay null.
template <std::size_t Size, std::size_t... Counts> constexpr bool KeepsEveryField(const TSymbol (&... Tables)[Counts])
{
    constexpr std::size_t Fields = Size / sizeof(void*);
    bool Kept[Fields] = {};
    std::size_t Rows = 0;
    for (const std::span<const TSymbol> Table : {std::span<const TSymbol>(Tables)...}) {
        for (const TSymbol& Symbol : Table) {
            const std::size_t Field = Symbol.Offset / sizeof(void*);
            if (Symbol.Offset % sizeof(void*) != 0 || Field >= Fields || Kept[Field])
                return false;
            Kept[Field] = true;
            ++Rows;
        }
    }
    return Rows == Fields && Size % sizeof(void*) == 0;
}

// Each field is a pointer, kept as the void* that dlsym gives (POSIX has it
// convert to a function's pointer).
static_assert(std::is_standard_layout_v<TXcbLibrary> && std::is_standard_layout_v<TXTestLibrary>);
static_assert(KeepsEveryField<sizeof(TXcbLibrary)>(XcbSymbols, XkbSymbols, XauSymbols));
static_assert(KeepsEveryField<sizeof(TXTestLibrary)>(XTestSymbols));

/// Opens File and keeps the address of each of Symbols in Table, stopping at
/// the first that is missing; false with Failure where the library or a
/// symbol is.
bool Load(const char* File, std::span<const TSymbol> Symbols, void* Table, TLibraryFailure& Failure)
{
    // An error left over from before would pass for this library's. The
    // libraries' own imports are bound on first call, as they were when the
    // program linked them: RTLD_NOW would bind all of them (some 190, most of
    // which a run never calls), a fifth more instructions for a whole X run.
    // Every symbol the program takes is looked up here, so a missing one
    // still fails the load.
    dlerror();
    void* Handle = dlopen(File, RTLD_LAZY | RTLD_LOCAL);
    if (Handle == nullptr)
        return Refused(File, Failure);
    for (const TSymbol& Symbol : Symbols) {
        void* Address = dlsym(Handle, Symbol.Name);
        if (Address == nullptr)
            return Refused(File, Failure);
        std::memcpy(static_cast<char*>(Table) + Symbol.Offset, &Address, sizeof Address);
    }
    return true;
}

/// A table, loaded once for the whole run, and why it could not be.
template <class TTable> struct TLoaded {
    TTable Library;
    TLibraryFailure Failure;
    bool bLoaded = false;
};

}  // namespace

bool LoadXcbLibrary(const TXcbLibraryFiles& Files, TXcbLibrary& Library, TLibraryFailure& Failure)
{
    // libxcb-xkb first: the loader brings libxcb and libXau with it, in its
    // one look-up of the library cache (each dlopen of a library not yet
    // loaded maps the cache again), and finds them loaded after it. A missing
    // library is then named by dlerror's reason.
    return Load(Files.XcbXkb, XkbSymbols, &Library, Failure) && Load(Files.Xcb, XcbSymbols, &Library, Failure) &&
           Load(Files.Xau, XauSymbols, &Library, Failure);
}

const TXcbLibrary& Xcb()
{
    static const TLoaded<TXcbLibrary> Loaded = [] {
        TLoaded<TXcbLibrary> Result;
        Result.bLoaded = LoadXcbLibrary({}, Result.Library, Result.Failure);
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
    static const TLoaded<TXTestLibrary> Loaded = [] {
        TLoaded<TXTestLibrary> Result;
        Result.bLoaded = Load("libxcb-xtest.so.0", XTestSymbols, &Result.Library, Result.Failure);
        return Result;
    }();
    Reason = Loaded.Failure.Reason;
    return Loaded.bLoaded ? &Loaded.Library : nullptr;
}
