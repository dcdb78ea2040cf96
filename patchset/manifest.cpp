/*
 * Reads and writes the text manifest of a patch set, and digests files and folders for it. Parsing
 * splits the text into lines and space-separated fields, checks them into a local manifest and
 * hands that over only when the whole text passes. Lines of unknown kinds are kept as fields, and
 * formatting writes them back, so other code can add kinds of its own. The identity of a patch set
 * is the digest of its manifest or, without one, of a listing of its files.
 */
#include "patchset/manifest.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "framework/cfile.h"
#include "framework/fs.h"

const wchar_t* const kManifestPath = L"patch\\manifest.txt";
const char* const kManifestName = "manifest.txt";

namespace {

constexpr int kFormat = 1;
// Checked before the text is allocated; it also keeps the length within the 32 bits that Read
// takes.
constexpr std::uint64_t kLargestManifest = 16u << 20;

std::string DigestFields(const FileDigest& d) { return std::to_string(d.size) + " " + Sha256::Hex(d.sha); }

// Empty fields are kept: "a  b" gives "a", "" and "b", and a separator at the end gives a last
// empty field. Empty text gives one empty field, so the result has at least one entry and callers
// may use the first unchecked.
std::vector<std::string> Split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find(separator, start);
        if (end == std::string::npos) end = text.size();
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

bool ParseSize(const std::string& text, std::uint64_t& value) {
    if (text.empty() || text.size() > 20) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
        // Tests before multiplying, since the product could wrap. For 18446744073709551616, one
        // more than the largest value, the last step has value 1844674407370955161 and digit 6;
        // the limit is then 1844674407370955160, so it is refused. With a last digit of 5 the
        // limit is one higher and the number passes.
        if (value > (UINT64_MAX - digit) / 10) return false;
        value = value * 10 + digit;
    }
    return true;
}

// On failure digest may already be partly filled, so it counts only when this returns true.
bool ParseDigest(const std::string& size, const std::string& sha, FileDigest& digest) {
    return ParseSize(size, digest.size) && digest.size <= kLargestStatedSize && Sha256::ParseHex(sha, digest.sha);
}

}  // namespace

bool ParseFileDigest(const std::string& size, const std::string& sha, FileDigest& digest) {
    return ParseDigest(size, sha, digest);
}

const PatchManifest::Archive* PatchManifest::FindArchive(const std::string& name) const {
    for (const Archive& a : archives)
        if (a.name == name) return &a;
    return nullptr;
}

std::string PatchManifest::PatchSetOf(const std::string& name) const {
    const auto it = patchSets.find(name);
    return it == patchSets.end() ? std::string() : it->second;
}

// Accepts relative paths with '/' between the parts. "/a", "a//b" and "a/" each split into an
// empty part and fail, "../a" fails on its first part, and the ban on ':' also keeps out drive
// letters.
bool IsSafeManifestPath(const std::string& path) {
    if (path.empty() || path.find_first_of("\\:") != std::string::npos) return false;
    for (const std::string& part : Split(path, '/')) {
        if (part.empty() || part == "." || part == "..") return false;
        // Unsigned, because UTF-8 bytes above 0x7F would be negative in a signed char and be
        // refused as control characters.
        for (unsigned char c : part)
            if (c < 0x20) return false;
    }
    return true;
}

std::string FormatManifest(const PatchManifest& manifest) {
    std::string text = "# Patch manifest: the archives this patch set expects and makes, and its files.\n";
    text += "format " + std::to_string(kFormat) + "\n";
    for (const auto& a : manifest.archives)
        text += "archive " + a.name + " " + DigestFields(a.original) + " " + DigestFields(a.result) + "\n";
    for (const auto& f : manifest.files) text += "file " + f.path + " " + DigestFields(f.digest) + "\n";
    // Each field as read, one space between: a line with empty fields (two
    // spaces, a space in front) stays that line, and never turns into a
    // line of the kinds above.
    for (const auto& fields : manifest.otherLines) {
        std::string line;
        for (std::size_t i = 0; i < fields.size(); ++i) line += (i == 0 ? "" : " ") + fields[i];
        text += line + "\n";
    }
    // These come after the "archive" lines because ParseManifest refuses a "patchset" line whose
    // archive it has not met; entries without an archive are left out for the same reason.
    for (const auto& p : manifest.patchSets)
        if (manifest.FindArchive(p.first)) text += "patchset " + p.first + " " + p.second + "\n";
    return text;
}

ManifestStatus ParseManifest(const std::string& text, PatchManifest& manifest) {
    PatchManifest read;
    bool sawFormat = false;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        // A last line without a newline is read as well: end is then the text's size, and start
        // moves past it and ends the loop.
        start = end + 1;
        while (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        const std::vector<std::string> f = Split(line, ' ');
        if (f[0] == "format") {
            std::uint64_t format = 0;
            if (sawFormat || f.size() != 2 || !ParseSize(f[1], format)) return ManifestStatus::damaged;
            // A well-formed but different format number is told apart from damage, and nothing
            // after it is interpreted.
            if (format != kFormat) return ManifestStatus::unsupported;
            sawFormat = true;
        } else if (!sawFormat) {
            return ManifestStatus::damaged;  // the format line comes first
        } else if (f[0] == "archive") {
            PatchManifest::Archive a;
            // An archive name is a single path part, so '/' is refused on top of the general path
            // rules, and a name may appear once.
            if (f.size() != 6 || !IsSafeManifestPath(f[1]) || f[1].find('/') != std::string::npos ||
                !ParseDigest(f[2], f[3], a.original) || !ParseDigest(f[4], f[5], a.result) || read.FindArchive(f[1]))
                return ManifestStatus::damaged;
            a.name = f[1];
            read.archives.push_back(a);
        } else if (f[0] == "patchset") {
            Sha256::Digest id;
            if (f.size() != 3 || !read.FindArchive(f[1]) || read.patchSets.count(f[1]) || !Sha256::ParseHex(f[2], id))
                return ManifestStatus::damaged;
            // Parsed and written out again, so the text has the same form as the identity
            // PatchSetIdentity returns.
            read.patchSets[f[1]] = Sha256::Hex(id);
        } else if (f[0] == "file") {
            PatchManifest::File file;
            if (f.size() != 4 || !IsSafeManifestPath(f[1]) || !ParseDigest(f[2], f[3], file.digest))
                return ManifestStatus::damaged;
            file.path = f[1];
            read.files.push_back(file);
        } else {
            read.otherLines.push_back(f);
        }
    }
    if (!sawFormat) return ManifestStatus::damaged;
    manifest = std::move(read);
    return ManifestStatus::ok;
}

ManifestStatus ReadManifest(const CString& path, PatchManifest& manifest) {
    CFile file;
    // Windows reports a missing "patch" folder as a bad path, not as a
    // missing file: what counts is whether the manifest is there.
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite))
        return FileExists(path) ? ManifestStatus::damaged : ManifestStatus::missing;
    try {
        const std::uint64_t length = file.GetLength();
        if (length > kLargestManifest) return ManifestStatus::damaged;
        std::string text(static_cast<std::size_t>(length), '\0');
        // A read that comes up short is damage, so a cut text is never parsed.
        if (file.Read(text.data(), static_cast<std::uint32_t>(length)) != length) return ManifestStatus::damaged;
        return ParseManifest(text, manifest);
    } catch (const CFileException&) {
        return ManifestStatus::damaged;
    }
}

void WriteManifest(const CString& path, const PatchManifest& manifest) {
    const std::string text = FormatManifest(manifest);
    CFile file;
    CFileException why(CFileException::none, 0, path);
    if (!file.Open(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive, &why)) throw why;
    file.Write(text.data(), static_cast<std::uint32_t>(text.size()));
    file.Close();
}

namespace {

// Every file under `folder`, depth first in listing order, as "path size
// sha256" lines hashed into `sha`; `prefix` is the path so far.
bool HashListing(const CString& folder, const std::string& prefix, Sha256& sha) {
    std::vector<FolderItem> items;
    if (!ListFolder(folder, items)) return false;
    for (const FolderItem& item : items) {
        const CString path = folder + L"\\" + item.name;
        const std::string name = prefix + ToUtf8(item.name);
        if (item.isFolder) {
            // A folder adds no line of its own, so an empty one leaves the identity unchanged; its
            // files show it in their paths.
            if (!HashListing(path, name + "/", sha)) return false;
            continue;
        }
        FileDigest d;
        if (!DigestFile(path, d)) return false;
        // The path is relative to the patch folder, so moving the whole folder keeps the identity,
        // while renaming a file changes it.
        const std::string line = name + " " + DigestFields(d) + "\n";
        sha.Update(line.data(), line.size());
    }
    return true;
}

}  // namespace

// A manifest's digest stands for the set, so the patch files themselves are then not read. On
// failure identity is left as it was.
bool PatchSetIdentity(const CString& patchFolder, std::string& identity) {
    Sha256 sha;
    const CString manifest = patchFolder + L"\\" + FromUtf8(kManifestName);
    if (FileExists(manifest)) {
        FileDigest d;
        if (!DigestFile(manifest, d)) return false;
        identity = Sha256::Hex(d.sha);
        return true;
    }
    if (!HashListing(patchFolder, "", sha)) return false;
    identity = Sha256::Hex(sha.Finish());
    return true;
}

// False means that the file could not be opened or read, or that its length does not agree with
// the bytes read. Digest may have been written in the last case, so callers must go by the return
// value. Running out of memory is not caught here and reaches the caller.
bool DigestFile(const CString& path, FileDigest& digest, const std::function<void(std::uint64_t)>& progress,
                FileStamp* stamp) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return false;
    try {
        Sha256 sha;
        // Not zero-filled, and no larger than the file needs (the manifest
        // digests hundreds of small patch files), but read in blocks whatever
        // length the file gives.
        const std::uint32_t size =
            static_cast<std::uint32_t>(std::clamp<std::uint64_t>(file.GetLength() + 1, 64u << 10, 1u << 20));
        // A file of 100 bytes gets 64 KiB, one of 300,000 bytes gets 300,001, and one of 5 MiB
        // gets 1 MiB and is read in several blocks.
        std::unique_ptr<std::uint8_t[]> buffer(new std::uint8_t[size]);
        std::uint64_t total = 0;
        for (;;) {
            const std::uint32_t got = file.Read(buffer.get(), size);
            if (got == 0) break;
            sha.Update(buffer.get(), got);
            total += got;
            if (progress) progress(total);
        }
        digest.size = total;
        digest.sha = sha.Finish();
        // Taken while the file is still open and closed to writers, so the stamp belongs to the
        // bytes just hashed.
        if (stamp) *stamp = file.GetStamp();
        return total == file.GetLength();
    } catch (const CFileException&) {
        return false;
    }
}
