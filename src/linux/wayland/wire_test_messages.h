// For the tests that play a compositor on a socket pair: the Wayland wire's
// messages and strings as a compositor writes and reads them (its words are
// test_helpers.h's Words), and libwayland-client loaded once for them.
#pragma once

#include "test_helpers.h"
#include "wayland/client_library.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

/// A string argument: its length with its NUL, then it, padded to a word.
inline std::string Text(const std::string& Value)
{
    std::string Padded = Value + '\0';
    Padded.resize((Padded.size() + 3) / 4 * 4, '\0');
    return Words({static_cast<std::uint32_t>(Value.size() + 1)}) + Padded;
}

/// One message: the object, its size and opcode, then Arguments.
inline std::string Message(std::uint32_t Object, std::uint32_t Opcode, const std::string& Arguments)
{
    return Words({Object, static_cast<std::uint32_t>(8 + Arguments.size()) << 16 | Opcode}) + Arguments;
}

/// The word at Offset in Bytes, Offset moved past it.
inline std::uint32_t WordAt(const std::string& Bytes, std::size_t& Offset)
{
    std::uint32_t Word = 0;
    std::memcpy(&Word, Bytes.data() + Offset, sizeof Word);
    Offset += 4;
    return Word;
}

/// The string argument at Offset in Bytes, Offset moved past it.
inline std::string TextAt(const std::string& Bytes, std::size_t& Offset)
{
    const std::uint32_t Length = WordAt(Bytes, Offset);
    std::string Value = Bytes.substr(Offset, Length - 1);
    Offset += (std::size_t{Length} + 3) / 4 * 4;
    return Value;
}

/// libwayland-client as installed, loaded once.
inline const TWaylandClientLibrary& LoadedWaylandClient()
{
    static const TWaylandClientLibrary Loaded = [] {
        TWaylandClientLibrary Result;
        TLibraryFailure Failure;
        EXPECT_TRUE(LoadWaylandClientLibrary(WaylandClientFile, Result, Failure)) << Failure.Reason;
        return Result;
    }();
    return Loaded;
}
