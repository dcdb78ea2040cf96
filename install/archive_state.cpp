#include "install/archive_state.h"

#include <algorithm>
#include <functional>

#include "archive/compressed_entry.h"
#include "archive/entry_reader.h"
#include "archive/file_copy.h"
#include "archive/game_file_operation.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "install/patch_target.h"
#include "patchset/decode_check.h"
#include "text/messages.h"

const wchar_t* const kRewrittenArchives[4] = {L"00audio.rcf", L"01audio.rcf", L"movies.rcf", L"art.rcf"};

namespace {

using PackFileOperation::ArchiveReader;
namespace engine = PackFileOperation;

const wchar_t* const kArtFolder = L"patch\\art";

CString DeltaPatchOf(const CString& archive) {
    return CString(L"patch\\") + engine::GameFileOperation::GetFileBaseName(archive) + L".patch";
}

CString SizeText(std::uint64_t size) { return CString::Formatted(L"%u", static_cast<unsigned long long>(size)); }

ArchiveCheck ByManifest(const CString& path, const PatchManifest::Archive& expected) {
    ArchiveCheck check;
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) {
        check.detail = msg::kDetailUnreadable;
        return check;
    }
    const std::uint64_t size = file.GetLength();
    file.Close();
    if (size != expected.original.size && size != expected.result.size) {
        check.detail = CString::Formatted(msg::kDetailSizeDiffers, SizeText(size),
                                          SizeText(expected.original.size), SizeText(expected.result.size));
        return check;
    }
    FileDigest d;
    if (!DigestFile(path, d)) {
        check.detail = msg::kDetailUnreadable;
        return check;
    }
    if (d == expected.original) check.state = ArchiveState::original;
    else if (d == expected.result) check.state = ArchiveState::patched;
    else check.detail = msg::kDetailDigestDiffers;
    return check;
}

ArchiveCheck DeltaByDecoding(const CString& path, const CString& patch) {
    ArchiveCheck check;
    if (IsPatchTarget(patch, path)) {
        check.state = ArchiveState::patched;
        return check;
    }
    switch (CheckDecode(path, patch, nullptr)) {
    case DecodeCheck::matches: check.state = ArchiveState::original; break;
    case DecodeCheck::damagedPatch: check.detail = msg::kDetailPatchDamaged; break;
    case DecodeCheck::unreadable: check.detail = msg::kDetailArchiveOrPatchUnreadable; break;
    default: check.detail = msg::kDetailChecksumDiffers; break;
    }
    return check;
}

// The art archive, entry by entry, against "patch\art".
ArchiveCheck ArtByEntries(const CString& path, const PatchLibraries& libraries) {
    ArchiveCheck check;
    ArchiveReader art;
    if (!art.Open(path) || art.ReadDirectory() != engine::DirectoryStatus::ok) {
        check.detail = msg::kDetailDirectoryDamaged;
        return check;
    }
    std::vector<FolderItem> items;
    ListFolder(kArtFolder, items);
    bool original = true, patched = true;
    std::vector<std::uint8_t> stored, content, file;
    for (const FolderItem& item : items) {
        if (item.isFolder) continue;
        const bool delta = engine::GameFileOperation::GetFileExtension(item.name) == L"compress";
        const CString base = delta ? engine::GameFileOperation::GetFileBaseName(item.name) : item.name;
        const std::uint32_t id = engine::GameFileOperation::ParseEntryId(base);
        const auto& records = art.Records();
        auto it = std::find_if(records.rbegin(), records.rend(), [&](const auto& r) { return r.id == id; });
        if (it == records.rend() || base != CString::Formatted(L"%08X", id)) continue;  // the installer skips it too
        art.ReadEntry(*it, stored);
        const CString patchPath = CString(kArtFolder) + L"\\" + item.name;
        if (!delta) {
            std::uint32_t length = 0;
            patched = patched && engine::ReadWholeFile(patchPath, CFile::modeRead | CFile::shareDenyWrite, file, length) &&
                      length == stored.size() && std::equal(stored.begin(), stored.end(), file.begin());
            continue;
        }
        const bool unpacked = engine::UnpackCompressedEntry(libraries, stored.data(), stored.size(), content);
        patched = patched && unpacked && IsPatchTarget(patchPath, content.data(), content.size());
        original = original && unpacked && CheckDecodeFromMemory(content.data(), content.size(), patchPath) == DecodeCheck::matches;
    }
    if (patched) check.state = ArchiveState::patched;
    else if (original) check.state = ArchiveState::original;
    else check.detail = msg::kDetailEntriesDiffer;
    return check;
}

}  // namespace

std::vector<ArchiveCheck> CheckGameFolder(const CString& gameFolder, const PatchLibraries& libraries,
                                          ManifestStatus& manifestStatus) {
    PatchManifest manifest;
    manifestStatus = ReadManifest(kManifestPath, manifest);
    std::vector<ArchiveCheck> checks;
    for (const wchar_t* name : kRewrittenArchives) {
        const CString path = gameFolder + L"\\" + name;
        const PatchManifest::Archive* expected =
            manifestStatus == ManifestStatus::ok ? manifest.FindArchive(ToUtf8(name)) : nullptr;
        ArchiveCheck check;
        if (expected) check = ByManifest(path, *expected);
        const bool art = CString(name) == L"art.rcf";
        if (!expected || (art && check.state == ArchiveState::neither)) {
            ArchiveCheck decoded = art ? ArtByEntries(path, libraries) : DeltaByDecoding(path, DeltaPatchOf(name));
            if (!expected || decoded.state == ArchiveState::patched) check = decoded;
        }
        check.archive = name;
        checks.push_back(check);
    }
    return checks;
}
