// libFuzzer target: arbitrary bytes as the patch set's manifest
// ("patch\manifest.txt") through ParseManifest. Built as the target
// manifest-fuzz (scripts/build.sh fuzz) and run by tools/fuzz-parsers.sh.
// What must hold whatever the bytes are:
//   - a manifest that reads names only paths inside "patch", archives by a
//     plain name, each archive once, sizes no larger than kLargestStatedSize
//     (so that the space check's sums of them cannot wrap), a patch set
//     only for an archive it lists;
//   - FormatManifest of it reads back to the same manifest, lines of other
//     kinds (the builds') field for field;
//   - a damaged one leaves what the caller had.
// A broken rule aborts, so libFuzzer keeps the input like a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "patchset/manifest.h"

namespace {

void Require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "manifest_fuzz: broken rule: %s\n", rule);
    std::abort();
}

bool Same(const PatchManifest& a, const PatchManifest& b) {
    if (a.archives.size() != b.archives.size() || a.files.size() != b.files.size() || a.patchSets != b.patchSets ||
        a.otherLines != b.otherLines)
        return false;
    for (std::size_t i = 0; i < a.archives.size(); ++i)
        if (a.archives[i].name != b.archives[i].name || a.archives[i].original != b.archives[i].original ||
            a.archives[i].result != b.archives[i].result)
            return false;
    for (std::size_t i = 0; i < a.files.size(); ++i)
        if (a.files[i].path != b.files[i].path || a.files[i].digest != b.files[i].digest) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    PatchManifest manifest;
    manifest.files.push_back({"kept", {}});
    const ManifestStatus status = ParseManifest(text, manifest);
    if (status != ManifestStatus::ok) {
        Require(manifest.files.size() == 1 && manifest.files[0].path == "kept" && manifest.archives.empty(), "a refusal keeps the caller's");
        return 0;
    }
    std::uint64_t sum = 0;
    for (const PatchManifest::Archive& a : manifest.archives) {
        Require(IsSafeManifestPath(a.name) && a.name.find('/') == std::string::npos, "archives by a plain name");
        Require(manifest.FindArchive(a.name) == &a, "each archive once");
        Require(a.original.size <= kLargestStatedSize && a.result.size <= kLargestStatedSize, "sizes within bounds");
        sum += a.original.size + a.result.size;  // at most 2^51 each: no wrap for any count that fits a manifest
    }
    for (const PatchManifest::File& f : manifest.files) {
        Require(IsSafeManifestPath(f.path), "files inside patch");
        Require(f.digest.size <= kLargestStatedSize, "sizes within bounds");
    }
    for (const auto& p : manifest.patchSets) Require(manifest.FindArchive(p.first) != nullptr, "a patch set of a listed archive");
    (void)sum;
    PatchManifest again;
    Require(ParseManifest(FormatManifest(manifest), again) == ManifestStatus::ok, "what is written reads back");
    Require(Same(manifest, again), "to the same manifest");
    return 0;
}
