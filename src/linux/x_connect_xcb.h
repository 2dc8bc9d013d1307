// Opening a connection to an X display under a deadline, for XCB: the socket
// (local, or TCP for a display on another host), the MIT-MAGIC-COOKIE-1 from
// the user's authority file, and XCB's connection setup on that socket. The
// socket is opened here rather than by xcb_connect so that the deadline can
// reach it from the first byte on.
#pragma once

#include <xcb/xcb.h>

#include <string>

/// Connects to the X display Name and starts the deadline of XAnswerSeconds
/// on the whole conversation; raises EKeyboardError saying why when the
/// display cannot be reached, refuses the connection or does not answer.
/// Screen is the screen the name gives.
xcb_connection_t* ConnectXcb(const std::string& Name, int& Screen);

/// Whether the deadline has passed. From then on the connection's socket is
/// shut down, so libxcb takes the connection as broken and no wait lasts.
bool XDeadlinePassed();

/// Ends the deadline; called before the connection is closed.
void EndXDeadline();
