#pragma once
// Running another program with an argument vector and waiting for it. The
// arguments reach the program exactly as given: no shell, no expansion, no
// quoting that a path with spaces, quotes or Chinese characters could break.
#include <vector>

#include "framework/cstring.h"

struct ProcessOutcome {
    enum Status { exited, notFound, notStarted, killed } status = notStarted;
    int exitCode = -1;  // with `exited`
};

// Runs `program` (a path, or a bare name searched on PATH; on Windows never
// in the current folder) with `arguments` (without the program's own name)
// and waits for it to end. Standard input is empty; standard output and
// error are the caller's. Variables named in `dropEnvironment` are removed
// from the environment the program gets.
ProcessOutcome RunProgram(const CString& program, const std::vector<CString>& arguments,
                          const std::vector<CString>& dropEnvironment = {});

// The full path of a bare program name found on PATH (Windows: with ".exe"
// appended when it has no extension); empty when it is not there. A name
// with a separator is returned as it is when the file exists.
CString FindProgram(const CString& name);

// The folders of a search path (PATH), without empty entries: an empty entry
// would mean the current folder, which is never searched. Windows entries
// lose the quotes around them.
std::vector<CString> SearchPathFolders(const CString& path, wchar_t separator);

// This program's own arguments, without its name, as typed: UTF-16 from the
// command line on Windows (whatever the ANSI code page), UTF-8 elsewhere.
std::vector<CString> ProgramArguments(int argc, char** argv);

// Prepares standard output for the program's texts (UTF-8; on a Windows
// console its code page set to UTF-8 and the terminal escapes turned on).
// True when it is a terminal that takes "\r" and "\x1b[K" to redraw a line.
bool PrepareTerminalOutput();

// One argument quoted for a Windows command line so that the C runtime's
// parser (CommandLineToArgvW) gives it back unchanged. (Portable, so that
// it is tested everywhere.)
CString QuoteWindowsArgument(const CString& argument);
