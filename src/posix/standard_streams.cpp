#include "standard_streams.h"

#include <array>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

void HoldClosedStandardStreams()
{
    // One look at all three: poll() marks a closed descriptor POLLNVAL.
    std::array<pollfd, 3> Streams{{{STDIN_FILENO, 0, 0}, {STDOUT_FILENO, 0, 0}, {STDERR_FILENO, 0, 0}}};
    while (poll(Streams.data(), Streams.size(), 0) < 0) {
        if (errno != EINTR)
            return;
    }
    for (const pollfd& Stream : Streams) {
        if ((Stream.revents & POLLNVAL) == 0)
            continue;
        // The lowest free descriptor is this one, the ones below it being
        // open by now.
        const int Held = open("/dev/null", O_RDONLY | O_NOCTTY);
        if (Held >= 0 && Held != Stream.fd)
            close(Held);
    }
}
