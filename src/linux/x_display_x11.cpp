// The X requests of the X11 keyboard, made through Xlib, XKB and XTest. Each
// answer is fetched once, and only the parts of the keymap that are needed:
// the virtual modifiers and their names, never the whole keyboard
// description; the keysyms only when a key is to be found.
#include "keyboard_x11.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <dlfcn.h>

#include <vector>

namespace {

/// libXtst, loaded on first need. Only a keymap without the NumLock name
/// needs a key stroke, so every other run is spared loading it and the
/// library it pulls in. It stays loaded until the process ends: closing the
/// display calls back into it.
class TXTestLibrary {
public:
    bool QueryExtension(Display* Dpy)
    {
        int Event = 0;
        int Error = 0;
        int Major = 0;
        int Minor = 0;
        return Load() && FQueryExtension(Dpy, &Event, &Error, &Major, &Minor) != 0;
    }

    void FakeKeyEvent(Display* Dpy, unsigned Keycode, bool bPress)
    {
        if (Load())
            FFakeKeyEvent(Dpy, Keycode, bPress ? True : False, CurrentTime);
    }

private:
    using TQueryExtension = decltype(&XTestQueryExtension);
    using TFakeKeyEvent = decltype(&XTestFakeKeyEvent);

    bool Load()
    {
        if (!FTried) {
            FTried = true;
            void* Handle = dlopen("libXtst.so.6", RTLD_NOW | RTLD_LOCAL);
            if (Handle != nullptr) {
                FQueryExtension = reinterpret_cast<TQueryExtension>(dlsym(Handle, "XTestQueryExtension"));
                FFakeKeyEvent = reinterpret_cast<TFakeKeyEvent>(dlsym(Handle, "XTestFakeKeyEvent"));
            }
        }
        return FQueryExtension != nullptr && FFakeKeyEvent != nullptr;
    }

    bool FTried = false;
    TQueryExtension FQueryExtension = nullptr;
    TFakeKeyEvent FFakeKeyEvent = nullptr;
};

class TXlibDisplay final : public TXDisplay {
public:
    explicit TXlibDisplay(Display* Dpy) : FDpy(Dpy) {}
    TXlibDisplay(const TXlibDisplay&) = delete;
    TXlibDisplay& operator=(const TXlibDisplay&) = delete;

    ~TXlibDisplay() override
    {
        if (FXkb != nullptr)
            XkbFreeKeyboard(FXkb, 0, True);
        if (FCoreKeysyms != nullptr)
            XFree(FCoreKeysyms);
        if (FModifierMap != nullptr)
            XFreeModifiermap(FModifierMap);
        // Waits, as its last request, until the server has handled the lock
        // or the stroke, so the change has taken effect when the program ends.
        XCloseDisplay(FDpy);
    }

    bool QueryXkb() override
    {
        int Opcode = 0;
        int Event = 0;
        int Error = 0;
        int Major = XkbMajorVersion;
        int Minor = XkbMinorVersion;
        return XkbQueryExtension(FDpy, &Opcode, &Event, &Error, &Major, &Minor) != 0;
    }

    bool QueryXTest() override { return FXTest.QueryExtension(FDpy); }

    TVirtualModifiers VirtualModifiers() override
    {
        TVirtualModifiers Mods;
        FXkb = XkbGetMap(FDpy, XkbVirtualModsMask, XkbUseCoreKbd);
        if (FXkb == nullptr || FXkb->server == nullptr)
            return Mods;
        if (XkbGetNames(FDpy, XkbVirtualModNamesMask, FXkb) != Success || FXkb->names == nullptr)
            return Mods;
        std::vector<Atom> Atoms;
        std::vector<int> Indexes;
        for (int I = 0; I < XkbNumVirtualMods; ++I) {
            Mods[static_cast<std::size_t>(I)].RealMods = FXkb->server->vmods[I];
            if (FXkb->names->vmods[I] != None) {
                Atoms.push_back(FXkb->names->vmods[I]);
                Indexes.push_back(I);
            }
        }
        if (Atoms.empty())
            return Mods;
        // One round trip for all the names.
        std::vector<char*> Names(Atoms.size(), nullptr);
        if (XGetAtomNames(FDpy, Atoms.data(), static_cast<int>(Atoms.size()), Names.data()) == 0)
            return Mods;
        for (std::size_t N = 0; N < Names.size(); ++N) {
            if (Names[N] != nullptr) {
                Mods[static_cast<std::size_t>(Indexes[N])].Name = Names[N];
                XFree(Names[N]);
            }
        }
        return Mods;
    }

    unsigned KeysymToKeycode(unsigned long Keysym) override
    {
        if (FCoreKeysyms == nullptr) {
            XDisplayKeycodes(FDpy, &FMinKeycode, &FMaxKeycode);
            FCoreKeysyms = XGetKeyboardMapping(FDpy, static_cast<KeyCode>(FMinKeycode), FMaxKeycode - FMinKeycode + 1,
                                               &FKeysymsPerKeycode);
            if (FCoreKeysyms == nullptr)
                return 0;
        }
        for (int Keycode = FMinKeycode; Keycode <= FMaxKeycode; ++Keycode) {
            for (int N = 0; N < FKeysymsPerKeycode; ++N) {
                if (FCoreKeysyms[(Keycode - FMinKeycode) * FKeysymsPerKeycode + N] == Keysym)
                    return static_cast<unsigned>(Keycode);
            }
        }
        return 0;
    }

    unsigned ModifiersOfKeycode(unsigned Keycode) override
    {
        if (FModifierMap == nullptr)
            FModifierMap = XGetModifierMapping(FDpy);
        if (FModifierMap == nullptr)
            return 0;
        unsigned Mask = 0;
        const int PerModifier = FModifierMap->max_keypermod;
        for (int Modifier = 0; Modifier < 8; ++Modifier) {
            for (int N = 0; N < PerModifier; ++N) {
                if (FModifierMap->modifiermap[Modifier * PerModifier + N] == Keycode)
                    Mask |= 1U << Modifier;
            }
        }
        return Mask;
    }

    unsigned LockedModifiers() override
    {
        XkbStateRec State{};
        if (XkbGetState(FDpy, XkbUseCoreKbd, &State) != Success)
            return 0;
        return State.locked_mods;
    }

    unsigned CoreModifiers() override
    {
        Window Root = 0;
        Window Child = 0;
        int RootX = 0;
        int RootY = 0;
        int X = 0;
        int Y = 0;
        unsigned Mask = 0;
        XQueryPointer(FDpy, DefaultRootWindow(FDpy), &Root, &Child, &RootX, &RootY, &X, &Y, &Mask);
        return Mask & 0xFF;
    }

    void LockModifiers(unsigned Affect, unsigned Values) override
    {
        XkbLockModifiers(FDpy, XkbUseCoreKbd, Affect, Values);
    }

    void FakeKeyEvent(unsigned Keycode, bool bPress) override { FXTest.FakeKeyEvent(FDpy, Keycode, bPress); }

    void Flush() override { XFlush(FDpy); }

private:
    Display* FDpy;
    XkbDescPtr FXkb = nullptr;
    KeySym* FCoreKeysyms = nullptr;
    int FMinKeycode = 0;
    int FMaxKeycode = 0;
    int FKeysymsPerKeycode = 0;
    XModifierKeymap* FModifierMap = nullptr;
    TXTestLibrary FXTest;
};

}  // namespace

std::unique_ptr<TXDisplay> OpenXDisplay(const std::string& Name)
{
    Display* Dpy = XOpenDisplay(Name.c_str());
    if (Dpy == nullptr)
        return nullptr;
    return std::make_unique<TXlibDisplay>(Dpy);
}
