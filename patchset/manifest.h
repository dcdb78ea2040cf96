#pragma once
// The patch set's manifest, "patch\manifest.txt": what the distribution
// expects of the game and what it holds, so that a damaged download can be
// told from another game version, and an installation checked in seconds.
//
// A UTF-8 text file of lines; fields are separated by one space:
//
//   # comment
//   format 1
//   archive NAME ORIGINAL_SIZE ORIGINAL_SHA256 RESULT_SIZE RESULT_SHA256
//   file PATH SIZE SHA256
//   patchset NAME IDENTITY
//
// One "archive" line for each archive a run rewrites (NAME as in the game
// folder, e.g. "00audio.rcf"): the original the patch set is made for, and
// the archive a complete installation leaves. For "art.rcf" the result is
// the archive as the installer rebuilds it with the zlib of the tool that
// made the manifest; another zlib build may pack rebuilt entries
// differently. One "file" line for each file of the patch set, PATH
// relative to "patch" with '/' between folders. A "patchset" line (only in
// the restore data's manifest) names the patch set whose installation made
// the archive NAME (PatchSetIdentity), after NAME's "archive" line. Sizes are
// decimal, digests and identities 64 hexadecimal digits. Lines of other
// kinds are kept as they were read, field by field, and written after the
// "file" lines (the builds of patchset/game_builds.h); what reads only the
// lines above ignores them.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "framework/cstring.h"
#include "patchset/sha256.h"

struct FileStamp;  // framework/cfile.h

struct FileDigest {
    std::uint64_t size = 0;
    Sha256::Digest sha{};
    friend bool operator==(const FileDigest& a, const FileDigest& b) { return a.size == b.size && a.sha == b.sha; }
    friend bool operator!=(const FileDigest& a, const FileDigest& b) { return !(a == b); }
};

struct PatchManifest {
    struct Archive {
        std::string name;
        FileDigest original, result;
    };
    struct File {
        std::string path;  // relative to "patch", '/' between folders
        FileDigest digest;
    };
    std::vector<Archive> archives;
    std::vector<File> files;
    // Archive name -> the identity of the patch set that made it ("patchset" lines).
    std::map<std::string, std::string> patchSets;
    // Lines of other kinds, each split at its spaces.
    std::vector<std::vector<std::string>> otherLines;

    const Archive* FindArchive(const std::string& name) const;
    // The identity of the patch set that made the archive, or empty.
    std::string PatchSetOf(const std::string& name) const;
};

// "patch\manifest.txt", relative to the distribution folder.
extern const wchar_t* const kManifestPath;
// Its name inside "patch".
extern const char* const kManifestName;

// The largest size a manifest may state (1 PiB): a larger one is damage, so
// that sums of stated sizes cannot wrap.
inline constexpr std::uint64_t kLargestStatedSize = std::uint64_t{1} << 50;

enum class ManifestStatus {
    ok,
    missing,      // no manifest: an older or hand-made patch set
    damaged,      // unreadable, malformed, or naming a path outside "patch"
    unsupported,  // a later format than this program reads
};

std::string FormatManifest(const PatchManifest& manifest);
ManifestStatus ParseManifest(const std::string& text, PatchManifest& manifest);

ManifestStatus ReadManifest(const CString& path, PatchManifest& manifest);
// Throws CFileException when the file cannot be written.
void WriteManifest(const CString& path, const PatchManifest& manifest);

// A size and a SHA-256 as the manifest writes them ("123" and 64
// hexadecimal digits).
bool ParseFileDigest(const std::string& size, const std::string& sha, FileDigest& digest);

// A manifest path that stays inside "patch": relative, no empty, "." or
// ".." component, no backslash or colon.
bool IsSafeManifestPath(const std::string& path);

// The identity of the patch set in `patchFolder` ("patch"): 64 hexadecimal
// digits, the SHA-256 of its manifest, or for a patch set without one, of
// the list of its files with their sizes and SHA-256 in listing order. False
// when a file cannot be read.
bool PatchSetIdentity(const CString& patchFolder, std::string& identity);

// Size and SHA-256 of a whole file. False when it cannot be opened or
// read. `progress`, when given, is called with the bytes read so far;
// `stamp`, when given, gets the file's stamp (framework/cfile.h) after the
// last read, from the handle that read it.
bool DigestFile(const CString& path, FileDigest& digest, const std::function<void(std::uint64_t)>& progress = {},
                FileStamp* stamp = nullptr);
