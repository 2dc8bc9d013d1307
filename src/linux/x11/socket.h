// The stream socket to an X server, opened within the bound: the local
// server's (Linux's abstract socket, then the file), or TCP to a host whose
// name is looked up within the bound as well.
#pragma once

#include "fd_io.h"
#include "x11/display_name.h"

#include <string>

#include <sys/socket.h>
#include <sys/un.h>

class TXDeadline;

/// The address of the local server's socket for Display: the abstract one
/// (a name outside the file system, which only the same network namespace
/// reaches) when bAbstract, else the file in /tmp/.X11-unix. Length is how
/// much of it connect() is given.
sockaddr_un XLocalSocketAddress(int Display, bool bAbstract, socklen_t& Length);

/// A socket connected to the server that Where names, above the standard
/// streams and watched by Deadline from its start. Raises EKeyboardError for
/// the display DisplayName saying why it cannot be reached, or which step
/// (the name lookup, connect) ran out of time.
TFd OpenXSocket(const std::string& DisplayName, const TXDisplayName& Where, TXDeadline& Deadline);
