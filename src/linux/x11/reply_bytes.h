// The one check every reader of the X server's messages makes before it reads
// a field or a list: that the message holds it. libxcb hands a reply over as
// the server sent it, and its own accessors trust the counts in it, so a
// server that claims more than it sends would have them read past the
// message; here nothing is read that the message's own length does not cover.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <string_view>

/// The bytes of one reply, or of the connection setup, as the server sent
/// them, and the first thing a reader found them not to hold.
class TXBytes {
public:
    explicit TXBytes(std::span<const std::uint8_t> Bytes) : FBytes(Bytes) {}

    /// A reply as libxcb hands it over: 32 bytes, and four for each unit of
    /// the length field at offset 4 beyond them.
    static TXBytes OfReply(const void* Reply);
    /// The connection setup as libxcb keeps it: 8 bytes, and four for each
    /// unit of the length field at offset 6 beyond them.
    static TXBytes OfSetup(const void* Setup);

    /// Count items of Width bytes each from Offset on, where the message
    /// holds them all; otherwise empty, and Fault says that what Claim()
    /// words (what the items are, as the error line tells it: "8 × 255
    /// keycodes") does not fit in the bytes from Offset on. Claim is called
    /// only then: a message that holds what it claims costs no words.
    template <class TClaim>
    std::optional<std::span<const std::uint8_t>> Take(std::size_t Offset, std::uint64_t Count, std::size_t Width,
                                                      TClaim Claim)
    {
        std::optional<std::span<const std::uint8_t>> Bytes = Holding(Offset, Count, Width);
        if (!Bytes && FFault.empty())
            Fail(Offset, Claim());
        return Bytes;
    }

    /// A T copied from Offset, where the message holds sizeof(T) bytes there.
    template <class T, class TClaim> std::optional<T> Read(std::size_t Offset, TClaim Claim)
    {
        const std::optional<std::span<const std::uint8_t>> Bytes = Take(Offset, 1, sizeof(T), Claim);
        if (!Bytes)
            return std::nullopt;
        T Value{};
        std::memcpy(&Value, Bytes->data(), sizeof(T));
        return Value;
    }

    std::size_t Size() const { return FBytes.size(); }
    /// What the first Take that failed found; empty while none has.
    const std::string& Fault() const { return FFault; }

private:
    std::optional<std::span<const std::uint8_t>> Holding(std::size_t Offset, std::uint64_t Count,
                                                         std::size_t Width) const;
    void Fail(std::size_t Offset, std::string_view Claim);

    std::span<const std::uint8_t> FBytes;
    std::string FFault;
};
