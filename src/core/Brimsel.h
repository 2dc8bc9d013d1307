// The command-line front end: the program's main block.
#pragma once

#include "command_line.h"
#include "lock_keys.h"
#include "text_file.h"

/// Exit status of a run that did its work or printed the usage text.
constexpr int ExitSuccess = 0;
/// Exit status of a run that ended on an error.
constexpr int ExitFailure = 1;

/// Switches Num Lock as the command line asks, or writes the usage text.
/// An error of the Exception family is reported as one line on Output and
/// ends the run with ExitFailure; anything else is left to the caller, and so
/// is an error line that Output does not take: EErrorLineLost for the run's
/// own error, the output's EInOutError where the output itself had failed.
int BrimselMain(const TParams& Params, TTextFile& Output, TLockKeys& LockKeys);
