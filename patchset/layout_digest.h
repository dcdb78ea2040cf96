#pragma once
// The size and SHA-256 of a rebuilt archive taken from its planned pieces
// (archive/rebuilt_layout.h) rather than from the file: the old archive's
// ranges, the workspace files, the fill and the directory, in order. Run
// beside the writing of the same pieces, it costs no read of the new file.
#include "archive/rebuilt_layout.h"
#include "patchset/manifest.h"

// `originalPath`: the old archive the layout's original ranges come from.
// Throws CFileException when a piece cannot be read in full.
FileDigest DigestOfLayout(const PackFileOperation::RebuiltLayout& layout, const CString& originalPath);
