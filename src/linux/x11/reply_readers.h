// The readers of the X server's replies that the keyboard reads, each over
// the reply's bytes as the server sent them (x11/reply_bytes.h): a reply whose
// counts claim more than it holds is xfMalformed, and nothing past what it
// holds is read. libxcb's accessors are not used for them, as they trust the
// counts.
#pragma once

#include "x11/connection.h"
#include "x11/reply_bytes.h"

/// What QueryExtension tells of an extension.
struct TXExtensionData {
    bool bPresent = false;
    unsigned FirstError = 0;  // the code of the extension's first error
};

/// GetKeyboardMapping's reply to a request for Count keys from MinKeycode on:
/// the keysyms per keycode times Count, of which each key's first is kept.
TXReply<TKeyboardMapping> ReadKeyboardMapping(TXBytes Reply, unsigned MinKeycode, unsigned Count);
/// GetModifierMapping's reply: eight times the keycodes per modifier.
TXReply<TModifierMapping> ReadModifierMapping(TXBytes Reply);
/// QueryPointer's reply: the eight modifiers of its mask.
TXReply<unsigned> ReadQueryPointer(TXBytes Reply);
/// QueryKeymap's reply: the 32 bytes of keys down.
TXReply<TKeysDown> ReadQueryKeymap(TXBytes Reply);
/// QueryExtension's reply.
TXReply<TXExtensionData> ReadQueryExtension(TXBytes Reply);
/// XkbUseExtension's reply: whether the server takes the client's version.
TXReply<bool> ReadXkbUseExtension(TXBytes Reply);
/// XkbGetState's reply: the locked real modifiers.
TXReply<unsigned> ReadXkbGetState(TXBytes Reply);
/// InternAtom's reply: the atom, 0 for a name the server does not have.
TXReply<std::uint32_t> ReadInternAtom(TXBytes Reply);
/// XkbGetNames' reply to a request for the virtual modifiers' names alone:
/// an atom for each virtual modifier its mask says is present.
TXReply<TXkbVirtualModNames> ReadXkbGetNames(TXBytes Reply);
/// XkbGetMap's reply to a request for the virtual modifiers alone: the real
/// modifiers of each virtual modifier its mask says is present.
TXReply<TXkbVirtualMods> ReadXkbGetMap(TXBytes Reply);
