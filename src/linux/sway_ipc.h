// A client of sway's command socket (the i3 IPC that SWAYSOCK names), for the
// one thing the program asks of it: a keyboard setting that holds for every
// keyboard sway takes from then on.
#pragma once

#include "socket_calls.h"

#include <chrono>
#include <string>

/// Runs Command (one line of sway's command language) through the socket at
/// Path and waits at most Timeout for the answer. Raises EKeyboardError when
/// sway cannot be reached, does not answer in time or refuses the command.
void RunSwayCommand(TSocketCalls& Calls, const std::string& Path, const std::string& Command,
                    std::chrono::milliseconds Timeout);
