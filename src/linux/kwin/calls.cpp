// Whether the globals offer KWin's way.
#include "kwin/calls.h"

bool OffersKWinWay(const TCompositorGlobals& Globals)
{
    return Globals.KeyState.Name != 0 && Globals.KeyState.Version >= KeyStateVersion && Globals.FakeInput.Name != 0 &&
           Globals.FakeInput.Version >= FakeInputVersion;
}
