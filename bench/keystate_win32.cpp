// A second floor under Wine: a console program that only reads the keyboard
// state through user32, the least that any program looking at Num Lock does.
#include <windows.h>

int wmain()
{
    BYTE KBState[256];
    return GetKeyboardState(KBState) != 0 ? 0 : 1;
}
