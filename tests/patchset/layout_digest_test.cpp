// The rebuilt archive's digest from its planned pieces, and the old
// archive's own digest taken from the same reads: both must be what hashing
// the two files gives, whatever order the pieces take the old bytes in.
#include <gtest/gtest.h>

#include "archive/rebuilt_layout.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "patchset/layout_digest.h"
#include "tests/support/scratch.h"

namespace {

using PackFileOperation::LayoutPiece;
using PackFileOperation::RebuiltLayout;

// Compares DigestOfLayout with a plain reference: Assemble puts the layout's bytes together in
// memory and DigestOfBytes hashes them in one go. The original and an entry file are written to a
// scratch folder first, because DigestOfLayout reads them by path. Each layout is digested twice,
// with and without asking for the original's digest, and the new digest must be the same both
// times. A last test covers a piece that runs past the original's end.
FileDigest DigestOfBytes(const Bytes& bytes) {
    Sha256 sha;
    sha.Update(bytes.data(), bytes.size());
    return {bytes.size(), sha.Finish()};
}

// The bytes the layout stands for, put together in memory.
Bytes Assemble(const RebuiltLayout& layout, const Bytes& original) {
    Bytes out;
    for (const LayoutPiece& p : layout.pieces) {
        switch (p.from) {
        case LayoutPiece::From::original:
            // The range must lie inside the original, as nothing here checks it; iterators past
            // the end would be undefined behaviour.
            out.insert(out.end(), original.begin() + static_cast<std::ptrdiff_t>(p.offset),
                       original.begin() + static_cast<std::ptrdiff_t>(p.offset + p.length));
            break;
        case LayoutPiece::From::file: {
            // The whole file is taken and the piece's offset and length are ignored, so a case
            // must state the real size: 300000 for "entry".
            const Bytes file = ReadFileBytes(p.file);
            out.insert(out.end(), file.begin(), file.end());
            break;
        }
        case LayoutPiece::From::zeros: out.insert(out.end(), static_cast<std::size_t>(p.length), 0); break;
        // The directory also goes in whole, which is why the cases give it 32 bytes, the size set
        // for layout.directory below.
        case LayoutPiece::From::directory: out.insert(out.end(), layout.directory.begin(), layout.directory.end()); break;
        }
    }
    return out;
}

}  // namespace

TEST(LayoutDigestTest, BothDigestsFromOneReadInAnyOrder) {
    ScratchFolder scratch;
    // Larger than the read buffers (1 MiB), so that pieces cross them.
    const Bytes original = Pattern((5u << 20) + 12345, 7);
    WriteFileBytes(L"original", original);
    WriteFileBytes(L"entry", Pattern(300000, 8));
    struct Case {
        const char* what;
        std::vector<LayoutPiece> pieces;
    };
    using F = LayoutPiece::From;
    const std::uint64_t mib = 1u << 20;
    // The original is 5 MiB + 12345 bytes, or 5255225. In the first case its last piece ends at 4
    // MiB + 82, so 1060839 bytes at the end, and the gaps before, belong to no piece but must
    // still enter the original's digest. The later cases step back to bytes already passed, which
    // a single forward read cannot serve.
    const std::vector<Case> cases = {
        {"in the original's order, with gaps and a tail left out",
         {{F::original, 0, 60, {}}, {F::directory, 0, 32, {}}, {F::original, 200, 2 * mib, {}}, {F::zeros, 0, 900, {}},
          {F::file, 0, 300000, L"entry"}, {F::original, 3 * mib + 5, mib + 77, {}}}},
        {"a few bytes taken again from before (read again on the way)",
         {{F::original, 0, 2 * mib, {}}, {F::original, 2 * mib, 2 * mib, {}}, {F::original, 100, 50, {}},
          {F::original, 4 * mib + 10, 1000, {}}}},
        {"backwards, mostly: the old archive read apart",
         {{F::original, 4 * mib, mib, {}}, {F::original, 0, 3 * mib, {}}, {F::zeros, 0, 10, {}}, {F::original, 100, 50, {}}}},
        {"one range taken twice, up to the original's end",
         {{F::original, mib, mib, {}}, {F::original, mib, original.size() - mib, {}}}},
        {"nothing from the original", {{F::file, 0, 300000, L"entry"}, {F::directory, 0, 32, {}}}},
    };
    for (const Case& c : cases) {
        RebuiltLayout layout;
        layout.directory = Pattern(32, 9);
        for (const LayoutPiece& p : c.pieces) layout.Add(p.from, p.offset, p.length, p.file);
        const FileDigest expected = DigestOfBytes(Assemble(layout, original));
        FileDigest originalDigest;
        EXPECT_EQ(DigestOfLayout(layout, L"original", &originalDigest), expected) << c.what;
        // Holds for each case, even the one that uses no original bytes: the file must then be
        // read for this digest alone.
        EXPECT_EQ(originalDigest, DigestOfBytes(original)) << c.what;
        EXPECT_EQ(DigestOfLayout(layout, L"original"), expected) << c.what << " (the new digest alone)";
    }
}

TEST(LayoutDigestTest, APieceBeyondTheOriginalThrows) {
    ScratchFolder scratch;
    WriteFileBytes(L"original", Pattern(1000, 1));
    RebuiltLayout layout;
    layout.Add(LayoutPiece::From::original, 0, 500);
    // Ends at 900 + 200 = 1100 in a file of 1000 bytes. The piece before it is valid, so the error
    // comes after good data.
    layout.Add(LayoutPiece::From::original, 900, 200);
    FileDigest originalDigest;
    EXPECT_THROW(DigestOfLayout(layout, L"original", &originalDigest), CFileException);
    // Without the original's digest the error must be raised just the same, rather than a digest
    // of too few bytes returned.
    EXPECT_THROW(DigestOfLayout(layout, L"original"), CFileException);
}
