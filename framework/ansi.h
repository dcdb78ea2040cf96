#pragma once
// WideToAnsi: the narrow form of a path for the decoder library: the system
// code page on Windows (GBK on a Chinese system; UTF-8 where the system
// option for worldwide language support is on), UTF-8 elsewhere, where the
// backslashes of our paths also become slashes.
#include <string>

#include "framework/cstring.h"

// Returns false, leaving `ansi` empty, when the path cannot be handed over
// exactly: it needs more than 259 bytes, or holds a character that the code
// page cannot represent.
bool WideToAnsi(const CString& wide, std::string& ansi);
