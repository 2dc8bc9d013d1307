// Opening an X display for libxcb, within the bound: the display's name read
// as libxcb reads it, the user's authority file, the socket, XCB's connection
// setup on that socket, and the root window of the screen the name gives.
// The program opens the socket itself (x11/socket.*) rather than leave it to
// xcb_connect, so that the bound reaches every step.
#pragma once

#include "x11/deadline.h"

#include <xcb/xcb.h>

#include <memory>
#include <string>

/// Disconnects libxcb's connection, which closes its socket.
struct TXcbDisconnect {
    void operator()(xcb_connection_t* Connection) const;
};

/// libxcb's connection to an X display, disconnected when it goes.
using TXcbConnectionPtr = std::unique_ptr<xcb_connection_t, TXcbDisconnect>;

/// An X display that OpenXDisplay opened: libxcb's connection, the root
/// window of the screen the name gives, the keycodes' range as the checked
/// setup gives it, and the bound, which watches the
/// connection's socket until the last reply. The bound is the last member, so
/// that it goes first: its timer stops before the socket it watches closes.
struct TXOpenDisplay {
    TXcbConnectionPtr Connection;
    xcb_window_t Root = XCB_NONE;
    unsigned MinKeycode = 0;
    unsigned MaxKeycode = 0;
    std::unique_ptr<TXDeadline> Deadline;
};

/// Loads the X libraries, then opens the X display Name within
/// XAnswerSeconds; raises EKeyboardError saying why when the display cannot
/// be reached, refuses the connection, does not answer in time, sends a setup
/// that does not add up or has no such screen.
TXOpenDisplay OpenXDisplay(const std::string& Name);
