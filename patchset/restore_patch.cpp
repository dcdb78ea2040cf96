#include "patchset/restore_patch.h"

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <vector>

#include "framework/cfile.h"
#include "framework/fs.h"
#include "patchset/cfile_patch.h"
#include "patchset/hash_thread.h"
#include "xdelta/decoder.h"
#include "xdelta/target_check.h"
#include "xdelta/vcdiff_writer.h"

namespace {

using PackFileOperation::KeptRange;
using PackFileOperation::KeptRanges;

// A copy costs an instruction and an address; a few bytes of added data in
// the compressed data section cost about as much.
constexpr std::uint64_t kShortestCopy = 16;
// The LZMA preset of the compressed sections: xdelta3's own (256 KiB
// dictionary, the fast match finder). Stronger presets saved little on
// added data and cost several times the time on the player's machine.
constexpr std::uint32_t kPreset = 0;
// Reads of the original: nearby pieces of added data come in one read.
constexpr std::uint32_t kReadBuffer = 1u << 20;
constexpr std::uint64_t kNearbyGap = 16u << 10;
// A piece of added data this large decides its window's compression: one
// that disagrees with the window's earlier large pieces starts a new window.
constexpr std::uint32_t kLargePiece = 64u << 10;

// One step of the original, front to back: a copy from the rebuilt archive,
// or bytes added from the original.
struct Step {
    bool copy;
    std::uint64_t original;  // where it starts in the original
    std::uint64_t rebuilt;   // copy: where the bytes are in the rebuilt archive
    std::uint64_t size;
};

// The fewest copies that cover what the rebuilt archive kept (the classic
// greedy cover: from each point, the range reaching furthest), the rest added.
std::vector<Step> PlanSteps(const KeptRanges& kept, std::uint64_t originalSize, std::uint64_t rebuiltSize) {
    std::vector<KeptRange> ranges;
    for (const KeptRange& r : kept.ByOriginalOffset())
        if (r.original < originalSize && r.rebuilt < rebuiltSize) {
            KeptRange clipped = r;
            clipped.size = std::min({r.size, originalSize - r.original, rebuiltSize - r.rebuilt});
            ranges.push_back(clipped);
        }
    std::vector<Step> steps;
    const auto add = [&steps](std::uint64_t at, std::uint64_t size) {
        if (size == 0) return;
        if (!steps.empty() && !steps.back().copy) {
            steps.back().size += size;
            return;
        }
        steps.push_back({false, at, 0, size});
    };
    std::size_t next = 0;
    const KeptRange* best = nullptr;
    std::uint64_t at = 0;
    while (at < originalSize) {
        for (; next < ranges.size() && ranges[next].original <= at; ++next)
            if (!best || ranges[next].OriginalEnd() > best->OriginalEnd()) best = &ranges[next];
        if (best && best->OriginalEnd() > at) {
            const std::uint64_t size = best->OriginalEnd() - at;
            if (size >= kShortestCopy)
                steps.push_back({true, at, best->rebuilt + (at - best->original), size});
            else
                add(at, size);
            at += size;
        } else {
            const std::uint64_t until = next < ranges.size() ? ranges[next].original : originalSize;
            add(at, until - at);
            at = until;
        }
    }
    return steps;
}

// The original's bytes for the added steps, read in order: a piece that is
// not in the buffer is read together with the added pieces close after it.
class AddedBytes {
public:
    AddedBytes(CFile& original, const std::vector<Step>& steps)
        : m_file(original), m_steps(steps), m_buffer(new std::uint8_t[kReadBuffer]) {}

    // `size` (at most kReadBuffer) bytes at `offset` of step `index`.
    const std::uint8_t* Get(std::size_t index, std::uint64_t offset, std::uint32_t size) {
        if (offset >= m_start && offset + size <= m_start + m_filled) return m_buffer.get() + (offset - m_start);
        std::uint64_t end = offset + size;
        for (std::size_t i = index + 1; i < m_steps.size(); ++i) {
            const Step& s = m_steps[i];
            if (s.copy) continue;
            if (s.original - end > kNearbyGap || s.original + s.size - offset > kReadBuffer) break;
            end = s.original + s.size;
        }
        const std::uint64_t want = std::min<std::uint64_t>(std::max<std::uint64_t>(end - offset, size), kReadBuffer);
        m_file.Seek(static_cast<std::int64_t>(offset), CFile::begin);
        m_start = offset;
        m_filled = m_file.Read(m_buffer.get(), static_cast<std::uint32_t>(want));
        if (m_filled < size) throw CFileException(CFileException::endOfFile, 0, m_file.GetFilePath());
        return m_buffer.get();
    }

private:
    CFile& m_file;
    const std::vector<Step>& m_steps;
    std::unique_ptr<std::uint8_t[]> m_buffer;
    std::uint64_t m_start = 0;
    std::uint32_t m_filled = 0;
};

// A file, hashed as it is written: on a thread of its own for a restored
// archive (`hashApart`), so that decoding and writing go on meanwhile. A
// write that would take it past `limit` bytes is refused as damage, and
// nothing of it written.
class FileOutput final : public xdelta::TargetOutput {
public:
    explicit FileOutput(CFile& file, bool hashApart = false, std::uint64_t limit = UINT64_MAX)
        : m_file(file), m_limit(limit), m_sha(hashApart) {}
    FileDigest Digest() { return {m_size, m_sha.Finish()}; }
    xdelta::Result Write(const std::uint8_t* data, std::size_t size) override {
        if (size > m_limit - m_size) return XDELTA_CORRUPT;
        m_sha.HashCopy(data, size);
        m_size += size;
        while (size > 0) {
            const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(size, 1u << 30));
            m_file.Write(data, n);
            data += n;
            size -= n;
        }
        return XDELTA_OK;
    }

private:
    CFile& m_file;
    const std::uint64_t m_limit;
    HashThread m_sha;
    std::uint64_t m_size = 0;
};

// Windows of the restore patch, filled front to back.
class Windows {
public:
    explicit Windows(xdelta::PatchWriter& writer) : m_writer(writer) {}

    std::uint32_t Room() const { return kRestoreWindow - m_window.TargetLength(); }

    void Copy(std::uint64_t position, std::uint32_t size) {
        // A segment's length is a 32-bit number.
        const std::uint64_t start = std::min(m_window.SegmentStart(), position);
        const std::uint64_t end = std::max(m_window.SegmentEnd(), position + size);
        if (!m_window.Empty() && end - start > UINT32_MAX) Flush();
        m_window.Copy(position, size);
        if (Room() == 0) Flush();
    }

    void Add(const std::uint8_t* data, std::uint32_t size) {
        if (size >= kLargePiece) {
            const Kind kind = xdelta::LooksCompressible(data, size) ? Kind::compressible : Kind::random;
            if (m_large != Kind::none && m_large != kind) Flush();
            m_large = kind;
        }
        m_window.Add(data, size);
        if (Room() == 0) Flush();
    }

    void Flush() {
        if (m_window.Empty()) return;
        const std::vector<std::uint8_t>& data = m_window.Data();
        const bool compress = xdelta::LooksCompressible(data.data(), data.size());
        Check(m_writer.WriteWindow(m_window, compress, nullptr));
        m_window.Clear();
        m_large = Kind::none;
    }

    static void Check(xdelta::Result r) {
        if (r == XDELTA_OUT_OF_MEMORY) throw std::bad_alloc();
        // The writer refuses only what this file never asks of it.
        if (r != XDELTA_OK) throw std::logic_error("restore patch: writer refused a window");
    }

private:
    enum class Kind { none, compressible, random };
    xdelta::PatchWriter& m_writer;
    xdelta::WindowBuilder m_window;
    Kind m_large = Kind::none;
};

}  // namespace

FileDigest MakeRestorePatch(const CString& originalPath, std::uint64_t rebuiltSize, const KeptRanges& kept,
                            const CString& patchPath, const std::function<void(std::uint64_t)>& progress) {
    CFile original, patch;
    CFileException why(CFileException::none, 0, originalPath);
    if (!original.Open(originalPath, CFile::modeRead | CFile::shareDenyWrite, &why)) throw why;
    why.m_strFileName = patchPath;
    if (!patch.Open(patchPath, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &why)) throw why;

    const std::vector<Step> steps = PlanSteps(kept, original.GetLength(), rebuiltSize);
    AddedBytes added(original, steps);
    FileOutput output(patch);
    xdelta::PatchWriter writer(output, kPreset);
    Windows windows(writer);
    Windows::Check(writer.WriteHeader());
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        for (std::uint64_t done = 0; done < step.size;) {
            std::uint64_t n = std::min<std::uint64_t>(step.size - done, windows.Room());
            if (!step.copy) n = std::min<std::uint64_t>(n, kReadBuffer);
            if (step.copy)
                windows.Copy(step.rebuilt + done, static_cast<std::uint32_t>(n));
            else
                windows.Add(added.Get(i, step.original + done, static_cast<std::uint32_t>(n)), static_cast<std::uint32_t>(n));
            done += n;
        }
        if (progress) progress(step.original + step.size);
    }
    windows.Flush();
    patch.Flush();
    patch.Close();
    return output.Digest();
}

bool KeptByDeltaPatch(const CString& patchPath, KeptRanges& kept) {
    class Collect final : public xdelta::PatchCopyVisitor {
    public:
        explicit Collect(KeptRanges& kept) : m_kept(kept) {}
        xdelta::Result Copy(std::uint64_t target, std::uint64_t source, std::uint32_t size) override {
            m_kept.Add(source, target, size);
            return XDELTA_OK;
        }

    private:
        KeptRanges& m_kept;
    } collect(kept);

    CFile file;
    if (!file.Open(patchPath, CFile::modeRead | CFile::shareDenyWrite)) return false;
    try {
        CFilePatchInput input(file);
        std::unique_ptr<xdelta::PatchDecoder> decoder(new xdelta::PatchDecoder(input, nullptr));
        return decoder->ReadHeader() == XDELTA_OK && decoder->WalkSourceCopies(collect) == XDELTA_OK;
    } catch (const CFileException&) {
        return false;
    }
}

int ApplyRestorePatch(const CString& archivePath, const CString& patchPath, const CString& outputPath, std::uint64_t limit,
                      std::atomic<std::uint32_t>* windowsDone, FileDigest& outputDigest, bool durable, FileStamp* outputStamp) {
    CFile patchFile, archive;
    constexpr unsigned kRead = CFile::modeRead | CFile::shareDenyWrite;
    if (!patchFile.Open(patchPath, kRead)) return XDELTA_PATCH_IO;
    if (!archive.Open(archivePath, kRead)) return XDELTA_SOURCE_IO;
    {
        // What the windows say they make, from the same handle (held
        // denying writes) before the decoder reads them.
        std::uint64_t stated = 0;
        bool checksums = false;
        try {
            CFilePatchInput headers(patchFile);
            const xdelta::Result r = xdelta::PatchOutputLength(headers, &stated, &checksums);
            if (r != XDELTA_OK) return r;
            patchFile.Seek(0, CFile::begin);
        } catch (const CFileException&) {
            return XDELTA_PATCH_IO;
        }
        if (stated > limit) return XDELTA_CORRUPT;
    }
    CFilePatchInput patch(patchFile);
    CFileSource source(archive);
    std::unique_ptr<xdelta::PatchDecoder> decoder(new (std::nothrow) xdelta::PatchDecoder(patch, &source));
    if (!decoder) return XDELTA_OUT_OF_MEMORY;
    xdelta::Result result = XDELTA_OK;
    try {
        result = decoder->ReadHeader();
        if (result != XDELTA_OK) return result;
        CFile out;
        CFileException why(CFileException::none, 0, outputPath);
        if (!out.Open(outputPath, CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &why)) throw why;
        out.FlushWhileWriting();  // a trial is flushed too once it is taken
        try {
            FileOutput output(out, true, limit);
            result = decoder->DecodeWindows(output, windowsDone);
            if (result == XDELTA_OK) {
                if (durable) out.Flush();
                if (outputStamp) *outputStamp = out.GetStamp();
                out.Close();
                outputDigest = output.Digest();
                return XDELTA_OK;
            }
        } catch (...) {
            out.Abort();
            DeleteFileQuietly(outputPath);
            throw;
        }
        out.Abort();
        DeleteFileQuietly(outputPath);
    } catch (const std::bad_alloc&) {
        return XDELTA_OUT_OF_MEMORY;
    }
    return result;
}

DecodeCheck VerifyRestorePatch(const CString& rebuiltPath, const CString& patchPath, const CString& originalPath,
                               std::atomic<std::uint32_t>* windowsDone, FileDigest* originalDigest) {
    return CheckDecode(rebuiltPath, patchPath, &originalPath, windowsDone, originalDigest);
}
