#pragma once
// The file steps the run's rooms share. Each throws CFileException naming the
// file (or RunFailure, for a path the decoder cannot be given).
#include <cstdint>
#include <string>

#include "framework/cstring.h"

// Makes a file's data durable (the decoder only closes what it writes).
void FlushFile(const CString& path);
// A file the run will not read again and that its commit replaces: its cached
// data dropped ahead (CFile::ForgetCachedData). Never throws.
void ForgetCachedData(const CString& path) noexcept;
// The length of a file, opened for reading.
std::uint64_t FileLength(const CString& path);
// A path in the system code page for the decoder library; a path that does
// not convert exactly ends the run.
std::string AnsiPath(const CString& path);
// A file name of the patch set, given in ASCII ("patch\00audio.patch").
inline CString Fixed(const char* ascii) { return FromUtf8(ascii); }
