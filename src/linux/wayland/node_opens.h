// What the inotify watch on /dev/input says of one device's node: how many
// more programs hold it open than before.
#pragma once

#include <cstddef>
#include <string_view>

/// The opens of the node Node (eventN) among the inotify events in Events,
/// less the closes of those opened only to read, which are programs that
/// looked at the device (logind, to see whether it has a power key). Two
/// opens that the watch has not yet given are given as one, since inotify
/// joins an event to the same one before it, so a holder's close could
/// follow an open that was never counted; a compositor opens a keyboard to
/// write its lights, so the close of a writer is not counted at all. An
/// overflow of the watch's queue, which may have lost opens, counts as one.
int NodeOpensLessLooks(const char* Events, std::size_t Size, std::string_view Node);
