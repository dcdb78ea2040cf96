/*
 * Turns manifest lines that the manifest parser keeps uninterpreted into builds, and builds back
 * into such lines. Reading goes through otherLines once, in order, into a local list, then checks
 * that list against the manifest's archives; the caller's vector is replaced only when the checks
 * pass. A build must be declared before the lines that refer to it, which is why writing puts out
 * the "build" lines first.
 */
#include "patchset/game_builds.h"

#include <algorithm>
#include <set>

namespace {

// The pointer lasts only until the vector grows; ReadBuilds uses it within the handling of one
// line that adds no build.
GameBuild* Named(std::vector<GameBuild>& builds, const std::string& name) {
    for (GameBuild& b : builds)
        if (b.name == name) return &b;
    return nullptr;
}

}  // namespace

const PatchManifest::Archive* GameBuild::FindArchive(const std::string& archive) const {
    for (const PatchManifest::Archive& a : archives)
        if (a.name == archive) return &a;
    return nullptr;
}

std::string GameBuild::Stored(const std::string& path, bool first) const {
    if (first) return path;
    for (const auto& f : files)
        if (f.first == path) return f.second;
    return {};
}

bool IsBuildName(const std::string& name) {
    if (name.empty() || name.size() > 64) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
    });
}

ManifestStatus ReadBuilds(const PatchManifest& manifest, std::vector<GameBuild>& builds) {
    std::vector<GameBuild> read;
    std::set<std::string> stored;
    for (const PatchManifest::File& f : manifest.files) stored.insert(f.path);
    for (const std::vector<std::string>& f : manifest.otherLines) {
        // A parsed line has at least one field, so f[0] exists. Kinds not known here are passed
        // over.
        if (f[0] == "build") {
            if (f.size() != 2 || !IsBuildName(f[1]) || Named(read, f[1])) return ManifestStatus::damaged;
            read.push_back({f[1], {}, {}});
        } else if (f[0] == "buildarchive") {
            GameBuild* b = f.size() == 7 ? Named(read, f[1]) : nullptr;
            PatchManifest::Archive a;
            if (!b || !manifest.FindArchive(f[2]) || b->FindArchive(f[2]) || !ParseFileDigest(f[3], f[4], a.original) ||
                !ParseFileDigest(f[5], f[6], a.result))
                return ManifestStatus::damaged;
            a.name = f[2];
            b->archives.push_back(a);
        } else if (f[0] == "buildfile") {
            GameBuild* b = f.size() == 4 ? Named(read, f[1]) : nullptr;
            // b is tested first: a build that was found means read is not empty, so front() is
            // valid. A non-empty Stored means that an earlier line already gave this PATH.
            if (!b || b == &read.front() || !IsSafeManifestPath(f[2]) || !stored.count(f[3]) || !b->Stored(f[2], false).empty())
                return ManifestStatus::damaged;
            b->files.emplace_back(f[2], f[3]);
        }
    }
    for (const GameBuild& b : read) {
        // The loop above refused unknown and repeated archives, so an equal count proves that none
        // is lacking: with three archives in the manifest, a build with two is damaged. It also
        // means that FindArchive below finds its archive.
        if (b.archives.size() != manifest.archives.size()) return ManifestStatus::damaged;
        // Installers that know no builds read the "archive" lines: they are the first build's.
        if (&b == &read.front())
            for (const PatchManifest::Archive& a : manifest.archives) {
                const PatchManifest::Archive* own = b.FindArchive(a.name);
                if (own->original != a.original || own->result != a.result) return ManifestStatus::damaged;
            }
    }
    builds = std::move(read);
    return ManifestStatus::ok;
}

void AddBuildLines(PatchManifest& manifest, const std::vector<GameBuild>& builds) {
    for (const GameBuild& b : builds) manifest.otherLines.push_back({"build", b.name});
    for (const GameBuild& b : builds)
        for (const PatchManifest::Archive& a : b.archives) {
            std::vector<std::string> line = {"buildarchive", b.name, a.name};
            for (const FileDigest* d : {&a.original, &a.result}) {
                line.push_back(std::to_string(d->size));
                line.push_back(Sha256::Hex(d->sha));
            }
            manifest.otherLines.push_back(line);
        }
    for (const GameBuild& b : builds)
        for (const auto& f : b.files) manifest.otherLines.push_back({"buildfile", b.name, f.first, f.second});
}

std::string BuildNames(const std::vector<GameBuild>& builds) {
    std::string names;
    for (const GameBuild& b : builds) names += (names.empty() ? "" : "、") + b.name;
    return names;
}
