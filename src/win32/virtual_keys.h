// The user32 codes that lock-key control speaks in, written out here so that
// it builds and is tested on the host, where there is no windows.h.
#pragma once

#include <cstdint>

constexpr std::uint8_t VK_CAPITAL = 0x14;
constexpr std::uint8_t VK_NUMLOCK = 0x90;
constexpr std::uint8_t VK_SCROLL = 0x91;

constexpr unsigned MAPVK_VK_TO_VSC = 0;
constexpr std::uint32_t KEYEVENTF_EXTENDEDKEY = 1;
constexpr std::uint32_t KEYEVENTF_KEYUP = 2;

/// The platform identifier of the NT family, where a key is changed by a
/// synthesized stroke; every other identifier has the key-state table written.
constexpr std::uint32_t VER_PLATFORM_WIN32_NT = 2;

/// Bit 0 of a key-state byte: the toggle key is on.
constexpr std::uint8_t KeyToggledBit = 0x01;
