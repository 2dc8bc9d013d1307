// libsystemd's D-Bus client, sd-bus, loaded with dlopen only when a run asks
// GNOME's compositor for its RemoteDesktop: linked, libsystemd would be loaded
// at every start-up, the X and console runs and the usage text included, and
// its absence would stop the program from starting at all.
#pragma once

#include "shared_library.h"

#include <systemd/sd-bus.h>

/// What the program takes from libsystemd: each sd-bus function under its
/// name without the library's prefix.
struct TSdBusLibrary {
    // the connection
    decltype(&sd_bus_open_user) OpenUser = nullptr;
    decltype(&sd_bus_get_fd) GetFd = nullptr;
    decltype(&sd_bus_set_method_call_timeout) SetMethodCallTimeout = nullptr;
    decltype(&sd_bus_process) Process = nullptr;
    decltype(&sd_bus_wait) Wait = nullptr;
    decltype(&sd_bus_close_unref) CloseUnref = nullptr;
    // calls and signals
    decltype(&sd_bus_call_method) CallMethod = nullptr;
    decltype(&sd_bus_call_method_async) CallMethodAsync = nullptr;
    decltype(&sd_bus_match_signal) MatchSignal = nullptr;
    // replies
    decltype(&sd_bus_message_get_signature) MessageGetSignature = nullptr;
    decltype(&sd_bus_message_peek_type) MessagePeekType = nullptr;
    decltype(&sd_bus_message_enter_container) MessageEnterContainer = nullptr;
    decltype(&sd_bus_message_read_basic) MessageReadBasic = nullptr;
    decltype(&sd_bus_message_unref) MessageUnref = nullptr;
    decltype(&sd_bus_error_free) ErrorFree = nullptr;
};

/// The file the library is loaded from, by the name its package gives it.
constexpr const char* SdBusFile = "libsystemd.so.0";

/// Loads File into Library; false where it cannot be loaded or lacks a
/// symbol, Failure then saying which and why.
bool LoadSdBusLibrary(const char* File, TSdBusLibrary& Library, TLibraryFailure& Failure);

/// libsystemd, loaded on the first call; nullptr where it cannot be loaded,
/// Failure then saying why (at that call and every later one), so that the
/// next way can be tried.
const TSdBusLibrary* SdBus(TLibraryFailure& Failure);
