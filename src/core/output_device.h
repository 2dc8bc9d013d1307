// The seam between line output and the operating system: one of the
// process's standard streams, opened, encoded and written by the platform.
#pragma once

#include <string>
#include <string_view>

/// What a standard stream turned out to be when it was opened.
enum class TDeviceKind {
    dkUnusable,  // no handle, or one that cannot be written to
    dkCharacter,  // a console or other character device: written line by line
    dkFileOrPipe,  // anything else: written through a buffer
};

/// One standard stream of the process, as the platform provides it.
class TOutputDevice {
public:
    virtual ~TOutputDevice() = default;

    /// Called once, before the first write.
    virtual TDeviceKind Open() = 0;
    /// The platform's line end ("\r\n" on Windows).
    virtual std::u16string_view LineEnd() const = 0;
    /// Converts text to the bytes the stream takes (its code page).
    virtual std::string Encode(std::u16string_view Text) = 0;
    /// Writes all of Bytes; 0 on success, else the system's error code.
    virtual int Write(std::string_view Bytes) = 0;
};

/// The process's standard output and standard error, one object each for the
/// whole run; each platform layer implements these.
TOutputDevice& StdOutputDevice();
TOutputDevice& StdErrorDevice();
