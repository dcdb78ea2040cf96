/*
 * Runs a delta patch through the decoder for a verdict instead of a file: the output goes to a
 * target that compares it with an expected file or drops it. A check opens its files, reads the
 * patch header, decodes windows, and turns decoder results and exceptions into one DecodeCheck
 * value. The two-thread check first walks the patch to find a split, then runs the same part
 * routine twice, with separate file handles, decoder and target, so that the threads need no lock
 * between them.
 */
#include "patchset/decode_check.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "framework/cfile.h"
#include "patchset/cfile_patch.h"
#include "xdelta/decoder.h"
#include "xdelta/target_check.h"

namespace {

using xdelta::Result;

// Compares what the decoder writes with a file, front to back, and hashes
// the file's bytes when asked. A difference ends the decoding (as a target
// error) and is remembered.
class CompareTarget final : public xdelta::TargetOutput {
public:
    CompareTarget(CFile* expected, Sha256* hash) : m_expected(expected), m_hash(hash) {}
    Result Write(const std::uint8_t* data, std::size_t size) override {
        if (!m_expected) return XDELTA_OK;
        while (size > 0) {
            const auto want = static_cast<std::uint32_t>(std::min<std::size_t>(size, m_buffer.size()));
            // A short read is a difference too: the expected file ended before the output did. The
            // target error merely stops the decoder; m_differs keeps the real verdict.
            if (m_expected->Read(m_buffer.data(), want) != want || std::memcmp(m_buffer.data(), data, want) != 0) {
                m_differs = true;
                return XDELTA_TARGET_IO;
            }
            // Hashed after the comparison, so the digest covers bytes known to equal the output.
            if (m_hash) m_hash->Update(m_buffer.data(), want);
            data += want;
            size -= want;
        }
        return XDELTA_OK;
    }
    bool Differs() const { return m_differs; }

private:
    CFile* m_expected;
    Sha256* m_hash;
    std::vector<std::uint8_t> m_buffer = std::vector<std::uint8_t>(1u << 20);
    bool m_differs = false;
};

// A mismatch found by CompareTarget also arrives as XDELTA_TARGET_IO, so the caller must ask
// Differs() first, or it would be reported as unreadable.
DecodeCheck FromResult(Result r) {
    switch (r) {
    case XDELTA_OK: return DecodeCheck::matches;
    case XDELTA_WRONG_SOURCE: return DecodeCheck::wrongSource;
    case XDELTA_OUT_OF_MEMORY: return DecodeCheck::outOfMemory;
    case XDELTA_SOURCE_IO:
    case XDELTA_PATCH_IO:
    case XDELTA_TARGET_IO: return DecodeCheck::unreadable;
    default: return DecodeCheck::damagedPatch;
    }
}

constexpr unsigned kRead = CFile::modeRead | CFile::shareDenyWrite;

// The windows from `first` on, `count` of them at most, decoded and, with
// `expectedPath`, compared with their place in that file; the windows
// before `first` are read but not run. A part that reaches the patch's end
// also checks that the expected file ends there.
DecodeCheck CheckDecodePart(const CString& sourcePath, const CString& patchPath, const CString* expectedPath,
                            std::atomic<std::uint32_t>* windowsDone, FileDigest* expectedDigest,
                            std::uint32_t first = 0, std::uint32_t count = UINT32_MAX, unsigned sourceMode = kRead) {
    CFile patchFile, sourceFile, expectedFile;
    if (!patchFile.Open(patchPath, kRead) || !sourceFile.Open(sourcePath, sourceMode)) return DecodeCheck::unreadable;
    if (expectedPath && !expectedFile.Open(*expectedPath, kRead)) return DecodeCheck::unreadable;
    try {
        CFilePatchInput patch(patchFile);
        CFileSource source(sourceFile);
        Sha256 hash;
        CompareTarget target(expectedPath ? &expectedFile : nullptr, expectedPath && expectedDigest ? &hash : nullptr);
        std::unique_ptr<xdelta::PatchDecoder> decoder(new (std::nothrow) xdelta::PatchDecoder(patch, &source));
        if (!decoder) return DecodeCheck::outOfMemory;
        Result r = decoder->ReadHeader();
        std::uint64_t skipped = 0;
        if (r == XDELTA_OK && first > 0) r = decoder->SkipWindows(first, &skipped);
        // The skipped windows' output belongs in front of this part, so the comparison starts that
        // many bytes in. With 3 MiB skipped and an expected file of 2 MiB, the output is already
        // too long and nothing needs decoding.
        if (r == XDELTA_OK && expectedPath && skipped > 0) {
            if (skipped > expectedFile.GetLength()) return DecodeCheck::differs;
            expectedFile.Seek(static_cast<std::int64_t>(skipped), CFile::begin);
        }
        if (r == XDELTA_OK) r = decoder->DecodeWindows(target, windowsDone, count);
        if (target.Differs()) return DecodeCheck::differs;
        if (r != XDELTA_OK) return FromResult(r);
        // A part with a limited count may stop before the output ends, so it neither checks the
        // file's length nor gives a digest.
        if (count != UINT32_MAX) return DecodeCheck::matches;
        // Comparing moves the file position along, so a position short of the length means that
        // the expected file goes on after the output ends.
        if (expectedPath && expectedFile.Seek(0, CFile::current) != expectedFile.GetLength()) return DecodeCheck::differs;
        if (expectedPath && expectedDigest) *expectedDigest = {expectedFile.GetLength(), hash.Finish()};
        return DecodeCheck::matches;
    } catch (const CFileException&) {
        return DecodeCheck::unreadable;
    } catch (const std::bad_alloc&) {
        return DecodeCheck::outOfMemory;
    }
}

}  // namespace

DecodeCheck CheckDecode(const CString& sourcePath, const CString& patchPath, const CString* expectedPath,
                        std::atomic<std::uint32_t>* windowsDone, FileDigest* expectedDigest) {
    return CheckDecodePart(sourcePath, patchPath, expectedPath, windowsDone, expectedDigest);
}

DecodeCheck CheckDecodeOnTwoThreads(const CString& sourcePath, const CString& patchPath, const CString& expectedPath,
                                    SourceAccess access) {
    // Windows refuses an open that denies writes while another handle has write access, so the
    // mode for a source still held by its writer leaves shareDenyWrite out.
    const unsigned sourceMode = access == SourceAccess::stillWritten ? CFile::modeRead : kRead;
    // Only memory can run out outside a part's own handling (a path's copy).
    const auto part = [&](std::uint32_t first, std::uint32_t count) noexcept {
        try {
            return CheckDecodePart(sourcePath, patchPath, &expectedPath, nullptr, nullptr, first, count, sourceMode);
        } catch (const std::bad_alloc&) {
            return DecodeCheck::outOfMemory;
        }
    };
    // The first window of the second half: where half of the output is written.
    std::uint32_t windows = 0, split = 0;
    {
        CFile file;
        if (!file.Open(patchPath, kRead)) return DecodeCheck::unreadable;
        try {
            CFilePatchInput patch(file);
            std::vector<std::uint32_t> lengths;
            const Result r = xdelta::ForEachWindow(patch, [&lengths](const xdelta::DeltaHeader& h) {
                lengths.push_back(h.targetLength);
                return XDELTA_OK;
            });
            if (r != XDELTA_OK) return part(0, UINT32_MAX);  // it tells what is wrong
            // Windows go to the front until it holds at least half of the output. Lengths 8, 8, 8,
            // 8 give a total of 32 and a split of 2; lengths 10, 1, 1 give a total of 12 and a
            // split of 1, as the first window alone passes 6.
            std::uint64_t total = 0, half = 0;
            for (std::uint32_t length : lengths) total += length;
            windows = static_cast<std::uint32_t>(lengths.size());
            while (split < windows && half < total / 2) half += lengths[split++];
        } catch (const CFileException&) {
            return DecodeCheck::unreadable;
        } catch (const std::bad_alloc&) {
            return DecodeCheck::outOfMemory;
        }
    }
    // One side would have nothing to do. Lengths 1, 1, 10 reach half only with the last window, so
    // split is 3 of 3; a patch with a single window or no output also ends here.
    if (split == 0 || split >= windows) return part(0, UINT32_MAX);
    DecodeCheck front = DecodeCheck::unreadable;
    std::thread helper;
    try {
        helper = std::thread([&] { front = part(0, split); });
    } catch (const std::system_error&) {
        return part(0, UINT32_MAX);
    }
    // Runs to the patch's end, so this part checks the expected file's length. It cannot throw, so
    // join() is reached; destroying a thread that is still joinable would end the program. The
    // helper's verdict in front may be read only after the join.
    const DecodeCheck back = part(split, UINT32_MAX);
    helper.join();
    return front != DecodeCheck::matches ? front : back;
}

// The target has no expected file and accepts whatever it is given, so the verdict comes from the
// decoder and the patch reads alone.
DecodeCheck CheckDecodeFromMemory(const std::uint8_t* source, std::size_t size, const CString& patchPath) {
    CFile patchFile;
    if (!patchFile.Open(patchPath, kRead)) return DecodeCheck::unreadable;
    try {
        CFilePatchInput patch(patchFile);
        xdelta::MemorySource memory(source, size);
        CompareTarget discard(nullptr, nullptr);
        std::unique_ptr<xdelta::PatchDecoder> decoder(new (std::nothrow) xdelta::PatchDecoder(patch, &memory));
        if (!decoder) return DecodeCheck::outOfMemory;
        Result r = decoder->ReadHeader();
        if (r == XDELTA_OK) r = decoder->DecodeWindows(discard, nullptr);
        return FromResult(r);
    } catch (const CFileException&) {
        return DecodeCheck::unreadable;
    } catch (const std::bad_alloc&) {
        return DecodeCheck::outOfMemory;
    }
}

std::uint32_t CountPatchWindows(const CString& patchPath) {
    CFile file;
    if (!file.Open(patchPath, kRead)) return 0;
    try {
        CFilePatchInput patch(file);
        std::uint32_t count = 0;
        // A count reached before a failure is dropped, so callers get 0 and not a partial number.
        return xdelta::CountWindows(patch, &count) == XDELTA_OK ? count : 0;
    } catch (const CFileException&) {
        return 0;
    }
}

bool PatchOutputSize(const CString& patchPath, std::uint64_t& size) {
    CFile file;
    if (!file.Open(patchPath, kRead)) return false;
    try {
        CFilePatchInput patch(file);
        bool checksums = false;
        return xdelta::PatchOutputLength(patch, &size, &checksums) == XDELTA_OK;
    } catch (const CFileException&) {
        return false;
    }
}
