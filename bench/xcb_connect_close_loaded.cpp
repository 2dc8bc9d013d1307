// What loading libxcb at run time costs an XCB client: connect and disconnect,
// as xcb_connect_close does, with the same libraries (libxcb, and libXau and
// libXdmcp as its needs) loaded by one dlopen once main has begun
// (RTLD_LAZY | RTLD_LOCAL) and the three functions found in its handle, the
// way Brimsel loads the X libraries, rather than linked and loaded before
// main. Brimsel's dlopen names libxcb-xkb, which the floor making its
// requests links as well.
#include <xcb/xcb.h>

#include <dlfcn.h>

#include <cstring>

namespace {

/// The function Name in Library, or nullptr; converted from dlsym's void*
/// as POSIX has it converted.
template <class TFunction> TFunction* Find(void* Library, const char* Name)
{
    void* Address = dlsym(Library, Name);
    TFunction* Function = nullptr;
    static_assert(sizeof Function == sizeof Address);
    std::memcpy(&Function, &Address, sizeof Address);
    return Function;
}

}  // namespace

int main()
{
    void* Library = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (Library == nullptr)
        return 2;
    auto* Connect = Find<decltype(xcb_connect)>(Library, "xcb_connect");
    auto* HasError = Find<decltype(xcb_connection_has_error)>(Library, "xcb_connection_has_error");
    auto* Disconnect = Find<decltype(xcb_disconnect)>(Library, "xcb_disconnect");
    if (Connect == nullptr || HasError == nullptr || Disconnect == nullptr)
        return 2;
    xcb_connection_t* Connection = Connect(nullptr, nullptr);
    const int Error = HasError(Connection);
    Disconnect(Connection);
    return Error != 0 ? 1 : 0;
}
