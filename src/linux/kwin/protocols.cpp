// The two protocols' interfaces, as wayland-scanner's private code defines
// them, built as part of the program: each header first, so that the
// interfaces it declares (with C linkage) are the ones defined here. The
// private code marks its definitions hidden, which the headers' declarations
// were not; in one program that changes nothing, so the warning is dropped.
#include "fake-input-client-protocol.h"
#include "keystate-client-protocol.h"

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wattributes"
#include "fake-input-protocol.c"  // NOLINT(bugprone-suspicious-include): the scanner's code, built here
#include "keystate-protocol.c"  // NOLINT(bugprone-suspicious-include): the scanner's code, built here
#pragma GCC diagnostic pop
