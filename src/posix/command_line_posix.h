// The command line on POSIX systems: the arguments as the shell split them.
#pragma once

#include "command_line.h"

/// The items of Argv as text: the program name first, then every argument
/// that is not empty. An empty argument ("" in the shell) does not count, as
/// an empty quoted argument does not on Windows.
TParams ParamsFromArgv(int Argc, const char* const* Argv);
