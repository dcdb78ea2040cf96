#pragma once
// The generated demo (tools/make-demo.py): a game folder, its patch set and
// the expected result. The test fixture generates it into the build tree
// and names the folder in DEMO_DIR.
#include <string>
#include <vector>

#include "framework/cstring.h"
#include "tests/support/scratch.h"

// The demo's folder, or an empty string when DEMO_DIR is not set.
CString DemoFolder();

// Copies a folder with everything in it.
void CopyTree(const CString& from, const CString& to);

// True when the two folders hold the same files with the same bytes; `diff`
// names the first difference. Items of the top level named in `ignore` are
// left out on both sides.
bool SameTree(const CString& a, const CString& b, std::string& diff, const std::vector<std::string>& ignore = {});
