/*
 * Makes the competing encodings of one delta patch and puts them in order for the caller to try.
 * MakeCandidates runs the encoder once for one option set and then, unless `fast`, re-encodes the
 * result, adding each usable file to the caller's list. SortCandidates is meant to run once the
 * list is complete, and RemoveCandidates clears up after the choice.
 */
#include "make-patch/candidates.h"

#include <algorithm>
#include <new>

#include "archive/file_copy.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "make-patch/failure.h"
#include "make-patch/files.h"
#include "xdelta/io.h"
#include "xdelta/patch_recoder.h"

namespace mp {

namespace {

// The re-encoded form of the patch at `from`, written to `to`; false when
// the patch could not be re-encoded (nothing is then left at `to`).
bool Recode(const CString& from, const CString& to) {
    std::vector<std::uint8_t> patch, recoded;
    std::uint32_t length = 0;
    if (!PackFileOperation::ReadWholeFile(from, CFile::modeRead | CFile::shareDenyWrite, patch, length))
        throw CFileException(CFileException::genericException, 0, from);
    xdelta::MemoryPatch input(patch.data(), length);
    const xdelta::Result result = xdelta::RecodePatch(input, recoded);
    // Running out of memory stops the work, whereas any other failure just drops this candidate.
    if (result == XDELTA_OUT_OF_MEMORY) throw std::bad_alloc();
    if (result != XDELTA_OK) return false;
    WriteBytes(to, recoded);
    return true;
}

}  // namespace

void MakeCandidates(const Encoder& encoder, const EncoderOptions& options, std::size_t index, bool fast,
                    const CString& source, const CString& target, const CString& base, const CString& what,
                    std::vector<Candidate>& out, std::vector<CString>& warnings) {
    // With base "content.patch" and index 2 the files are "content.patch.2" and
    // "content.patch.2.r".
    const CString encoded = base + CString::Formatted(L".%u", static_cast<unsigned>(index));
    try {
        encoder.Encode(source, target, encoded, what, options);
    } catch (const Failure& failure) {
        if (options.defaults) throw;
        warnings.push_back(CString::Formatted(text::kCandidateNotMade, options.label, failure.message));
        return;
    }
    if (options.defaults) out.push_back({encoded, FileSize(encoded), options.label, true});
    if (fast) return;
    const CString recoded = encoded + L".r";
    if (Recode(encoded, recoded)) out.push_back({recoded, FileSize(recoded), options.label + L" LZMA", false});
    // For the other option sets the encoder's output was just the input of Recode, so it goes
    // whether or not that succeeded; the defaults' output is in the list and must stay.
    if (!options.defaults) DeleteFileQuietly(encoded);
}

void SortCandidates(std::vector<Candidate>& candidates) {
    // Sizes 900, 900 (defaults) and 800 come out as 800, 900 (defaults), 900. The stable sort
    // keeps the order made for the remaining ties.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Candidate& a, const Candidate& b) {
        return a.size != b.size ? a.size < b.size : a.defaults && !b.defaults;
    });
}

void RemoveCandidates(const std::vector<Candidate>& candidates, const CString& kept) {
    for (const Candidate& c : candidates)
        if (c.path != kept) DeleteFileQuietly(c.path);
}

}  // namespace mp
