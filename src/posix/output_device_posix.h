// The standard streams on POSIX systems: file descriptors 1 and 2, UTF-8 text
// with LF line ends.
#pragma once

#include "output_device.h"

/// One open file descriptor as a standard stream. A character device (a
/// terminal, /dev/null, /dev/full) is written line by line; anything else
/// (a file, a pipe, a socket) through the text file's buffer.
class TFdOutputDevice final : public TOutputDevice {
public:
    explicit TFdOutputDevice(int Fd) : FFd(Fd) {}

    TDeviceKind Open() override;
    std::u16string_view LineEnd() const override { return u"\n"; }
    std::string Encode(std::u16string_view Text) override;
    int Write(std::string_view Bytes) override;

private:
    int FFd;
};
