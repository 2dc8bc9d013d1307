// What loading libxcb at run time costs an XCB client: connect and disconnect,
// as xcb_connect_close does, with the same libraries (libxcb, and libXau,
// libXdmcp and theirs as its needs) loaded once main has begun by Brimsel's
// own loader (src/posix/shared_library.cpp: one dlopen, RTLD_LAZY |
// RTLD_LOCAL, and the functions found in its handle), rather than linked and
// loaded before main.
// Brimsel's dlopen names libxcb-xkb, which the floor making its requests links
// as well.
#include "shared_library.h"

#include <xcb/xcb.h>

#include <cstddef>

namespace {

struct TXcb {
    decltype(xcb_connect)* Connect;
    decltype(xcb_connection_has_error)* ConnectionHasError;
    decltype(xcb_disconnect)* Disconnect;
};

constexpr TLibrarySymbol XcbSymbols[] = {
    {"xcb_connect", offsetof(TXcb, Connect)},
    {"xcb_connection_has_error", offsetof(TXcb, ConnectionHasError)},
    {"xcb_disconnect", offsetof(TXcb, Disconnect)},
};
static_assert(KeepsEveryField<sizeof(TXcb)>(XcbSymbols));

}  // namespace

int main()
{
    TXcb Xcb{};
    TLibraryFailure Failure;
    if (!LoadLibrarySymbols("libxcb.so.1", XcbSymbols, &Xcb, Failure))
        return 2;
    xcb_connection_t* Connection = Xcb.Connect(nullptr, nullptr);
    const int Error = Xcb.ConnectionHasError(Connection);
    Xcb.Disconnect(Connection);
    return Error != 0 ? 1 : 0;
}
