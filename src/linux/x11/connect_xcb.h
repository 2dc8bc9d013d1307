// Opening a connection to an X display for XCB, within the bound: the
// display's name read as libxcb reads it, the user's authority file, the
// socket, and XCB's connection setup on that socket. The socket is opened
// here rather than by xcb_connect so that the bound reaches every step.
#pragma once

#include <xcb/xcb.h>

#include <string>

class TXDeadline;

/// Connects to the X display Name within Deadline, which then watches the
/// connection's socket; raises EKeyboardError saying why when the display
/// cannot be reached, refuses the connection or does not answer in time.
/// Screen is the screen the name gives.
xcb_connection_t* ConnectXcb(const std::string& Name, int& Screen, TXDeadline& Deadline);
