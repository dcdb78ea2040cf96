#pragma once
// The three archives the delta phase rebuilds, in the order of processing,
// with their patches (relative to the distribution folder).

struct DeltaArchive {
    const wchar_t* fileName;  // in the game folder
    const char* patch;        // relative to the current folder
};

inline constexpr DeltaArchive kDeltaArchives[] = {
    {L"00audio.rcf", "patch\\00audio.patch"},
    {L"01audio.rcf", "patch\\01audio.patch"},
    {L"movies.rcf", "patch\\movies.patch"},
};
