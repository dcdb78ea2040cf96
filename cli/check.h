#pragma once
// setup-cli --check GAME_FOLDER: tells, without writing anything, whether
// each archive an installation rewrites is the original this patch set
// expects, already patched, an earlier release (updated by an installation)
// or neither, and what the game's restore data allows. Exit status 0 when
// an installation would succeed (no archive neither), 1 otherwise.
#include <cstdio>

#include "framework/cstring.h"

class RunLog;

// `log`, when given, gets the states found and the verdict.
int RunCheck(const CString& gameFolder, std::FILE* out, RunLog* log = nullptr);
