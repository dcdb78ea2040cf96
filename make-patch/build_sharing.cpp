/*
 * Merges the patch sets of several builds into one folder that stores equal files once.
 * ShareBuildFiles takes the builds in order, lists and digests each one's files, and looks for a
 * copy already stored; a file without one is moved into the shared folder, and for builds after
 * the first each file's path is mapped to where it is stored. The order matters, since a build can
 * refer only to what has been stored before it. PrintSharing then reports the counts and bytes
 * gathered on the way.
 */
#include "make-patch/build_sharing.h"

#include <map>
#include <string>
#include <utility>

#include "framework/cfile.h"
#include "framework/fs.h"
#include "make-patch/messages.h"

namespace mp {

namespace {

struct Listed {
    std::string path;  // relative to the patch folder, '/' between folders
    CString file;
};

// Goes down into subfolders, extending `prefix` by each name. The manifest is skipped by its full
// relative path, so a file of that name in a subfolder would still be listed.
void ListFiles(const CString& folder, const std::string& prefix, std::vector<Listed>& out) {
    std::vector<FolderItem> items;
    if (!ListFolder(folder, items)) throw CFileException(CFileException::fileNotFound, 0, folder);
    for (const FolderItem& item : items) {
        const std::string path = prefix + ToUtf8(item.name);
        const CString file = folder + L"\\" + item.name;
        if (item.isFolder)
            ListFiles(file, path + "/", out);
        else if (path != kManifestName)
            out.push_back({path, file});
    }
}

FileDigest DigestOrThrow(const CString& path) {
    FileDigest d;
    if (!DigestFile(path, d)) throw CFileException(CFileException::genericException, 0, path);
    return d;
}

std::string Key(const FileDigest& d) { return std::to_string(d.size) + " " + Sha256::Hex(d.sha); }

// Creates each missing folder of `path` below `root`.
void CreateFolders(const CString& root, const std::string& path) {
    // Only parts that end in '/' become folders: "builds/B/00audio.patch" creates "builds" and
    // "builds\B" and leaves the file name alone.
    CString folder = root;
    std::size_t start = 0;
    for (std::size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', start)) {
        folder += L"\\" + FromUtf8(path.substr(start, slash - start));
        if (!FolderExists(folder) && !CreateFolder(folder)) throw CFileException(CFileException::genericException, 0, folder);
        start = slash + 1;
    }
}

CString Native(const CString& root, const std::string& path) {
    CString file = root;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = path.find('/', start);
        file += L"\\" + FromUtf8(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) return file;
        start = slash + 1;
    }
}

// The archive a top-level delta patch is made for ("00audio.patch" -> "00audio.rcf"), or empty.
CString DeltaArchiveOf(const std::string& path) {
    // The length test also refuses a bare ".patch" and keeps the subtraction below from wrapping
    // around.
    const std::string suffix = ".patch";
    if (path.find('/') != std::string::npos || path.size() <= suffix.size() ||
        path.compare(path.size() - suffix.size(), suffix.size(), suffix) != 0)
        return {};
    return FromUtf8(path.substr(0, path.size() - suffix.size()) + ".rcf");
}

const ArchiveReport* ReportOf(const BuildPatchSet& made, const CString& archive) {
    for (const ArchiveReport& r : made.archives)
        if (r.name == archive) return &r;
    return nullptr;
}

}  // namespace

// `made` runs parallel to `builds`, and `out` grows by one per round, so out[j] is build j when a
// later build looks it up. The first build's files stay where they are, which makes its paths the
// stored paths.
std::vector<GameBuild> ShareBuildFiles(const std::vector<BuildInput>& builds, const std::vector<BuildPatchSet>& made,
                                       const CString& patchFolder, SharingReport& report) {
    std::vector<GameBuild> out;
    std::map<std::string, std::string> storedBy;  // content -> where it is stored
    for (std::size_t k = 0; k < builds.size(); ++k) {
        GameBuild build;
        build.name = ToUtf8(builds[k].name);
        for (const ArchiveReport& r : made[k].archives) build.archives.push_back({ToUtf8(r.name), r.original, r.result});
        SharingReport::Build counts;
        counts.name = builds[k].name;
        std::vector<Listed> files;
        ListFiles(made[k].folder, "", files);
        for (const Listed& f : files) {
            const FileDigest d = DigestOrThrow(f.file);
            report.separate += d.size;
            std::string to;
            const CString archive = DeltaArchiveOf(f.path);
            const ArchiveReport* mine = archive.IsEmpty() ? nullptr : ReportOf(made[k], archive);
            // Equal archive digests are enough to share a delta patch even when its bytes differ.
            // The search takes the earliest build that fits. The first build has no entries in
            // `files`, which is why Stored is told when j is 0.
            for (std::size_t j = 0; mine && j < k && to.empty(); ++j) {
                const ArchiveReport* theirs = ReportOf(made[j], archive);
                if (theirs && theirs->original == mine->original && theirs->result == mine->result) to = out[j].Stored(f.path, j == 0);
            }
            // Comparison by content is for later builds; equal files within the first build each
            // keep their own place. `storedBy` also holds what this build has stored so far, so a
            // repeat inside it counts as shared.
            if (to.empty() && k > 0) {
                const auto it = storedBy.find(Key(d));
                if (it != storedBy.end()) to = it->second;
            }
            if (to.empty()) {
                to = k == 0 ? f.path : "builds/" + build.name + "/" + f.path;
                if (k > 0) {
                    // The folders must exist before the rename, which moves the file out of the
                    // build's own folder instead of copying it.
                    CreateFolders(patchFolder, to);
                    CFile::Rename(f.file, Native(patchFolder, to));
                }
                // emplace keeps an existing entry, so of equal files in the first build the first
                // one listed is what later builds refer to.
                storedBy.emplace(Key(d), to);
                report.stored += d.size;
                ++counts.own;
                counts.ownBytes += d.size;
            } else {
                ++counts.shared;
            }
            if (k > 0) build.files.emplace_back(f.path, to);
        }
        report.builds.push_back(counts);
        out.push_back(std::move(build));
    }
    return out;
}

void PrintSharing(const SharingReport& report, Console& console) {
    for (const SharingReport::Build& b : report.builds)
        console.Line(CString::Formatted(text::kBuildShared, b.name, b.own, Thousands(b.ownBytes), b.shared));
    // The difference can't go below zero: each size added to `stored` was added to `separate`
    // first.
    console.Line(CString::Formatted(text::kSharingSaved, Thousands(report.separate), Thousands(report.stored),
                                    Thousands(report.separate - report.stored)));
}

}  // namespace mp
