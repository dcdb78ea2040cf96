#pragma once
// Which build of the game the folder holds, when the distribution serves
// several (patchset/game_builds.h), and where that build's patch files are.
//
// Archive by archive, from the sizes and SHA-256 the check computes anyway:
// an archive agrees with a build when it is that build's original or its
// translation, or when the game's restore data applies to it and gives back
// that build's original (this or an earlier release installed it). A game
// after a store update is one whose archives are in different states of one
// build: the update's archives are the next build's originals, the others
// still the translation that did not change between the builds. An
// "art.rcf" that matches no digest at all (another zlib build packs rebuilt
// entries differently) agrees with every build here and is decided entry by
// entry against the build taken. The build taken is the first that every
// archive agrees with; when none is, the run is refused before anything is
// touched, naming the archive that matches no build, or, when each matches
// some build but not the same one, the archive the others do not agree with.
#include <vector>

#include "archive/game_file_operation.h"
#include "framework/cstring.h"
#include "patchset/game_builds.h"
#include "patchset/manifest.h"

// The patch files of the build a run uses, relative to the distribution
// folder. Without builds (a single-build distribution, or none chosen) and
// for the first build, the patch set's own places.
class BuildPatchFiles {
public:
    BuildPatchFiles() = default;
    BuildPatchFiles(std::vector<GameBuild> builds, std::size_t chosen) : m_builds(std::move(builds)), m_chosen(chosen) {}

    // The build taken; nullptr for a distribution whose builds have no names.
    const GameBuild* Build() const { return m_builds.empty() ? nullptr : &m_builds[m_chosen]; }
    bool First() const { return m_chosen == 0; }
    // "patch\00audio.patch" for "00audio.rcf", or where the build stores it.
    CString DeltaPatch(const CString& archive) const;
    // The files of its "patch\art", in the order the installer merges them.
    std::vector<PackFileOperation::GameFileOperation::ArtPatch> ArtPatches() const;

private:
    std::vector<GameBuild> m_builds;
    std::size_t m_chosen = 0;
};

// One archive as the check found it.
struct BuildEvidence {
    CString archive;
    const FileDigest* digest = nullptr;      // its size and SHA-256, when computed
    const FileDigest* restoresTo = nullptr;  // what the restore data gives back, when it applies to the archive
};

// The index of the build taken, or -1 with `refusal` set to the message.
int ChooseBuild(const std::vector<GameBuild>& builds, const std::vector<BuildEvidence>& archives, CString& refusal);

// Whether an archive of `size` bytes may be some build's original or
// translation (only then is it worth hashing).
bool SizeOfSomeBuild(const std::vector<GameBuild>& builds, const CString& archive, std::uint64_t size);

// What the plans made before any hash (the space check, the read-outs)
// expect of an archive of `size` bytes: the archive of the first build that
// has an original or a translation of that size, otherwise the manifest's
// "archive" line (the first build's; none when it has none).
const PatchManifest::Archive* ExpectedBySize(const PatchManifest& manifest, const std::vector<GameBuild>& builds,
                                             const CString& archive, std::uint64_t size);

// "已识别游戏版本：NAME" after `text` (a blank line between), or `text`
// itself for a distribution whose builds have no names.
CString WithBuild(const CString& text, const BuildPatchFiles& files);
