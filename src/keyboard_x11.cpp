#include "keyboard_x11.h"

#include "keyboard_error.h"
#include "utf8.h"
#include "virtual_keys.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <string_view>

namespace {

constexpr std::size_t CapsLock = 0;
constexpr std::size_t NumLock = 1;
constexpr std::size_t ScrollLock = 2;

// A keymap may bind NumLock to any real modifier (Mod2 is only the usual
// choice), so the modifier is found by the virtual modifier's name.
unsigned RealModsNamed(const TVirtualModifiers& Mods, std::string_view Name)
{
    for (const TVirtualModifier& Mod : Mods) {
        if (Mod.Name == Name)
            return Mod.RealMods;
    }
    return 0;
}

bool IsDown(const TKeysDown& Down, unsigned Keycode)
{
    return Keycode != 0 && Keycode < 256 && ((Down[Keycode / 8] >> (Keycode % 8)) & 1) != 0;
}

}  // namespace

TX11Keyboard::TX11Keyboard(std::unique_ptr<TXDisplay> Display, const std::string& DisplayName)
    : FDisplay(std::move(Display)),
      FKeys{{{VK_CAPITAL, XK_Caps_Lock, 0, {}}, {VK_NUMLOCK, XK_Num_Lock, 0, {}}, {VK_SCROLL, XK_Scroll_Lock, 0, {}}}}
{
    if (FDisplay->QueryXkb()) {
        const TVirtualModifiers Mods = FDisplay->VirtualModifiers();
        FKeys[CapsLock].Mask = LockMask;
        FKeys[NumLock].Mask = RealModsNamed(Mods, "NumLock");
        FKeys[ScrollLock].Mask = RealModsNamed(Mods, "ScrollLock");
        FWritesState = FKeys[NumLock].Mask != 0;
    }
    if (FWritesState)
        return;
    FHasXTest = FDisplay->QueryXTest();
    if (!*FHasXTest) {
        throw EKeyboardError(u"The X display " + Utf8ToText(DisplayName) +
                             u" has neither an XKB NumLock modifier nor XTest, so Num Lock cannot be switched there");
    }
    // Without XKB's names the lock a key holds is the modifier its key is
    // bound to in the core modifier map.
    for (TLockKey& Key : FKeys) {
        const unsigned Keycode = KeycodeOf(Key);
        Key.Mask = Keycode != 0 ? FDisplay->ModifiersOfKeycode(Keycode) : 0;
    }
}

unsigned TX11Keyboard::KeycodeOf(TLockKey& Key)
{
    if (!Key.Keycode)
        Key.Keycode = FDisplay->KeysymToKeycode(Key.Keysym);
    return *Key.Keycode;
}

TX11Keyboard::TLockKey* TX11Keyboard::KeyOfVk(unsigned Vk)
{
    for (TLockKey& Key : FKeys) {
        if (Key.Vk == Vk)
            return &Key;
    }
    return nullptr;
}

bool TX11Keyboard::GetKeyboardState(TKeyboardState& KBState)
{
    KBState.fill(0);
    const unsigned Locks = FWritesState ? FDisplay->LockedModifiers() : FDisplay->CoreModifiers();
    // Writing the state replaces a key's whole byte, held-down bit and all,
    // so only the stroke asks which keys are held down: on the other way the
    // answer would cost a round trip to the server and change nothing.
    std::optional<TKeysDown> Down;
    if (!FWritesState)
        Down = FDisplay->QueryKeymap();
    for (TLockKey& Key : FKeys) {
        std::uint8_t Byte = Key.Mask != 0 && (Locks & Key.Mask) == Key.Mask ? KeyToggledBit : 0;
        if (Down && IsDown(*Down, KeycodeOf(Key)))
            Byte |= KeyDownBit;
        KBState[Key.Vk] = Byte;
    }
    FLastRead = KBState;
    return true;
}

bool TX11Keyboard::SetKeyboardState(const TKeyboardState& KBState)
{
    if (!FWritesState)
        return false;
    unsigned Affect = 0;
    unsigned Values = 0;
    for (const TLockKey& Key : FKeys) {
        if (Key.Mask == 0 || !ToggleChanged(FLastRead, KBState, Key.Vk))
            continue;
        Affect |= Key.Mask;
        if ((KBState[Key.Vk] & KeyToggledBit) != 0)
            Values |= Key.Mask;
    }
    if (Affect == 0)
        return true;
    FDisplay->LockModifiers(Affect, Values);
    FDisplay->Flush();
    return true;
}

unsigned TX11Keyboard::MapVirtualKeyW(unsigned Code, unsigned MapType)
{
    TLockKey* Key = KeyOfVk(Code);
    if (MapType != MAPVK_VK_TO_VSC || Key == nullptr)
        return 0;
    return KeycodeOf(*Key);
}

void TX11Keyboard::keybd_event(std::uint8_t Vk, std::uint8_t /*Scan*/, std::uint32_t Flags,
                               std::uintptr_t /*ExtraInfo*/)
{
    TLockKey* Key = KeyOfVk(Vk);
    if (Key == nullptr || KeycodeOf(*Key) == 0)
        return;
    if (!FHasXTest)
        FHasXTest = FDisplay->QueryXTest();
    if (!*FHasXTest)
        return;
    const bool bRelease = (Flags & KEYEVENTF_KEYUP) != 0;
    FDisplay->FakeKeyEvent(KeycodeOf(*Key), !bRelease);
    if (bRelease)
        FDisplay->Flush();
}

std::uint32_t TX11Keyboard::Win32Platform()
{
    return FWritesState ? VER_PLATFORM_WIN32_WINDOWS : VER_PLATFORM_WIN32_NT;
}
