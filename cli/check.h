#pragma once
// setup-cli --check GAME_FOLDER: tells, without writing anything, whether
// each archive an installation rewrites is the original this patch set
// expects, already patched, or neither. Exit status 0 when an installation
// would succeed (every archive original or patched), 1 otherwise.
#include <cstdio>

#include "framework/cstring.h"

int RunCheck(const CString& gameFolder, std::FILE* out);
