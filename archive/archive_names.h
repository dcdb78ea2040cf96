#pragma once
// The base names of the game's eight archives, in the order they are
// checked and processed. The archives' files carry the extension ".rcf".
#include <array>

inline constexpr std::array<const wchar_t*, 8> ArchiveNames = {
    L"00woi", L"01woi", L"02woi", L"03woi", L"00audio", L"01audio", L"art", L"movies",
};

// The first four are the auxiliary archives.
inline constexpr std::size_t AuxiliaryArchiveCount = 4;
