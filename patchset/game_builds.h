#pragma once
// The builds of the game one distribution serves (a retail disc, a store's
// build, a later patch of either), as "patch\manifest.txt" names them:
//
//   build NAME
//   buildarchive NAME ARCHIVE ORIGINAL_SIZE ORIGINAL_SHA256 RESULT_SIZE RESULT_SHA256
//   buildfile NAME PATH STORED
//
// A "build" line for each build, in the order the patch team gave them;
// NAME is their label (ASCII letters, digits, '.', '-', '_'). A
// "buildarchive" line for each build and each archive of the manifest's
// "archive" lines: that build's original and translated archive. The first
// build's patch set is the patch folder itself, exactly where a single-build
// distribution has it, and its archives are the "archive" lines (so that
// what knows no builds reads the first build). Each further build names
// every file of its patch set with "buildfile": PATH as the first build's
// patch set would hold it ("00audio.patch", "art/0001ABCD.compress"), and
// STORED, the "file" line that holds its bytes: the first build's own file
// when both need the same bytes, otherwise one under "builds/NAME/". So a
// file two builds need identically is stored once.
//
// A manifest without "build" lines is a distribution of one build, made
// before builds had names or without them.
#include <string>
#include <utility>
#include <vector>

#include "patchset/manifest.h"

struct GameBuild {
    std::string name;
    std::vector<PatchManifest::Archive> archives;  // in the order of the manifest's "archive" lines
    // A further build's patch set: (PATH, STORED) in the order written;
    // empty for the first build, whose patch set is the patch folder.
    std::vector<std::pair<std::string, std::string>> files;

    const PatchManifest::Archive* FindArchive(const std::string& archive) const;
    // Where the file PATH of this build's patch set is stored, relative to
    // "patch" ('/' between folders); empty when the build has no such file.
    // For the first build, PATH itself.
    std::string Stored(const std::string& path, bool first) const;
};

// ASCII letters, digits, '.', '-', '_'; 1 to 64 characters.
bool IsBuildName(const std::string& name);

// The builds of `manifest`, read from its other lines; none for a
// single-build distribution. damaged when a line is malformed, names an
// unknown build, a build lacks an archive or has one twice, the first
// build's archives are not the "archive" lines, the first build names files,
// or a file is stored where no "file" line is.
ManifestStatus ReadBuilds(const PatchManifest& manifest, std::vector<GameBuild>& builds);

// Writes the lines of `builds` into `manifest` (after its "file" lines).
void AddBuildLines(PatchManifest& manifest, const std::vector<GameBuild>& builds);

// "retail-1.0、store-1.1": the names, for the player.
std::string BuildNames(const std::vector<GameBuild>& builds);
