/*
 * Turns one changed art entry into one patch file and proves it, then checks the finished set as a
 * whole. MakeEntryPatch reads the two stored records, tries delta patches from smallest up and
 * falls back to a plain copy; what it returns as ArtPatchFile drives the other two steps.
 * CheckArtFolder compares those results with the folder's real contents, and RebuiltArtDigest lays
 * the new archive out from them and hashes it piece by piece. RebuiltArtDigest must come last,
 * since it reads the plain files and the ".rebuilt" work files that MakeEntryPatch leaves behind.
 */
#include "make-patch/art_patches.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "archive/compressed_entry.h"
#include "archive/directory.h"
#include "archive/file_copy.h"
#include "archive/game_file_operation.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "make-patch/candidates.h"
#include "make-patch/failure.h"
#include "make-patch/files.h"
#include "make-patch/window_reader.h"

namespace mp {

using PackFileOperation::ArchiveReader;
namespace engine = PackFileOperation;

namespace {

// Eight upper-case hex digits with leading zeros, so 0x1A2B gives "00001A2B". Because the width is
// fixed, the order of the names is the order of the ids, which RebuiltArtDigest relies on.
CString EntryName(std::uint32_t id) { return CString::Formatted(L"%08X", id); }
const wchar_t* const kDeltaExtension = L".compress";

// Bytes 8-11 are left out of the comparison and may differ. An entry shorter than 16 bytes gives
// false, which sends it to the plain form.
bool SameKeptHeader(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b) {
    return a.size() >= 16 && b.size() >= 16 && std::memcmp(a.data(), b.data(), 8) == 0 &&
           std::memcmp(a.data() + 12, b.data() + 12, 4) == 0;
}

// The stored bytes of a record, read through a file of the caller's own.
void ReadRecord(const ArchiveReader& archive, std::size_t index, std::vector<std::uint8_t>& bytes) {
    const ArchiveReader::FileHeader& record = archive.Records()[index];
    CFile f;
    CFileException why(CFileException::none, 0, archive.Path());
    // Opening the file again for each record gives each call its own file position, so entries'
    // jobs on several threads don't move each other's reads.
    if (!f.Open(archive.Path(), CFile::modeRead | CFile::shareDenyWrite, &why)) throw why;
    bytes.resize(record.size);
    f.Seek(static_cast<std::int64_t>(record.offset), CFile::begin);
    // A record that runs past the end of the archive gives a short read and ends here, before a
    // truncated entry can be encoded.
    if (f.Read(bytes.data(), record.size) != record.size) throw CFileException(CFileException::endOfFile, 0, archive.Path());
}

[[noreturn]] void VerifyFailed(const CString& what) { Fail(kExitVerify, CString::Formatted(text::kVerifyFailed, what)); }

// Whether the installer's rebuild of the entry from the delta patch at
// `deltaPath` keeps the header bytes it keeps and unpacks to `content`.
enum class EntryCheck { ok, refused, differs };
// `refused` means the rebuild itself failed; `differs` means it ran but gave the wrong header or
// content. On `ok`, `rebuilt` holds the entry's new stored bytes, which MakeEntryPatch then saves
// for the digest.
EntryCheck CheckDeltaEntry(const ArtInputs& in, const std::vector<std::uint8_t>& base, const std::vector<std::uint8_t>& target,
                           const std::vector<std::uint8_t>& content, const CString& deltaPath, const CString& scratch,
                           std::vector<std::uint8_t>& rebuilt) {
    std::vector<std::uint8_t> rebuiltContent;
    if (engine::RebuildCompressedEntry(in.libraries, base.data(), base.size(), deltaPath, scratch, rebuilt) !=
        engine::RebuildResult::ok)
        return EntryCheck::refused;
    if (!SameKeptHeader(rebuilt, target) ||
        !engine::UnpackCompressedEntry(in.libraries, rebuilt.data(), rebuilt.size(), rebuiltContent) ||
        rebuiltContent != content)
        return EntryCheck::differs;
    return EntryCheck::ok;
}

}  // namespace

// MakeEntryPatch writes this file and RebuiltArtDigest reads it; both take the name from here, so
// they can't drift apart.
CString RebuiltEntryPath(const CString& workFolder, std::uint32_t id) { return workFolder + L"\\" + EntryName(id) + L".rebuilt"; }

// Delta first, plain second: the function returns from inside the delta branch once a candidate
// has passed its check. In each other case (headers differ, an entry doesn't unpack, no candidate
// is smaller or passes) control falls through to the plain copy at the end.
ArtPatchFile MakeEntryPatch(const ArtInputs& in, const Encoder& encoder, const ArtChange& change, const CString& scratch,
                            std::vector<CString>& warnings) {
    std::vector<std::uint8_t> base, target, oldContent, newContent;
    ReadRecord(in.original, change.original, base);
    ReadRecord(in.translated, change.translated, target);
    ArtPatchFile file;
    file.id = change.id;
    file.defaultSize = target.size();
    const CString plainPath = in.artFolder + L"\\" + EntryName(change.id);
    const CString deltaPath = plainPath + kDeltaExtension;

    // The tests run left to right, so nothing is unpacked unless the headers agree. The delta is
    // made between unpacked contents, hence both entries have to unpack.
    if (SameKeptHeader(base, target) && engine::UnpackCompressedEntry(in.libraries, base.data(), base.size(), oldContent) &&
        engine::UnpackCompressedEntry(in.libraries, target.data(), target.size(), newContent)) {
        // The same two input names for every entry (xdelta3 writes them into its patch).
        const CString oldPath = scratch + L"\\content.old", newPath = scratch + L"\\content.new";
        WriteBytes(oldPath, oldContent);
        WriteBytes(newPath, newContent);
        const CString what = CString::Formatted(L"art.rcf 的条目 %08X", change.id);
        std::vector<Candidate> candidates;
        // The index k goes into each candidate's file name, which keeps the option sets' outputs
        // apart in the one scratch folder.
        const std::vector<EncoderOptions> sets = CandidateOptions(oldContent.size(), newContent.size(), true, in.fast);
        for (std::size_t k = 0; k < sets.size(); ++k)
            MakeCandidates(encoder, sets[k], k, in.fast, oldPath, newPath, scratch + L"\\content.patch", what, candidates,
                           warnings);
        DeleteFileQuietly(oldPath);
        DeleteFileQuietly(newPath);
        // The defaults' size counts only up to the plain size: with a target of 5000 bytes, a
        // defaults' patch of 1200 gives 1200 and one of 6000 gives 5000.
        for (const Candidate& c : candidates)
            if (c.defaults) file.defaultSize = std::min<std::uint64_t>(c.size, target.size());

        // The smallest that is smaller than the plain file and checks.
        SortCandidates(candidates);
        std::vector<std::uint8_t> rebuilt;
        for (const Candidate& c : candidates) {
            // The list is sorted, so the first candidate that is no smaller than the plain file
            // ends the search. With a target of 5000 and sizes 1200, 1300 and 5000, at most the
            // first two are checked; a tie goes to the plain file.
            if (c.size >= target.size()) break;
            // The candidate gets its final name before the check, so what is checked is the very
            // file that stays in the art folder.
            CFile::Rename(c.path, deltaPath);
            const EntryCheck check = CheckDeltaEntry(in, base, target, newContent, deltaPath, scratch, rebuilt);
            if (check == EntryCheck::ok) {
                file.delta = true;
                file.fileSize = c.size;
                break;
            }
            // A failed candidate has to leave the art folder: the next one needs the same name,
            // and CheckArtFolder would refuse a leftover delta beside an entry that ends up in
            // plain form.
            CFile::Remove(deltaPath);
            const CString failed = CString::Formatted(
                check == EntryCheck::refused ? text::kVerifyEntryRefused : text::kVerifyEntryDiffers, change.id);
            if (c.defaults) VerifyFailed(failed);
            warnings.push_back(CString::Formatted(text::kCandidateFailed, failed, c.label));
        }
        // The winner was renamed into the art folder, so it is no longer at its candidate path and
        // survives this clean-up of the scratch folder.
        RemoveCandidates(candidates, {});
        if (file.delta) {
            // The loop stops at the candidate that passed, so `rebuilt` still holds its result.
            // The size recorded is that of the rebuilt bytes, not of the translated entry, because
            // a different compression of the same content can differ in length and the archive is
            // laid out by this number.
            WriteBytes(RebuiltEntryPath(in.workFolder, change.id), rebuilt);
            file.resultSize = rebuilt.size();
            return file;
        }
    }

    // The plain file, checked as it was written.
    WriteBytes(plainPath, target);
    file.fileSize = target.size();
    std::vector<std::uint8_t> plain;
    std::uint32_t length = 0;
    if (!engine::ReadWholeFile(plainPath, CFile::modeRead | CFile::shareDenyWrite, plain, length))
        throw CFileException(CFileException::genericException, 0, plainPath);
    // The length is compared first, and an empty entry skips memcmp, whose pointers may be null
    // for an empty vector.
    if (length != target.size() || (length > 0 && std::memcmp(plain.data(), target.data(), length) != 0))
        VerifyFailed(CString::Formatted(text::kVerifyEntryDiffers, change.id));
    file.resultSize = length;
    return file;
}

// Works in both directions: the first loop refuses an item that matches no made file, the second a
// made file that no item matched.
void CheckArtFolder(const CString& artFolder, const std::vector<ArtPatchFile>& files) {
    std::unordered_map<std::uint32_t, std::size_t> byId;  // id -> index in files
    for (std::size_t i = 0; i < files.size(); ++i) byId[files[i].id] = i;
    std::vector<FolderItem> items;
    if (!ListFolder(artFolder, items)) throw CFileException(CFileException::fileNotFound, 0, artFolder);
    std::vector<bool> seen(files.size(), false);
    for (const FolderItem& item : items) {
        const bool delta = engine::GameFileOperation::GetFileExtension(item.name) == L"compress";
        const CString base32 = delta ? engine::GameFileOperation::GetFileBaseName(item.name) : item.name;
        const std::uint32_t id = engine::GameFileOperation::ParseEntryId(base32);
        const auto found = byId.find(id);
        // The order matters: `found` is tested against end() before found->second is used.
        // Comparing with EntryName(id) demands the exact spelling, so a name such as "1A2B"
        // doesn't pass for "00001A2B", and the delta test refuses the right id in the wrong form.
        if (item.isFolder || found == byId.end() || base32 != EntryName(id) || seen[found->second] ||
            files[found->second].delta != delta)
            VerifyFailed(CString::Formatted(text::kVerifyUnexpectedFile, item.name));
        seen[found->second] = true;
    }
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!seen[i]) VerifyFailed(CString::Formatted(text::kVerifyUnexpectedFile, EntryName(files[i].id)));
}

FileDigest RebuiltArtDigest(const ArtInputs& in, const std::vector<ArtPatchFile>& files, const ProgressFn& progress) {
    const auto& records = in.original.Records();
    WindowReader original(in.original.Path());
    Sha256 sha;
    std::uint64_t hashed = 0;
    // Every piece goes through here, so `hashed` serves both as the progress value and as the size
    // returned with the digest.
    auto hash = [&](const std::uint8_t* data, std::uint32_t n) {
        sha.Update(data, n);
        hashed += n;
        if (progress) progress(hashed);
    };
    auto hashOriginal = [&](std::uint64_t offset, std::uint64_t count) {
        while (count > 0) {
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, original.Window()));
            hash(original.Get(offset, n, count), n);
            offset += n;
            count -= n;
        }
    };
    // Allocated at the first patch file and reused for the rest; an archive whose blocks all come
    // from the original doesn't need it.
    std::unique_ptr<std::uint8_t[]> buffer;
    constexpr std::uint32_t kFileChunk = 1u << 20;
    auto hashFile = [&](const CString& path, std::uint64_t count) {
        CFile f;
        CFileException why(CFileException::none, 0, path);
        if (!f.Open(path, CFile::modeRead | CFile::shareDenyWrite, &why)) throw why;
        if (!buffer) buffer.reset(new std::uint8_t[kFileChunk]);
        while (count > 0) {
            const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kFileChunk));
            if (f.Read(buffer.get(), n) != n) throw CFileException(CFileException::endOfFile, 0, path);
            hash(buffer.get(), n);
            count -= n;
        }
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
    // Later records overwrite earlier ones, so an id that occurs twice keeps the index of its last
    // record.
    for (std::size_t i = 0; i < records.size(); ++i) blocks[records[i].id].record = i;
    for (const ArtPatchFile& f : files) blocks[f.id].file = &f;
    std::uint64_t position = in.original.FirstDataOffset();
    for (auto& kv : blocks) {
        Block& b = kv.second;
        b.offset = position;
        b.size = b.file ? b.file->resultSize : records[b.record].size;
        // BlockLength adds padding even to a size that is a multiple of 256: 0x1234 takes 0x1300
        // bytes, and so does 0x1200.
        position += engine::BlockLength(b.size);
        // Checked at the end of each block, before any offset is narrowed, so the 32-bit casts
        // below lose nothing.
        if (position > 0xFFFFFFFFu) Fail(kExitRefused, text::kTooLarge);
    }
    // The records keep their order and other fields; just offset and size are replaced. Records
    // that share an id all point to that id's one block.
    std::vector<engine::GameFileOperation::FileHeader> directory(records);
    for (auto& r : directory) {
        const Block& b = blocks[r.id];
        r.offset = static_cast<std::uint32_t>(b.offset);
        r.size = static_cast<std::uint32_t>(b.size);
    }

    // From here the pieces must be hashed in file order: the head, the new directory, the original
    // bytes between directory and first data, the blocks, then whatever lies behind them.
    hashOriginal(0, engine::kDirectoryOffset);
    hash(reinterpret_cast<const std::uint8_t*>(directory.data()),
         static_cast<std::uint32_t>(directory.size() * engine::kRecordSize));
    const std::uint64_t directoryEnd = engine::kDirectoryOffset + std::uint64_t{engine::kRecordSize} * records.size();
    hashOriginal(directoryEnd, in.original.FirstDataOffset() - directoryEnd);
    static const std::uint8_t zeros[256] = {};
    // The map runs in ascending id, the same order in which the offsets were given out above, so
    // the bytes hashed fall where the directory says.
    for (const auto& kv : blocks) {
        const Block& b = kv.second;
        if (!b.file)
            hashOriginal(records[b.record].offset, b.size);
        else
            hashFile(b.file->delta ? RebuiltEntryPath(in.workFolder, kv.first) : in.artFolder + L"\\" + EntryName(kv.first), b.size);
        // The padding is 1 to 256 bytes, so the 256 zeros are enough for any block.
        hash(zeros, static_cast<std::uint32_t>(engine::BlockLength(b.size) - b.size));
    }
    // If the new layout ends before the original does, the original's remaining bytes count too:
    // with position 9000 and an original of 10000, the last 1000 are hashed and the size stays
    // 10000.
    if (position < original.Length()) hashOriginal(position, original.Length() - position);
    return {hashed, sha.Finish()};
}

}  // namespace mp
