// libFuzzer target: arbitrary bytes as the restore data's manifest
// ("setup-restore\manifest.txt" in a game folder) through RestoreData::Load
// and the space check of a restore. Built as the target
// restore-manifest-fuzz (scripts/build.sh fuzz) and run by
// tools/fuzz-parsers.sh. The process works in a folder of its own on
// /dev/shm (RESTORE_FUZZ_WORK, made by the script): "game" holds
// "setup-restore" with its marker and a small restore patch, and archives.
// What must hold whatever the bytes are:
//   - restore data that loads names only this program's patch files, a
//     patch for every archive it covers, each file with its size and
//     digest as it is, and each patch makes exactly the original's size;
//   - nothing in the folder changes (Load and the space check only read).
// A broken rule aborts, so libFuzzer keeps the input like a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/fs.h"
#include "install/restore_data.h"
#include "install/space_check.h"
#include "patchset/decode_check.h"
#include "patchset/manifest.h"

namespace {

void Require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "restore_manifest_fuzz: broken rule: %s\n", rule);
    std::abort();
}

const char* Work() {
    const char* work = std::getenv("RESTORE_FUZZ_WORK");
    Require(work != nullptr, "RESTORE_FUZZ_WORK names the work folder");
    return work;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const CString game = FromUtf8(Work()) + L"\\game";
    RestoreData restore(game);
    const CString path = restore.Path(RestoreData::ManifestName());
    {
        std::FILE* f = std::fopen((std::string(Work()) + "/game/setup-restore/manifest.txt").c_str(), "wb");
        Require(f != nullptr, "the manifest can be written");
        Require(size == 0 || std::fwrite(data, 1, size, f) == size, "the manifest is written");
        std::fclose(f);
    }
    const RestoreData::Status status = restore.Load();
    if (status == RestoreData::Status::ok) {
        for (const PatchManifest::Archive& a : restore.Manifest().archives) {
            const CString patch = restore.Path(RestoreData::PatchName(FromUtf8(a.name)));
            std::uint64_t stated = 0;
            Require(PatchOutputSize(patch, stated) && stated == a.result.size, "each patch makes the original's size");
        }
        for (const PatchManifest::File& f : restore.Manifest().files) {
            FileDigest d;
            Require(DigestFile(restore.Path(CString(RestoreData::kFolder) + L"\\" + FromUtf8(f.path)), d) && d == f.digest,
                    "each file as it is");
        }
    } else {
        Require(status == RestoreData::Status::damaged || status == RestoreData::Status::unsupported, "a manifest is there");
    }
    const SpaceNeed need = ComputeSpaceNeed(game, true);
    Require(need.workspace == 0, "a restore needs no workspace");
    Require(need.game >= (16u << 20), "the margin at least");
    return 0;
}
