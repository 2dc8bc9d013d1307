// The floor of the X11 benchmark: what any XCB client pays, loading libxcb,
// connecting to the display and disconnecting again, and nothing more.
#include <xcb/xcb.h>

int main()
{
    xcb_connection_t* Connection = xcb_connect(nullptr, nullptr);
    const int Error = xcb_connection_has_error(Connection);
    xcb_disconnect(Connection);
    return Error != 0 ? 1 : 0;
}
