// The standard streams on Windows: handles from GetStdHandle, text in the
// console's output code page for a console and in the ANSI code page
// otherwise.
#include "output_device.h"

#include <windows.h>

namespace {

class TWin32StdHandle final : public TOutputDevice {
public:
    explicit TWin32StdHandle(DWORD Which) : FWhich(Which) {}

    TDeviceKind Open() override
    {
        FHandle = GetStdHandle(FWhich);
        // A process without the stream gets a null handle. (cppcheck's Windows
        // library takes INVALID_HANDLE_VALUE for null and calls this always false.)
        // cppcheck-suppress knownConditionTrueFalse
        if (FHandle == INVALID_HANDLE_VALUE || FHandle == nullptr)
            return TDeviceKind::dkUnusable;
        SetLastError(NO_ERROR);
        const DWORD Type = GetFileType(FHandle);
        if (Type == FILE_TYPE_UNKNOWN && GetLastError() != NO_ERROR)
            return TDeviceKind::dkUnusable;
        if (Type == FILE_TYPE_CHAR) {
            FCodePage = GetConsoleOutputCP();
            // A character device that is not a console has no output code page.
            if (FCodePage == 0)
                FCodePage = GetACP();
            return TDeviceKind::dkCharacter;
        }
        FCodePage = GetACP();
        return TDeviceKind::dkFileOrPipe;
    }

    std::u16string_view LineEnd() const override { return u"\r\n"; }

    std::string Encode(std::u16string_view Text) override
    {
        if (Text.empty())
            return {};
        const auto* Wide = reinterpret_cast<const wchar_t*>(Text.data());
        const int Length = static_cast<int>(Text.size());
        const int Size = WideCharToMultiByte(FCodePage, 0, Wide, Length, nullptr, 0, nullptr, nullptr);
        if (Size <= 0)
            return {};
        std::string Bytes(static_cast<std::size_t>(Size), '\0');
        WideCharToMultiByte(FCodePage, 0, Wide, Length, Bytes.data(), Size, nullptr, nullptr);
        return Bytes;
    }

    int Write(std::string_view Bytes) override
    {
        while (!Bytes.empty()) {
            DWORD Written = 0;
            if (WriteFile(FHandle, Bytes.data(), static_cast<DWORD>(Bytes.size()), &Written, nullptr) == 0)
                return static_cast<int>(GetLastError());
            if (Written == 0)
                return ERROR_WRITE_FAULT;
            Bytes.remove_prefix(Written);
        }
        return 0;
    }

private:
    DWORD FWhich;
    HANDLE FHandle = INVALID_HANDLE_VALUE;
    UINT FCodePage = CP_ACP;
};

}  // namespace

TOutputDevice& StdOutputDevice()
{
    static TWin32StdHandle Device(STD_OUTPUT_HANDLE);
    return Device;
}

TOutputDevice& StdErrorDevice()
{
    static TWin32StdHandle Device(STD_ERROR_HANDLE);
    return Device;
}
