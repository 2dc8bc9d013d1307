/*
 * Resolves the sd-bus functions by name into one struct of pointers, at the first call of SdBus,
 * and gives each later caller that same struct or the same failure.
 */
#include "mutter/sd_bus_library.h"

#include <cstddef>
#include <type_traits>

namespace {

// The offset carries no type, so the compiler cannot tell a name paired with another function's
// field; a new field needs its row here.
constexpr TLibrarySymbol SdBusSymbols[] = {
    {"sd_bus_open_user", offsetof(TSdBusLibrary, OpenUser)},
    {"sd_bus_get_fd", offsetof(TSdBusLibrary, GetFd)},
    {"sd_bus_set_method_call_timeout", offsetof(TSdBusLibrary, SetMethodCallTimeout)},
    {"sd_bus_process", offsetof(TSdBusLibrary, Process)},
    {"sd_bus_wait", offsetof(TSdBusLibrary, Wait)},
    {"sd_bus_close_unref", offsetof(TSdBusLibrary, CloseUnref)},
    {"sd_bus_call_method", offsetof(TSdBusLibrary, CallMethod)},
    {"sd_bus_call_method_async", offsetof(TSdBusLibrary, CallMethodAsync)},
    {"sd_bus_match_signal", offsetof(TSdBusLibrary, MatchSignal)},
    {"sd_bus_message_get_signature", offsetof(TSdBusLibrary, MessageGetSignature)},
    {"sd_bus_message_peek_type", offsetof(TSdBusLibrary, MessagePeekType)},
    {"sd_bus_message_enter_container", offsetof(TSdBusLibrary, MessageEnterContainer)},
    {"sd_bus_message_read_basic", offsetof(TSdBusLibrary, MessageReadBasic)},
    {"sd_bus_message_unref", offsetof(TSdBusLibrary, MessageUnref)},
    {"sd_bus_error_free", offsetof(TSdBusLibrary, ErrorFree)},
};

// offsetof is sure to work only on a standard-layout type, which a virtual function, for one,
// would end.
static_assert(std::is_standard_layout_v<TSdBusLibrary>);
static_assert(KeepsEveryField<sizeof(TSdBusLibrary)>(SdBusSymbols));

}  // namespace

bool LoadSdBusLibrary(const char* File, TSdBusLibrary& Library, TLibraryFailure& Failure)
{
    return LoadLibrarySymbols(File, SdBusSymbols, &Library, Failure);
}

const TSdBusLibrary* SdBus(TLibraryFailure& Failure)
{
    // Initialised once, even with threads racing to it; a failed load is kept too, so later calls
    // do not try again.
    static const TLoadedLibrary<TSdBusLibrary> Loaded = [] {
        TLoadedLibrary<TSdBusLibrary> Result;
        Result.bLoaded = LoadSdBusLibrary(SdBusFile, Result.Library, Result.Failure);
        return Result;
    }();
    Failure = Loaded.Failure;
    // Points into the static, so callers must not free it.
    return Loaded.bLoaded ? &Loaded.Library : nullptr;
}
