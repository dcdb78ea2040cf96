#pragma once
// The game's eight archives as the run found them, so that one changed or
// removed by another program while the run works (a game started, a store's
// file check) is told as such, not as a damaged patch, another game version
// or a fault of the installer, and never ends in success.
#include <optional>
#include <vector>

#include "framework/cstring.h"
#include "patchset/manifest.h"

class ArchiveWatch {
public:
    // Notes each archive's size in `gameFolder` (an archive that cannot be
    // opened is noted as missing and never reported).
    void Start(const CString& gameFolder);
    // The size and SHA-256 the run took of an archive ("00audio.rcf").
    void Hashed(const CString& archive, const FileDigest& digest);

    // The first archive that is gone or has another size than at Start;
    // `rehash`: also one of the same size whose digest was taken and is
    // another now (each such archive read once more).
    std::optional<CString> Changed(bool rehash) const;

private:
    struct Watched {
        CString name;
        std::uint64_t size = 0;
        std::optional<FileDigest> digest;
    };
    CString m_folder;
    std::vector<Watched> m_archives;
};
