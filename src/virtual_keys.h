// The Windows codes the keyboard seam speaks in, for lock-key control and for
// the platform layers that have no windows.h to take them from, and the rule
// by which those layers tell which locks a caller changed.
#pragma once

#include "keyboard.h"

#include <cstdint>
#include <optional>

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

/// Whether the caller changed key Vk's toggle bit in KBState since LastRead,
/// the table last handed out. The Linux layers write only such locks, so that
/// a lock someone else switched since the read is left alone; with no read
/// yet, every lock counts as changed.
inline bool ToggleChanged(const std::optional<TKeyboardState>& LastRead, const TKeyboardState& KBState, std::uint8_t Vk)
{
    return !LastRead || (((*LastRead)[Vk] ^ KBState[Vk]) & KeyToggledBit) != 0;
}
