// Line output to a standard stream, with the check after every line.
#pragma once

#include "output_device.h"

#include <array>
#include <cstddef>
#include <string_view>

/// A text file on one standard stream. Opened at the first write; on a
/// character device each line goes out as it ends, otherwise through a
/// 128-byte buffer that is written whenever it fills and once more at Close.
class TTextFile {
public:
    static constexpr std::size_t BufferSize = 128;

    explicit TTextFile(TOutputDevice& Device) : FDevice(Device) {}
    TTextFile(const TTextFile&) = delete;
    TTextFile& operator=(const TTextFile&) = delete;
    ~TTextFile() = default;

    /// Writes Line and a line end, then raises EInOutError if the stream
    /// could not be opened or a write since the last check failed.
    void WriteLn(std::u16string_view Line);

    /// Whether an output check has raised EInOutError on this file.
    bool HasFailed() const { return FFailed; }

    /// Writes out what the buffer still holds. A failure here is not
    /// reported: nothing is left to report it to.
    void Close();

private:
    void OpenOnce();
    void Put(std::string_view Bytes);
    void Flush();
    void CheckInOut();

    TOutputDevice& FDevice;
    bool FOpened = false;
    TDeviceKind FKind = TDeviceKind::dkUnusable;
    std::array<char, BufferSize> FBuffer{};
    std::size_t FUsed = 0;
    bool FOpenFailed = false;
    int FWriteError = 0;
    bool FFailed = false;
};
