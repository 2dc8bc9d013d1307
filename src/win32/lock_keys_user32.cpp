#include "lock_keys_user32.h"

#include "virtual_keys.h"

namespace {

constexpr TPerKey<std::uint8_t> VirtualKeys = {VK_CAPITAL, VK_NUMLOCK, VK_SCROLL};

}  // namespace

void SetLedState(TKeyboardApi& Keyboard, TKeyType KeyCode, bool bOn)
{
    const std::uint8_t Code = ForKey(VirtualKeys, KeyCode);

    // Cleared first so that a failed read leaves a defined table.
    TKeyboardState KBState{};
    Keyboard.GetKeyboardState(KBState);
    const std::uint8_t Wanted = bOn ? 1 : 0;

    if (Keyboard.Win32Platform() == VER_PLATFORM_WIN32_NT) {
        // Only the toggle bit says whether the key is on; the held-down bit
        // must not make an already-on key be toggled off.
        if ((KBState[Code] & KeyToggledBit) == Wanted)
            return;
        Keyboard.keybd_event(Code, static_cast<std::uint8_t>(Keyboard.MapVirtualKeyW(Code, MAPVK_VK_TO_VSC)),
                             KEYEVENTF_EXTENDEDKEY, 0);
        Keyboard.keybd_event(Code, static_cast<std::uint8_t>(Keyboard.MapVirtualKeyW(Code, MAPVK_VK_TO_VSC)),
                             KEYEVENTF_EXTENDEDKEY | KEYEVENTF_KEYUP, 0);
        return;
    }

    // Without the system-wide stroke the state is written as a whole byte,
    // whether or not the key is already in it.
    KBState[Code] = Wanted;
    Keyboard.SetKeyboardState(KBState);
}
