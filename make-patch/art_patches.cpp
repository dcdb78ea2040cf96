#include "make-patch/art_patches.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "archive/compressed_entry.h"
#include "archive/directory.h"
#include "archive/file_copy.h"
#include "archive/game_file_operation.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "make-patch/failure.h"

namespace mp {

using PackFileOperation::ArchiveReader;
namespace engine = PackFileOperation;

namespace {

CString EntryName(std::uint32_t id) { return CString::Formatted(L"%08X", id); }
const wchar_t* const kDeltaExtension = L".compress";

void WriteBytes(const CString& path, const std::vector<std::uint8_t>& bytes) {
    engine::NewFile file(path);
    if (!file.Create()) throw CFileException(CFileException::accessDenied, 0, path);
    file.file().Write(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
    file.file().Close();
    file.Keep();
}

std::uint64_t FileSize(const CString& path) {
    CFile f;
    CFileException why(CFileException::none, 0, path);
    if (!f.Open(path, CFile::modeRead | CFile::shareDenyWrite, &why)) throw why;
    return f.GetLength();
}

bool SameKeptHeader(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return a.size() >= 16 && b.size() >= 16 && std::memcmp(a.data(), b.data(), 8) == 0 &&
           std::memcmp(a.data() + 12, b.data() + 12, 4) == 0;
}

[[noreturn]] void VerifyFailed(const CString& what) { Fail(kExitVerify, CString::Formatted(text::kVerifyFailed, what)); }

}  // namespace

CString RebuiltEntryPath(const CString& workFolder, std::uint32_t id) { return workFolder + L"\\" + EntryName(id) + L".rebuilt"; }

std::vector<ArtPatchFile> WriteArtPatches(const ArtInputs& in, const Encoder& encoder, const ProgressFn& progress) {
    std::vector<ArtPatchFile> files;
    std::vector<std::uint8_t> base, target, oldContent, newContent;
    const CString oldPath = in.workFolder + L"\\content.old", newPath = in.workFolder + L"\\content.new";
    const CString deltaPath = in.workFolder + L"\\content.patch";
    std::uint64_t done = 0;
    for (const ArtChange& change : in.diff.changes) {
        in.original.ReadEntry(in.original.Records()[change.original], base);
        in.translated.ReadEntry(in.translated.Records()[change.translated], target);
        ArtPatchFile file;
        file.id = change.id;
        const CString plainPath = in.artFolder + L"\\" + EntryName(change.id);

        if (SameKeptHeader(base, target) && engine::UnpackCompressedEntry(in.libraries, base.data(), base.size(), oldContent) &&
            engine::UnpackCompressedEntry(in.libraries, target.data(), target.size(), newContent)) {
            WriteBytes(oldPath, oldContent);
            WriteBytes(newPath, newContent);
            encoder.EncodeSmall(oldPath, oldContent.size(), newPath, deltaPath, CString::Formatted(L"art.rcf 的条目 %08X", change.id));
            DeleteFileQuietly(oldPath);
            DeleteFileQuietly(newPath);
            const std::uint64_t size = FileSize(deltaPath);
            if (size < target.size()) {
                CFile::Rename(deltaPath, plainPath + kDeltaExtension);
                file.delta = true;
                file.fileSize = size;
            } else {
                CFile::Remove(deltaPath);
            }
        }
        if (!file.delta) {
            WriteBytes(plainPath, target);
            file.fileSize = target.size();
        }
        files.push_back(file);
        if (progress) progress(++done);
    }
    return files;
}

void VerifyArtPatches(const ArtInputs& in, std::vector<ArtPatchFile>& files, const ProgressFn& progress) {
    std::unordered_map<std::uint32_t, std::size_t> byId;  // id -> index in files and changes
    for (std::size_t i = 0; i < files.size(); ++i) byId[files[i].id] = i;

    std::vector<FolderItem> items;
    if (!ListFolder(in.artFolder, items)) throw CFileException(CFileException::fileNotFound, 0, in.artFolder);
    std::vector<bool> seen(files.size(), false);
    std::vector<std::uint8_t> base, target, rebuilt, rebuiltContent, targetContent, plain;
    std::uint64_t done = 0;
    for (const FolderItem& item : items) {
        const bool delta = engine::GameFileOperation::GetFileExtension(item.name) == L"compress";
        const CString base32 = delta ? engine::GameFileOperation::GetFileBaseName(item.name) : item.name;
        const std::uint32_t id = engine::GameFileOperation::ParseEntryId(base32);
        const auto found = byId.find(id);
        if (item.isFolder || found == byId.end() || base32 != EntryName(id) || seen[found->second] ||
            files[found->second].delta != delta)
            VerifyFailed(CString::Formatted(text::kVerifyUnexpectedFile, item.name));
        ArtPatchFile& file = files[found->second];
        const ArtChange& change = in.diff.changes[found->second];
        seen[found->second] = true;
        const CString path = in.artFolder + L"\\" + item.name;
        in.translated.ReadEntry(in.translated.Records()[change.translated], target);

        if (!delta) {
            std::uint32_t length = 0;
            if (!engine::ReadWholeFile(path, CFile::modeRead | CFile::shareDenyWrite, plain, length))
                throw CFileException(CFileException::genericException, 0, path);
            if (length != target.size() || std::memcmp(plain.data(), target.data(), length) != 0)
                VerifyFailed(CString::Formatted(text::kVerifyEntryDiffers, id));
            file.resultSize = length;
        } else {
            in.original.ReadEntry(in.original.Records()[change.original], base);
            if (engine::RebuildCompressedEntry(in.libraries, base.data(), base.size(), path, in.workFolder, rebuilt) !=
                engine::RebuildResult::ok)
                VerifyFailed(CString::Formatted(text::kVerifyEntryRefused, id));
            if (!SameKeptHeader(rebuilt, target) ||
                !engine::UnpackCompressedEntry(in.libraries, rebuilt.data(), rebuilt.size(), rebuiltContent) ||
                !engine::UnpackCompressedEntry(in.libraries, target.data(), target.size(), targetContent) ||
                rebuiltContent != targetContent)
                VerifyFailed(CString::Formatted(text::kVerifyEntryDiffers, id));
            WriteBytes(RebuiltEntryPath(in.workFolder, id), rebuilt);
            file.resultSize = rebuilt.size();
        }
        if (progress) progress(++done);
    }
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!seen[i]) VerifyFailed(CString::Formatted(text::kVerifyUnexpectedFile, EntryName(files[i].id)));
}

FileDigest RebuiltArtDigest(const ArtInputs& in, const std::vector<ArtPatchFile>& files, const ProgressFn& progress) {
    ArchiveReader& original = in.original;
    const auto& records = original.Records();
    std::vector<std::uint8_t> buffer(1u << 20);
    Sha256 sha;
    std::uint64_t hashed = 0;
    using Reader = std::function<std::uint32_t(std::uint64_t, std::uint8_t*, std::uint32_t)>;
    auto hashFrom = [&](const Reader& read, const CString& name, std::uint64_t offset, std::uint64_t count) {
        while (count > 0) {
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, buffer.size()));
            if (read(offset, buffer.data(), n) != n) throw CFileException(CFileException::endOfFile, 0, name);
            sha.Update(buffer.data(), n);
            offset += n;
            count -= n;
            hashed += n;
            if (progress) progress(hashed);
        }
    };
    auto hashOriginal = [&](std::uint64_t offset, std::uint64_t count) {
        hashFrom([&](std::uint64_t at, std::uint8_t* data, std::uint32_t n) { return original.ReadAt(at, data, n); },
                 original.Path(), offset, count);
    };

    if (records.empty()) {  // the installer leaves an archive without entries as it is
        hashOriginal(0, original.Length());
        return {hashed, sha.Finish()};
    }

    // One block per id in the order of the workspace names ("%08X": the ids
    // ascending), each padded to (size & ~0xFF) + 256, from the first data offset.
    struct Block {
        std::uint64_t offset = 0, size = 0;
        const ArtPatchFile* file = nullptr;  // null: the original's last record of the id
        std::size_t record = 0;
    };
    std::map<std::uint32_t, Block> blocks;
    for (std::size_t i = 0; i < records.size(); ++i) blocks[records[i].id].record = i;
    for (const ArtPatchFile& f : files) blocks[f.id].file = &f;
    std::uint64_t position = original.FirstDataOffset();
    for (auto& kv : blocks) {
        Block& b = kv.second;
        b.offset = position;
        b.size = b.file ? b.file->resultSize : records[b.record].size;
        position += engine::BlockLength(b.size);
        if (position > 0xFFFFFFFFu) Fail(kExitRefused, text::kTooLarge);
    }
    std::vector<engine::GameFileOperation::FileHeader> directory(records);
    for (auto& r : directory) {
        const Block& b = blocks[r.id];
        r.offset = static_cast<std::uint32_t>(b.offset);
        r.size = static_cast<std::uint32_t>(b.size);
    }

    hashOriginal(0, engine::kDirectoryOffset);
    sha.Update(directory.data(), directory.size() * engine::kRecordSize);
    hashed += directory.size() * engine::kRecordSize;
    const std::uint64_t directoryEnd = engine::kDirectoryOffset + std::uint64_t{engine::kRecordSize} * records.size();
    hashOriginal(directoryEnd, original.FirstDataOffset() - directoryEnd);
    static const std::uint8_t zeros[256] = {};
    for (const auto& kv : blocks) {
        const Block& b = kv.second;
        if (!b.file) {
            hashOriginal(records[b.record].offset, b.size);
        } else {
            const CString path = b.file->delta ? RebuiltEntryPath(in.workFolder, kv.first) : in.artFolder + L"\\" + EntryName(kv.first);
            CFile f;
            CFileException why(CFileException::none, 0, path);
            if (!f.Open(path, CFile::modeRead | CFile::shareDenyWrite, &why)) throw why;
            hashFrom(
                [&](std::uint64_t at, std::uint8_t* data, std::uint32_t n) {
                    f.Seek(static_cast<std::int64_t>(at), CFile::begin);
                    return f.Read(data, n);
                },
                path, 0, b.size);
        }
        const std::uint64_t fill = engine::BlockLength(b.size) - b.size;
        sha.Update(zeros, static_cast<std::size_t>(fill));
        hashed += fill;
    }
    if (position < original.Length()) hashOriginal(position, original.Length() - position);
    return {hashed, sha.Finish()};
}

}  // namespace mp
