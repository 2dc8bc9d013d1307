// Start-up and shut-down around the main block: what every platform's entry
// point runs once its command line, streams and keyboard are at hand.
#pragma once

#include "command_line.h"
#include "lock_keys.h"
#include "output_device.h"

/// Runs the main block, reports an error that escapes it on StdErr, writes
/// out what standard output still holds, and returns the exit status.
int RunProgram(const TParams& Params, TOutputDevice& StdOut, TOutputDevice& StdErr, TLockKeys& LockKeys);
