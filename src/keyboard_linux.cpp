/*
 * Settles which keyboard the program drives and forwards to it. Each call on TLinuxKeyboard passes
 * through Connected, which returns the keyboard already held or asks the sources for one. A
 * non-empty DISPLAY leads to X11 alone; otherwise the console is tried. When an attempt throws,
 * nothing is stored, so the next call starts the choice again.
 */
#include "keyboard_linux.h"

#include "keyboard_console_linux.h"
#include "keyboard_error.h"
#include "keyboard_x11.h"
#include "utf8.h"

#include <cstdlib>

namespace {

class TSystemSources final : public TKeyboardSources {
public:
    const char* DisplayName() override { return std::getenv("DISPLAY"); }

    std::unique_ptr<TKeyboardApi> OpenX11(const std::string& Name) override
    {
        std::unique_ptr<TXDisplay> Display = OpenXDisplay(Name);
        if (!Display)
            return nullptr;
        // The constructor can itself throw EKeyboardError, when the display opens but offers no
        // way to switch Num Lock.
        return std::make_unique<TX11Keyboard>(std::move(Display), Name);
    }

    std::unique_ptr<TKeyboardApi> OpenConsole() override { return OpenConsoleKeyboard(SystemConsoleCalls()); }
};

}  // namespace

TKeyboardApi& TLinuxKeyboard::Connected()
{
    if (FKeyboard)
        return *FKeyboard;
    const char* Display = FSources.DisplayName();
    if (Display != nullptr && *Display != '\0') {
        // A display that is named but does not open is an error, not a
        // reason to switch some other keyboard instead.
        FKeyboard = FSources.OpenX11(Display);
        if (!FKeyboard)
            throw EKeyboardError(u"Cannot open the X display " + Utf8ToText(Display) + u" that DISPLAY names");
        return *FKeyboard;
    }
    FKeyboard = FSources.OpenConsole();
    if (!FKeyboard) {
        throw EKeyboardError(u"No keyboard to switch: DISPLAY names no X display, and neither standard input nor "
                             u"/dev/tty is a virtual terminal");
    }
    return *FKeyboard;
}

TKeyboardApi& SystemKeyboard()
{
    // Sources comes first because Keyboard refers to it; statics are destroyed in reverse order,
    // so it also outlives Keyboard.
    static TSystemSources Sources;
    static TLinuxKeyboard Keyboard(Sources);
    return Keyboard;
}
