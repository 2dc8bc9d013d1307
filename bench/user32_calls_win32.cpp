// The fair floor of the Wine benchmark: a console program that makes the same
// user32 calls as `Brimsel.exe ON` and nothing else (the version query, the
// key state, the two scan-code look-ups and the two strokes, the strokes only
// while Num Lock is off, as Brimsel.exe does), built like Brimsel.exe, so
// what it costs is what those calls cost under Wine.
#include <windows.h>

int wmain()
{
    OSVERSIONINFOW Info{};
    Info.dwOSVersionInfoSize = sizeof(Info);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
    if (GetVersionExW(&Info) == 0 || Info.dwPlatformId != VER_PLATFORM_WIN32_NT)
        return 1;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
    BYTE KBState[256]{};
    if (GetKeyboardState(KBState) == 0)
        return 1;
    if ((KBState[VK_NUMLOCK] & 1) == 0) {
        keybd_event(VK_NUMLOCK, static_cast<BYTE>(MapVirtualKeyW(VK_NUMLOCK, MAPVK_VK_TO_VSC)), KEYEVENTF_EXTENDEDKEY,
                    0);
        keybd_event(VK_NUMLOCK, static_cast<BYTE>(MapVirtualKeyW(VK_NUMLOCK, MAPVK_VK_TO_VSC)),
                    KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
    }
    return 0;
}
