// The standard streams' descriptors held at start-up, so that a library's
// descriptor can never take their place.
#pragma once

/// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed: read
/// only, so that output to a closed standard stream still fails as it would
/// on the closed descriptor. Without it, the first descriptor the program or
/// a library it loads opens (the resolver's socket, say) would become
/// standard output, and an error line would be sent there.
void HoldClosedStandardStreams();
