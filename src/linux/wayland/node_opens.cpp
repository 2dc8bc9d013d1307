// The inotify events of /dev/input, counted for one device's node.
#include "wayland/node_opens.h"

#include <cstring>

#include <sys/inotify.h>

// Walks the buffer one variable-length event at a time, keeping a running sum that goes below zero
// where read-only closes outnumber opens.
int NodeOpensLessLooks(const char* Events, std::size_t Size, std::string_view Node)
{
    int Opens = 0;
    for (std::size_t Offset = 0; Offset + sizeof(inotify_event) <= Size;) {
        inotify_event Event{};
        std::memcpy(&Event, Events + Offset, sizeof Event);
        const char* Name = Events + Offset + sizeof(inotify_event);
        Offset += sizeof(inotify_event) + Event.len;
        // Comes before the name check, which would skip an overflow event for having no name.
        if ((Event.mask & IN_Q_OVERFLOW) != 0)
            ++Opens;
        // Offset is already past this event: two of 32 bytes cut to 60 give 64 > 60, so the
        // second's name is not read.
        if (Event.len == 0 || Node.empty() || Offset > Size || std::string_view(Name) != Node)
            continue;
        if ((Event.mask & IN_OPEN) != 0)
            ++Opens;
        if ((Event.mask & IN_CLOSE_NOWRITE) != 0)
            --Opens;
    }
    return Opens;
}
