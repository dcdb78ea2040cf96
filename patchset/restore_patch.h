#pragma once
// The restore patch of a rebuilt archive: a VCDIFF patch (xdelta/
// vcdiff_writer.h) from the rebuilt archive back to the original, made from
// what the rebuild kept (archive/kept_ranges.h) without searching: every
// byte range of the original that the rebuilt archive holds becomes a COPY
// from it; everything else of the original (replaced bytes, an old
// directory, gaps, padding, a tail) is added data, read from the original
// while it is still there. The added data is LZMA-compressed where it looks
// compressible. Any standard decoder applies it: xdelta3 -d -s REBUILT
// PATCH ORIGINAL.
#include <cstdint>
#include <functional>

#include "archive/kept_ranges.h"
#include "framework/cfile.h"
#include "framework/cstring.h"
#include "patchset/decode_check.h"

// Target bytes per window: xdelta3's default. A window's copies may reach
// anywhere in the rebuilt archive; the decoder reads them without holding
// the archive in memory.
inline constexpr std::uint32_t kRestoreWindow = 8u << 20;

// Writes `patchPath` (created or truncated, flushed and closed when this
// returns) for the original at `originalPath` and the rebuilt archive of
// `rebuiltSize` bytes, and returns the patch's size and SHA-256, taken from
// what was written. A kept range outside either file, or shorter than a
// copy is worth, is carried as added data instead. `progress`, when given,
// is called with the bytes of the original done so far. Throws
// CFileException when a file cannot be read or written, std::bad_alloc
// when memory runs out.
FileDigest MakeRestorePatch(const CString& originalPath, std::uint64_t rebuiltSize, const PackFileOperation::KeptRanges& kept,
                            const CString& patchPath, const std::function<void(std::uint64_t)>& progress = {});

// What a delta patch keeps of its source: every COPY from the source, as
// the range of the source and where it lands in the output. Walks the
// patch's instructions without decoding any data. False when the patch
// cannot be read or walked (damaged, unsupported).
bool KeptByDeltaPatch(const CString& patchPath, PackFileOperation::KeptRanges& kept);

// Applies a restore patch: decodes `patchPath` against `archivePath` into
// `outputPath` (created, or truncated), which is flushed (unless not
// `durable`: a trial) and closed when the result is XDELTA_OK and deleted
// otherwise, and gives the output's size and SHA-256 in `outputDigest`,
// taken as it is written. The output never passes `limit` bytes (the size
// the restore data's manifest gives): a patch whose windows say more is
// XDELTA_CORRUPT before the output is created, and so is one that would
// write more (which the windows' framing cannot hide). `windowsDone` counts
// the windows decoded. The result is the decoder's (xdelta/xdelta.h: 0 when
// done); a refused write (a full disk) throws CFileException, and the output
// is deleted. `outputStamp`, when given, gets the output's stamp as its
// last write left it (framework/cfile.h).
int ApplyRestorePatch(const CString& archivePath, const CString& patchPath, const CString& outputPath, std::uint64_t limit,
                      std::atomic<std::uint32_t>* windowsDone, FileDigest& outputDigest, bool durable = true,
                      FileStamp* outputStamp = nullptr);

// Decodes the restore patch against the rebuilt archive without writing and
// compares the output with the original byte for byte: `matches` when it
// gives the original exactly. `originalDigest`, when given, gets the
// original's size and SHA-256 from the same reads. `windowsDone` counts the
// windows decoded.
DecodeCheck VerifyRestorePatch(const CString& rebuiltPath, const CString& patchPath, const CString& originalPath,
                               std::atomic<std::uint32_t>* windowsDone = nullptr, FileDigest* originalDigest = nullptr);
