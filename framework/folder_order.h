#pragma once
// The one order of folder listings on every file system: UTF-16 code
// units compared ordinally with ASCII letters upper-cased. For names that
// differ in ASCII letters, digits and punctuation it is the order NTFS
// lists in; archives rebuilt from the same inputs are therefore
// byte-identical on Windows, under Wine and on POSIX.
#include <vector>

#include "framework/cstring.h"
#include "framework/fs.h"

// True when `a` sorts before `b`. Names that differ only in case still have
// a fixed order (the exact code units decide).
bool FolderOrderLess(const CString& a, const CString& b);

// Sorts a listing by FolderOrderLess (the back ends' ListFolder calls it).
void SortFolderItems(std::vector<FolderItem>& items);
