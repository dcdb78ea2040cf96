/*
 * Matches the archives found in a game folder against the known builds, and gives the patch paths
 * of the build taken. ChooseBuild counts for each build how many archives agree with it, by digest
 * or by what the restore data gives back, and takes the first build with a full count. The size
 * lookups are a cheaper, weaker test for use before anything is hashed. BuildPatchFiles then turns
 * the choice into paths, either from the patch folder itself or from the build's own list of
 * stored files.
 */
#include "install/build_choice.h"

#include <algorithm>

#include "framework/folder_order.h"
#include "framework/fs.h"
#include "text/messages.h"

namespace {

using ArtPatch = PackFileOperation::GameFileOperation::ArtPatch;

const wchar_t* const kArtFolder = L"patch\\art";

CString PatchPath(const std::string& stored) {
    CString path = L"patch\\" + FromUtf8(stored);
    // Each slash is swapped for one backslash, so the length stays the same and the index remains
    // valid while the string is rebuilt.
    for (int i = 0; i < path.GetLength(); ++i)
        if (path.GetString()[i] == L'/') path = path.Left(i) + L"\\" + path.Mid(i + 1);
    return path;
}

// Only the last extension is replaced: "00audio.rcf" gives "00audio.patch", and a name without a
// dot just gets ".patch" added.
std::string DeltaPatchName(const CString& archive) {
    const std::string name = ToUtf8(archive);
    const std::size_t dot = name.rfind('.');
    return (dot == std::string::npos ? name : name.substr(0, dot)) + ".patch";
}

enum class Agreement { no, exact };

Agreement Agrees(const GameBuild& build, const BuildEvidence& e) {
    const PatchManifest::Archive* a = build.FindArchive(ToUtf8(e.archive));
    if (!a) return Agreement::no;
    // Either state of the archive counts, untouched or already translated, so a folder with a
    // mixture of both can still agree with one build.
    if (e.digest && (*e.digest == a->original || *e.digest == a->result)) return Agreement::exact;
    if (e.restoresTo && *e.restoresTo == a->original) return Agreement::exact;
    return Agreement::no;
}

bool MatchesSome(const std::vector<GameBuild>& builds, const BuildEvidence& e) {
    return std::any_of(builds.begin(), builds.end(), [&e](const GameBuild& b) { return Agrees(b, e) == Agreement::exact; });
}

// Another zlib build's "art.rcf" matches no digest; it is decided by entries.
bool AgreesWithAny(const std::vector<GameBuild>& builds, const BuildEvidence& e) {
    // True only when no build at all matches; an "art.rcf" that does match one build's digest is
    // held to that build like the other archives.
    return e.archive == L"art.rcf" && !MatchesSome(builds, e);
}

const PatchManifest::Archive* ArchiveOfSize(const std::vector<GameBuild>& builds, const CString& archive, std::uint64_t size) {
    for (const GameBuild& b : builds) {
        const PatchManifest::Archive* a = b.FindArchive(ToUtf8(archive));
        if (a && (a->original.size == size || a->result.size == size)) return a;
    }
    return nullptr;
}

}  // namespace

CString BuildPatchFiles::DeltaPatch(const CString& archive) const {
    const std::string name = DeltaPatchName(archive);
    return PatchPath(Build() ? Build()->Stored(name, First()) : name);
}

std::vector<ArtPatch> BuildPatchFiles::ArtPatches() const {
    std::vector<ArtPatch> patches;
    // Here the patch folder itself is the list: every file directly in it is taken, and subfolders
    // are left out.
    if (!Build() || First()) {
        std::vector<FolderItem> items;
        ListFolder(kArtFolder, items);
        for (const FolderItem& item : items)
            if (!item.isFolder) patches.push_back({item.name, CString(kArtFolder) + L"\\" + item.name});
        return patches;
    }
    for (const auto& f : Build()->files) {
        // Keeps only names directly under "art/": "art/a.x" passes and becomes "a.x" below, while
        // "art/sub/a.x" has a second slash and is skipped.
        if (f.first.compare(0, 4, "art/") != 0 || f.first.find('/', 4) != std::string::npos) continue;
        patches.push_back({FromUtf8(f.first.substr(4)), PatchPath(f.second)});
    }
    // The merge order must depend on the names alone and not on how the build keeps its files, so
    // they are put in folder order.
    std::sort(patches.begin(), patches.end(), [](const ArtPatch& a, const ArtPatch& b) { return FolderOrderLess(a.name, b.name); });
    return patches;
}

bool SizeOfSomeBuild(const std::vector<GameBuild>& builds, const CString& archive, std::uint64_t size) {
    return ArchiveOfSize(builds, archive, size) != nullptr;
}

const PatchManifest::Archive* ExpectedBySize(const PatchManifest& manifest, const std::vector<GameBuild>& builds,
                                             const CString& archive, std::uint64_t size) {
    const PatchManifest::Archive* ofSize = ArchiveOfSize(builds, archive, size);
    return ofSize ? ofSize : manifest.FindArchive(ToUtf8(archive));
}

int ChooseBuild(const std::vector<GameBuild>& builds, const std::vector<BuildEvidence>& archives, CString& refusal) {
    std::vector<std::size_t> agreeing(builds.size(), 0);
    for (std::size_t b = 0; b < builds.size(); ++b)
        for (const BuildEvidence& e : archives)
            if (Agrees(builds[b], e) == Agreement::exact || AgreesWithAny(builds, e)) ++agreeing[b];
    // A full count is needed, and on a tie the lower index wins; with no evidence at all the first
    // build is taken, as 0 equals 0.
    for (std::size_t b = 0; b < builds.size(); ++b)
        if (agreeing[b] == archives.size()) return static_cast<int>(b);

    const CString names = FromUtf8(BuildNames(builds));
    for (const BuildEvidence& e : archives)
        if (!MatchesSome(builds, e) && !AgreesWithAny(builds, e)) {
            refusal = CString::Formatted(msg::kBuildUnmatched, e.archive, names);
            return -1;
        }
    // Each archive is some build's, but not all the same one's: named is the
    // first that the build most of them agree with does not.
    const std::size_t most = static_cast<std::size_t>(std::max_element(agreeing.begin(), agreeing.end()) - agreeing.begin());
    // With three archives, two of them only build 0's and the third only build 1's, the counts are
    // 2 and 1: `most` is 0 and the third archive is named. Equal counts make the earlier build the
    // reference.
    for (const BuildEvidence& e : archives)
        if (Agrees(builds[most], e) != Agreement::exact && !AgreesWithAny(builds, e)) {
            refusal = CString::Formatted(msg::kBuildsContradict, e.archive, names);
            break;
        }
    return -1;
}

CString WithBuild(const CString& text, const BuildPatchFiles& files) {
    if (!files.Build()) return text;
    return text + L"\n\n" + CString::Formatted(msg::kBuildIdentified, FromUtf8(files.Build()->name));
}
