#include "standard_streams.h"

#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

void HoldClosedStandardStreams()
{
    for (int Fd = STDIN_FILENO; Fd <= STDERR_FILENO; ++Fd) {
        if (fcntl(Fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free descriptor is Fd itself, the ones below it being
        // open by now.
        const int Held = open("/dev/null", O_RDONLY | O_NOCTTY);
        if (Held >= 0 && Held != Fd)
            close(Held);
    }
}
