#include "wayland_wire.h"

#include <cstring>

namespace {

constexpr std::uint32_t SyncOpcode = 0;  // a request of wl_display
constexpr std::uint32_t ErrorOpcode = 0;  // an event of wl_display
constexpr std::uint32_t DoneOpcode = 0;  // an event of wl_callback
constexpr std::size_t HeaderSize = 8;

// A message's second word: its size in bytes, header included, and its opcode.
constexpr std::uint32_t SizeAndOpcode(std::uint32_t Size, std::uint32_t Opcode) { return Size << 16 | Opcode; }

std::uint32_t WordAt(std::string_view Bytes, std::size_t Offset)
{
    std::uint32_t Word = 0;
    std::memcpy(&Word, Bytes.data() + Offset, sizeof Word);
    return Word;
}

// wl_display.error's arguments: the object, a code, and a string whose
// length counts its closing NUL.
std::string ErrorText(std::string_view Arguments)
{
    if (Arguments.size() < 12)
        return {};
    const std::uint32_t Length = WordAt(Arguments, 8);
    const std::string_view Text = Arguments.substr(12);
    if (Length == 0 || Length > Text.size())
        return {};
    return std::string(Text.substr(0, Length - 1));
}

}  // namespace

std::array<std::uint8_t, 12> WaylandSyncRequest(std::uint32_t CallbackId)
{
    const std::uint32_t Words[3] = {WaylandDisplayId, SizeAndOpcode(12, SyncOpcode), CallbackId};
    std::array<std::uint8_t, 12> Request{};
    std::memcpy(Request.data(), Words, sizeof Words);
    return Request;
}

TWaylandSyncAnswer ReadWaylandSyncAnswer(std::string_view Received, std::uint32_t CallbackId)
{
    while (Received.size() >= HeaderSize) {
        const std::uint32_t Object = WordAt(Received, 0);
        const std::uint32_t SizeAndOpcode = WordAt(Received, 4);
        const std::uint32_t Size = SizeAndOpcode >> 16;
        const std::uint32_t Opcode = SizeAndOpcode & 0xFFFFU;
        if (Size < HeaderSize || Size % 4 != 0)
            return {TWaylandSyncAnswer::Garbled, {}};
        if (Received.size() < Size)
            break;
        const std::string_view Arguments = Received.substr(HeaderSize, Size - HeaderSize);
        if (Object == CallbackId && Opcode == DoneOpcode)
            return {TWaylandSyncAnswer::Done, {}};
        if (Object == WaylandDisplayId && Opcode == ErrorOpcode)
            return {TWaylandSyncAnswer::Refused, ErrorText(Arguments)};
        Received.remove_prefix(Size);
    }
    return {};
}
