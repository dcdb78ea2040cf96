#pragma once
// setup-cli --find: the installed copies of the game the search finds
// (search/game_search.h), best first, one full path a line (UTF-8). Exit
// status 0 when at least one was found, 1 when none (no line). Writes
// nothing anywhere else.
#include <cstdio>

#include "search/game_search.h"

// With the places and the sizes given (tests), or the system's and those
// of the manifest in the current folder's patch set.
int RunFind(const SearchPlaces& places, const ArchiveSizes& sizes, std::FILE* out);
int RunFind(std::FILE* out);
