// The bytes of the two requests, and the compositor's messages read, in
// order, for the answer to one round trip.
#include "wayland/wire.h"

#include <cstring>

namespace {

constexpr std::uint32_t SyncOpcode = 0;  // a request of wl_display
constexpr std::uint32_t GetRegistryOpcode = 1;  // a request of wl_display
constexpr std::uint32_t ErrorOpcode = 0;  // an event of wl_display
constexpr std::uint32_t DoneOpcode = 0;  // an event of wl_callback
constexpr std::uint32_t GlobalOpcode = 0;  // an event of wl_registry
constexpr std::size_t HeaderSize = 8;

// A message's second word: its size in bytes, header included, and its opcode.
constexpr std::uint32_t SizeAndOpcode(std::uint32_t Size, std::uint32_t Opcode) { return Size << 16 | Opcode; }

std::uint32_t WordAt(std::string_view Bytes, std::size_t Offset)
{
    std::uint32_t Word = 0;
    std::memcpy(&Word, Bytes.data() + Offset, sizeof Word);
    return Word;
}

// A string argument at Offset: its length, which counts its closing NUL,
// then its bytes. Empty where the length does not fit the message.
std::string StringAt(std::string_view Arguments, std::size_t Offset)
{
    if (Arguments.size() < Offset + 4)
        return {};
    const std::uint32_t Length = WordAt(Arguments, Offset);
    const std::string_view Text = Arguments.substr(Offset + 4);
    if (Length == 0 || Length > Text.size())
        return {};
    return std::string(Text.substr(0, Length - 1));
}

// A request of wl_display whose one argument is a new object's id.
std::array<std::uint8_t, 12> DisplayRequest(std::uint32_t Opcode, std::uint32_t NewId)
{
    const std::uint32_t Words[3] = {WaylandDisplayId, SizeAndOpcode(12, Opcode), NewId};
    std::array<std::uint8_t, 12> Request{};
    std::memcpy(Request.data(), Words, sizeof Words);
    return Request;
}

// Calls Each(Object, Opcode, Arguments) for each whole message in Received,
// in order, while it returns true; false at a message whose size is smaller
// than its header or not a whole number of words.
template <class TEach> bool ForEachMessage(std::string_view Received, TEach Each)
{
    while (Received.size() >= HeaderSize) {
        const std::uint32_t Word = WordAt(Received, 4);
        const std::uint32_t Size = Word >> 16;
        if (Size < HeaderSize || Size % 4 != 0)
            return false;
        if (Received.size() < Size)
            break;
        if (!Each(WordAt(Received, 0), Word & 0xFFFFU, Received.substr(HeaderSize, Size - HeaderSize)))
            break;
        Received.remove_prefix(Size);
    }
    return true;
}

}  // namespace

std::array<std::uint8_t, 12> WaylandSyncRequest(std::uint32_t CallbackId)
{
    return DisplayRequest(SyncOpcode, CallbackId);
}

std::array<std::uint8_t, 12> WaylandGetRegistryRequest(std::uint32_t RegistryId)
{
    return DisplayRequest(GetRegistryOpcode, RegistryId);
}

TWaylandSyncAnswer ReadWaylandSyncAnswer(std::string_view Received, std::uint32_t CallbackId, std::uint32_t RegistryId)
{
    TWaylandSyncAnswer Answer;
    const bool bWhole =
        ForEachMessage(Received, [&](std::uint32_t Object, std::uint32_t Opcode, std::string_view Arguments) {
            if (Object == CallbackId && Opcode == DoneOpcode) {
                Answer.State = ssDone;
                return false;
            }
            // wl_display.error: the object, a code, the text.
            if (Object == WaylandDisplayId && Opcode == ErrorOpcode) {
                Answer = {ssRefused, StringAt(Arguments, 8), {}};
                return false;
            }
            // wl_registry.global: the global's name, its interface, its version.
            if (RegistryId != 0 && Object == RegistryId && Opcode == GlobalOpcode && Arguments.size() >= 4)
                Answer.Globals.push_back({WordAt(Arguments, 0), StringAt(Arguments, 4)});
            return true;
        });
    if (!bWhole)
        return {ssGarbled, {}, {}};
    return Answer;
}
