// Feeds arbitrary messages to the readers of the X server's replies and of
// its connection setup, and holds each to a second reckoning of what the
// message's counts need: a reader must take what adds up, read no byte past
// the message (the sanitizers watch the buffer, exactly as long as libxcb's
// would be) and name what does not add up.
//
// The first input byte picks the reader (bits 0 to 2) and whether the message
// is handed over as libxcb hands it, its length field made to match its
// bytes, or as raw bytes of any length (bit 3); GetKeyboardMapping's reader
// takes two more, the first keycode and the number of keys asked for. The
// rest is the message. The seeds in reply_seeds/ are real replies.
#include "x11/reply_readers.h"
#include "x11/setup_reader.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <span>
#include <string>
#include <vector>

namespace {

/// Which reader an input is for.
enum TReplyKind : std::uint8_t {
    rkSetup,
    rkKeyboardMapping,
    rkModifierMapping,
    rkQueryPointer,
    rkQueryKeymap,
    rkQueryExtension,
    rkXkbUseExtension,
    rkXkbGetState,
};

void Require(bool Holds, const char* What)
{
    if (Holds)
        return;
    std::cerr << "reply_fuzzer: " << What << '\n';
    std::abort();
}

/// Message as libxcb would hold it: at least Head bytes, then as many whole
/// four-byte units of the rest as the length field, at LengthAt and
/// LengthWidth bytes wide, can count, that field set to their number.
std::vector<std::uint8_t> AsReceived(std::span<const std::uint8_t> Message, std::size_t Head, std::size_t LengthAt,
                                     std::size_t LengthWidth)
{
    const std::size_t Most = LengthWidth == 2 ? 0xFFFF : 0xFFFFFFFF;
    std::size_t Units = Message.size() > Head ? (Message.size() - Head) / 4 : 0;
    Units = Units < Most ? Units : Most;
    std::vector<std::uint8_t> Bytes(Head + 4 * Units, 0);
    if (!Message.empty())
        std::memcpy(Bytes.data(), Message.data(), Message.size() < Bytes.size() ? Message.size() : Bytes.size());
    const auto Field = static_cast<std::uint32_t>(Units);
    if (LengthWidth == 2) {
        const auto Short = static_cast<std::uint16_t>(Field);
        std::memcpy(&Bytes[LengthAt], &Short, sizeof Short);
    } else {
        std::memcpy(&Bytes[LengthAt], &Field, sizeof Field);
    }
    return Bytes;
}

/// A reply's fault is named exactly where it has one, and it is no other
/// failure.
template <class T> bool Fails(const TXReply<T>& Reply)
{
    Require(Reply.Failure == TXFailure::xfNone || Reply.Failure == TXFailure::xfMalformed,
            "a reader failed other than as a message that does not add up");
    Require((Reply.Failure == TXFailure::xfMalformed) == !Reply.Reason.empty(),
            "a message that does not add up was not named, or one that does was");
    return Reply.Failure != TXFailure::xfNone;
}

/// A fixed reply of Size bytes fails exactly where the message is shorter.
template <class T> void Fixed(const TXReply<T>& Reply, std::size_t Size, std::size_t Have)
{
    Require(Fails(Reply) == (Have < Size), "a reply without counts was judged by other than its size");
}

void Setup(const TXBytes& Bytes, std::span<const std::uint8_t> Message)
{
    const TXReply<TXSetup> Read = ReadXSetup(Bytes);
    if (Fails(Read))
        return;
    Require(Message.size() >= 40, "a setup shorter than its head was read");
    Require(Read.Value.Roots.size() == Message[28], "a setup that adds up gave other than its screens");
    Require(Read.Value.MinKeycode == Message[34] && Read.Value.MaxKeycode == Message[35],
            "a setup gave other keycodes than it holds");
    Require(Read.Value.MinKeycode >= 8 && Read.Value.MinKeycode <= Read.Value.MaxKeycode,
            "a setup's keycode range, empty or from below 8, was taken");
    // Each screen is 40 bytes at least, after the head, the vendor and the formats.
    const std::size_t Vendor = ((std::size_t{Message[24]} | std::size_t{Message[25]} << 8) + 3) & ~std::size_t{3};
    Require(40 + Vendor + 8 * std::size_t{Message[29]} + 40 * Read.Value.Roots.size() <= Message.size(),
            "a setup's screens were found in fewer bytes than they take");
}

/// GetKeyboardMapping's reply for Keys keys from MinKeycode on: judged by
/// its keysyms per keycode alone, and each key's first keysym the one it holds.
void KeyboardMapping(const TXBytes& View, std::span<const std::uint8_t> Held, unsigned MinKeycode, unsigned Keys)
{
    const TXReply<TKeyboardMapping> Map = ReadKeyboardMapping(View, MinKeycode, Keys);
    const std::size_t PerKey = Held.size() >= 32 ? Held[1] : 0;
    const bool bFits = Held.size() >= 32 && 32 + 4 * PerKey * Keys <= Held.size();
    Require(Fails(Map) == !bFits, "a keyboard map was judged by other than its keysyms per keycode");
    if (!bFits)
        return;
    Require(Map.Value.MinKeycode == MinKeycode, "a keyboard map gave another first keycode");
    Require(Map.Value.FirstKeysyms.size() == (PerKey != 0 ? Keys : 0),
            "a keyboard map gave other than a keysym for each key");
    for (std::size_t Key = 0; Key < Map.Value.FirstKeysyms.size(); ++Key) {
        std::uint32_t First = 0;
        std::memcpy(&First, &Held[32 + 4 * PerKey * Key], sizeof First);
        Require(Map.Value.FirstKeysyms[Key] == First, "a keyboard map gave other than each key's first keysym");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size)
{
    const std::span<const std::uint8_t> Input(Data, Size);
    if (Input.empty())
        return 0;
    const auto Reader = static_cast<TReplyKind>(Input[0] & 7U);
    const bool bRaw = (Input[0] & 8U) != 0;
    std::span<const std::uint8_t> Message = Input.subspan(1);
    unsigned MinKeycode = 0;
    unsigned Keys = 0;
    if (Reader == rkKeyboardMapping) {
        if (Message.size() < 2)
            return 0;
        MinKeycode = Message[0];
        Keys = Message[1];
        Message = Message.subspan(2);
    }
    // An exact copy, so that a read past the message is one past the buffer.
    std::vector<std::uint8_t> Bytes =
        bRaw ? std::vector<std::uint8_t>(Message.begin(), Message.end())
             : (Reader == rkSetup ? AsReceived(Message, 8, 6, 2) : AsReceived(Message, 32, 4, 4));
    Bytes.shrink_to_fit();
    const std::span<const std::uint8_t> Held(Bytes);
    const TXBytes View =
        bRaw ? TXBytes(Held) : (Reader == rkSetup ? TXBytes::OfSetup(Bytes.data()) : TXBytes::OfReply(Bytes.data()));
    Require(View.Size() == Held.size(), "the message's length field gave other than its bytes");

    switch (Reader) {
    case rkSetup: Setup(View, Held); break;
    case rkKeyboardMapping: KeyboardMapping(View, Held, MinKeycode, Keys); break;
    case rkModifierMapping: {
        const TXReply<TModifierMapping> Map = ReadModifierMapping(View);
        const std::size_t PerModifier = Held.size() >= 32 ? Held[1] : 0;
        const bool bFits = Held.size() >= 32 && 32 + 8 * PerModifier <= Held.size();
        Require(Fails(Map) == !bFits, "a modifier map was judged by other than its keycodes per modifier");
        if (bFits) {
            Require(Map.Value.Keycodes.size() == 8 * PerModifier, "a modifier map gave other than its keycodes");
            Require(Map.Value.Keycodes.empty() ||
                        std::memcmp(Map.Value.Keycodes.data(), Held.data() + 32, Map.Value.Keycodes.size()) == 0,
                    "a modifier map's keycodes are not those it holds");
        }
        break;
    }
    case rkQueryPointer: Fixed(ReadQueryPointer(View), 32, Held.size()); break;
    case rkQueryKeymap: Fixed(ReadQueryKeymap(View), 40, Held.size()); break;
    case rkQueryExtension: Fixed(ReadQueryExtension(View), 32, Held.size()); break;
    case rkXkbUseExtension: Fixed(ReadXkbUseExtension(View), 32, Held.size()); break;
    case rkXkbGetState: Fixed(ReadXkbGetState(View), 32, Held.size()); break;
    }
    return 0;
}
