#include "keyboard_x11.h"

#include "keyboard_error.h"
#include "utf8.h"

#include <X11/X.h>
#include <X11/keysym.h>

#include <string_view>

namespace {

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

}  // namespace

TX11Keyboard::TX11Keyboard(std::unique_ptr<TXDisplay> Display, std::string DisplayName)
    : FDisplay(std::move(Display)),
      FDisplayName(std::move(DisplayName)),
      FKeys{{{XK_Caps_Lock, 0, {}}, {XK_Num_Lock, 0, {}}, {XK_Scroll_Lock, 0, {}}}}
{
    if (FDisplay->QueryXkb()) {
        const TVirtualModifiers Mods = FDisplay->VirtualModifiers();
        FKeys[ktCapsLock].Mask = LockMask;
        FKeys[ktNumLock].Mask = RealModsNamed(Mods, "NumLock");
        FKeys[ktScrollLock].Mask = RealModsNamed(Mods, "ScrollLock");
        FWritesState = FKeys[ktNumLock].Mask != 0;
    }
    if (FWritesState)
        return;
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

TX11Keyboard::TLockKey& TX11Keyboard::KeyOf(TKeyType Key) { return FKeys.at(Key); }

bool TX11Keyboard::IsOn(TKeyType Key)
{
    const TLockKey& Lock = KeyOf(Key);
    if (Lock.Mask == 0) {
        throw EKeyboardError(u"The keymap of the X display " + Utf8ToText(FDisplayName) + u" ties " +
                             std::u16string(LockKeyName(Key)) + u" to no modifier");
    }
    const unsigned Locks = FWritesState ? FDisplay->LockedModifiers() : FDisplay->CoreModifiers();
    return (Locks & Lock.Mask) == Lock.Mask;
}

void TX11Keyboard::Put(TKeyType Key, bool bOn)
{
    TLockKey& Lock = KeyOf(Key);
    if (FWritesState) {
        FDisplay->LockModifiers(Lock.Mask, bOn ? Lock.Mask : 0);
        FDisplay->Flush();
        return;
    }
    if (!FDisplay->QueryXTest()) {
        throw EKeyboardError(u"The X display " + Utf8ToText(FDisplayName) +
                             u" has neither an XKB NumLock modifier nor XTest, so " + std::u16string(LockKeyName(Key)) +
                             u" cannot be switched there");
    }
    const unsigned Keycode = KeycodeOf(Lock);
    FDisplay->FakeKeyEvent(Keycode, true);
    FDisplay->FakeKeyEvent(Keycode, false);
    FDisplay->Flush();
}

std::unique_ptr<TLockKeyboard> OpenX11Keyboard(const std::string& Name)
{
    std::unique_ptr<TXDisplay> Display = OpenXDisplay(Name);
    if (!Display)
        throw EKeyboardError(u"Cannot open the X display " + Utf8ToText(Name) + u" that DISPLAY names");
    return std::make_unique<TX11Keyboard>(std::move(Display), Name);
}
