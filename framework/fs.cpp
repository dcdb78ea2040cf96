/*
 * Finds a path's parent from its text alone, without asking the file system.
 */
#include "framework/fs.h"

#include <algorithm>

CString ParentFolder(const CString& path) {
    const int slash = std::max(path.ReverseFind(L'\\'), path.ReverseFind(L'/'));
    if (slash < 0) return CString(L".");
    if (slash == 0) return path.Left(1);  // the root
    // A trailing separator counts as the last: "a/b/" gives "a/b".
    return path.Left(slash);
}
