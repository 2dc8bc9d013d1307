// The Windows codes the keyboard seam speaks in, for lock-key control and for
// the platform layers that have no windows.h to take them from.
#pragma once

#include <cstdint>

constexpr std::uint8_t VK_CAPITAL = 0x14;
constexpr std::uint8_t VK_NUMLOCK = 0x90;
constexpr std::uint8_t VK_SCROLL = 0x91;

constexpr unsigned MAPVK_VK_TO_VSC = 0;
constexpr std::uint32_t KEYEVENTF_EXTENDEDKEY = 1;
constexpr std::uint32_t KEYEVENTF_KEYUP = 2;

/// The platform identifiers that tell lock-key control which way to go: the
/// older Windows family writes the key-state table, NT strikes the key.
constexpr std::uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;

/// Bit 0 of a key-state byte: the toggle key is on.
constexpr std::uint8_t KeyToggledBit = 0x01;
/// Bit 7 of a key-state byte: the key is held down.
constexpr std::uint8_t KeyDownBit = 0x80;
