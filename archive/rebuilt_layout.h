#pragma once
// The rebuilt "art.rcf", planned before a byte of it is written: what each
// range of the new file holds, front to back. The engine writes the file
// from it; the run hashes the same pieces meanwhile, and takes from it what
// the rebuild kept of the original (the ranges it copies straight across).
#include <cstdint>
#include <vector>

#include "archive/kept_ranges.h"
#include "framework/cstring.h"

namespace PackFileOperation {

struct LayoutPiece {
    enum class From {
        original,   // the old archive's bytes at `offset`
        file,       // the workspace file `file`, whole
        zeros,      // a block's fill
        directory,  // the new directory (RebuiltLayout::directory)
    };
    From from;
    std::uint64_t offset;  // with From::original
    std::uint64_t length;
    CString file;          // with From::file
};

struct RebuiltLayout {
    std::vector<LayoutPiece> pieces;  // back to back from offset 0
    std::vector<std::uint8_t> directory;

    void Clear() {
        pieces.clear();
        directory.clear();
    }
    void Add(LayoutPiece::From from, std::uint64_t offset, std::uint64_t length, const CString& file = CString()) {
        if (length != 0) pieces.push_back({from, offset, length, file});
    }
    // The ranges taken straight from the original, where they stand now.
    KeptRanges Kept() const {
        KeptRanges kept;
        std::uint64_t at = 0;
        for (const LayoutPiece& p : pieces) {
            if (p.from == LayoutPiece::From::original) kept.Add(p.offset, at, p.length);
            at += p.length;
        }
        return kept;
    }
};

}  // namespace PackFileOperation
