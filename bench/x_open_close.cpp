// The floor of the X11 benchmark: what any X client pays, loading Xlib,
// opening the display and closing it again, and nothing more.
#include <X11/Xlib.h>

int main()
{
    Display* Dpy = XOpenDisplay(nullptr);
    if (Dpy == nullptr)
        return 1;
    XCloseDisplay(Dpy);
    return 0;
}
