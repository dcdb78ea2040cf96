#pragma once
// The size and SHA-256 of a rebuilt archive taken from its planned pieces
// (archive/rebuilt_layout.h) rather than from the file: the old archive's
// ranges, the workspace files, the fill and the directory, in order. Run
// beside the writing of the same pieces, it costs no read of the new file.
#include "archive/rebuilt_layout.h"
#include "patchset/manifest.h"

// `originalPath`: the old archive the layout's original ranges come from.
// With `originalDigest`, the old archive's own size and SHA-256 come from
// the same reads: it is read front to back once, the bytes between the
// layout's ranges included, and a range that lies before one taken earlier
// is read again for the new digest alone. The two digests are taken on two
// threads (one when a thread cannot be started). A layout in another order
// than the old archive's (more than a quarter of it read again so) has the
// old archive read apart instead, on the second thread. Throws
// CFileException when a piece cannot be read in full, std::bad_alloc when
// memory runs out.
FileDigest DigestOfLayout(const PackFileOperation::RebuiltLayout& layout, const CString& originalPath,
                          FileDigest* originalDigest = nullptr);
