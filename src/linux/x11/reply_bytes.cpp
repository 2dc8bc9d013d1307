#include "x11/reply_bytes.h"

namespace {

/// The 4-byte units that a length field of Width bytes at Offset gives.
std::size_t LengthField(const void* Message, std::size_t Offset, std::size_t Width)
{
    const auto* Bytes = static_cast<const std::uint8_t*>(Message);
    std::uint32_t Units = 0;
    if (Width == sizeof(std::uint16_t)) {
        std::uint16_t Short = 0;
        std::memcpy(&Short, Bytes + Offset, sizeof Short);
        Units = Short;
    } else {
        std::memcpy(&Units, Bytes + Offset, sizeof Units);
    }
    return std::size_t{4} * Units;
}

}  // namespace

TXBytes TXBytes::OfReply(const void* Reply)
{
    return TXBytes({static_cast<const std::uint8_t*>(Reply), 32 + LengthField(Reply, 4, sizeof(std::uint32_t))});
}

TXBytes TXBytes::OfSetup(const void* Setup)
{
    return TXBytes({static_cast<const std::uint8_t*>(Setup), 8 + LengthField(Setup, 6, sizeof(std::uint16_t))});
}

std::optional<std::span<const std::uint8_t>> TXBytes::Holding(std::size_t Offset, std::uint64_t Count,
                                                              std::size_t Width) const
{
    const std::size_t Left = Offset <= FBytes.size() ? FBytes.size() - Offset : 0;
    // Divided rather than multiplied, so that no count can overflow the check.
    if (Offset <= FBytes.size() && (Width == 0 || Count <= Left / Width))
        return FBytes.subspan(Offset, static_cast<std::size_t>(Count * Width));
    return std::nullopt;
}

void TXBytes::Fail(std::size_t Offset, std::string_view Claim)
{
    const std::size_t Left = Offset <= FBytes.size() ? FBytes.size() - Offset : 0;
    FFault = std::string(Claim) + " in " + std::to_string(Left) + " bytes";
}
