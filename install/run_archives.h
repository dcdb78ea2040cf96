#pragma once
// The archives a run rewrites: the four it replaces, in the order of the
// run, and the three of them that the delta phase decodes from their patches
// (relative to the distribution folder), and the names of their new files.
#include "framework/cstring.h"

inline constexpr const wchar_t* kRewrittenArchives[4] = {L"00audio.rcf", L"01audio.rcf", L"movies.rcf", L"art.rcf"};

struct DeltaArchive {
    const wchar_t* fileName;  // in the game folder
    const char* patch;        // relative to the current folder
};

inline constexpr DeltaArchive kDeltaArchives[] = {
    {L"00audio.rcf", "patch\\00audio.patch"},
    {L"01audio.rcf", "patch\\01audio.patch"},
    {L"movies.rcf", "patch\\movies.patch"},
};

inline constexpr const wchar_t* kArt = L"art.rcf";
inline constexpr const wchar_t* kArtReady = L"art.rcf.ready";  // the rebuilt "art.rcf", complete and flushed

// The new file a delta archive is decoded into, and a restore's output.
inline CString Output(const CString& archive) { return archive + L".new"; }
