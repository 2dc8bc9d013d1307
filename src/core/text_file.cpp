#include "text_file.h"

#include "ascii_text.h"
#include "exceptions.h"

#include <algorithm>
#include <string>

void TTextFile::OpenOnce()
{
    if (FOpened)
        return;
    FOpened = true;
    FKind = FDevice.Open();
}

void TTextFile::Put(std::string_view Bytes)
{
    if (FKind == TDeviceKind::dkCharacter) {
        if (const int Error = FDevice.Write(Bytes); Error != 0)
            FWriteError = Error;
        return;
    }
    while (!Bytes.empty()) {
        const std::size_t Room = BufferSize - FUsed;
        const std::size_t Taken = std::min(Room, Bytes.size());
        std::copy_n(Bytes.data(), Taken, FBuffer.data() + FUsed);
        FUsed += Taken;
        Bytes.remove_prefix(Taken);
        if (FUsed == BufferSize)
            Flush();
    }
}

void TTextFile::Flush()
{
    if (FUsed == 0)
        return;
    const int Error = FDevice.Write(std::string_view(FBuffer.data(), FUsed));
    FUsed = 0;
    if (Error != 0)
        FWriteError = Error;
}

void TTextFile::WriteLn(std::u16string_view Line)
{
    OpenOnce();
    if (FKind != TDeviceKind::dkUnusable) {
        std::u16string Whole(Line);
        Whole += FDevice.LineEnd();
        Put(FDevice.Encode(Whole));
    } else {
        FOpenFailed = true;
    }
    CheckInOut();
}

void TTextFile::CheckInOut()
{
    if (FOpenFailed) {
        FOpenFailed = false;
        FFailed = true;
        throw EInOutError(u"Standard output is not open for output");
    }
    if (FWriteError != 0) {
        const int Error = FWriteError;
        FWriteError = 0;
        FFailed = true;
        throw EInOutError(u"Write to standard output failed (error " + AsciiToText(std::to_string(Error)) + u")");
    }
}

void TTextFile::Close()
{
    if (FKind == TDeviceKind::dkFileOrPipe)
        Flush();
    FWriteError = 0;
}
