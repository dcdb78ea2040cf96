// Windows back end of RunProgram: CreateProcessW with the program's full
// path and a command line quoted for the C runtime's parser.
#include <windows.h>
#include <io.h>
#include <shellapi.h>

#include <cstdio>

#include <string>

#include "framework/fs.h"
#include "framework/process.h"

namespace {

// Starts another program and waits for it to end. RunProgram has FindProgram turn the name into a
// path, quotes that path and the arguments into one command line, builds an environment without
// the variables to drop, and gives the child an empty standard input and this process's own output
// and error handles. The wait has no time limit. The remaining functions serve this process
// itself: they read its arguments as wide text and set up its console.
bool IsFile(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::wstring EnvironmentVariable(const wchar_t* name) {
    const DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size == 0) return std::wstring();
    std::wstring value(size, L'\0');
    const DWORD got = ::GetEnvironmentVariableW(name, value.data(), size);
    // `size` counts the terminator and `got` does not: `C:\bin` gives 7 and then 6. If the value
    // grew between the calls the result is empty.
    value.resize(got < size ? got : 0);
    return value;
}

// The current environment without the named variables, as a block for
// CreateProcessW.
std::wstring EnvironmentBlock(const std::vector<CString>& drop) {
    std::wstring block;
    wchar_t* env = ::GetEnvironmentStringsW();
    if (!env) return block;
    for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
        const std::wstring entry = p;
        bool keep = true;
        for (const CString& d : drop) {
            // The `=` makes the whole name count: dropping `PATH` leaves `PATHEXT=...` in. Case is
            // ignored, as Windows does for variable names.
            const std::wstring prefix = d.str() + L"=";
            keep = keep && _wcsnicmp(entry.c_str(), prefix.c_str(), prefix.size()) != 0;
        }
        if (keep) block += entry + L'\0';
    }
    ::FreeEnvironmentStringsW(env);
    // An extra null ends the block: `A=1` and `B=2` become `A=1\0B=2\0\0`.
    block += L'\0';
    return block;
}

}  // namespace

CString FindProgram(const CString& name) {
    std::wstring n = name.str();
    if (n.empty()) return CString();
    // A name with a separator or a colon is a path: it is checked as it stands, without PATH and
    // without an added extension.
    if (n.find_first_of(L"\\/:") != std::wstring::npos) return IsFile(n) ? name : CString();
    const std::size_t dot = n.find_last_of(L'.');
    // `tool` becomes `tool.exe`, while `tool.cmd` keeps its own extension.
    if (dot == std::wstring::npos) n += L".exe";
    for (const CString& dir : SearchPathFolders(EnvironmentVariable(L"PATH"), L';')) {
        const std::wstring candidate = dir.str() + (dir.str().back() == L'\\' ? L"" : L"\\") + n;
        if (IsFile(candidate)) return CString(candidate);
    }
    return CString();
}

ProcessOutcome RunProgram(const CString& program, const std::vector<CString>& arguments,
                          const std::vector<CString>& dropEnvironment) {
    ProcessOutcome outcome;
    const CString resolved = FindProgram(program);
    if (resolved.IsEmpty()) {
        outcome.status = ProcessOutcome::notFound;
        return outcome;
    }
    // The program comes first because the child expects its own name as argument 0.
    std::wstring commandLine = QuoteWindowsArgument(resolved).str();
    for (const CString& a : arguments) commandLine += L" " + QuoteWindowsArgument(a).str();
    std::wstring environment = EnvironmentBlock(dropEnvironment);

    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    // Reading from NUL ends at once, so the child cannot hang waiting for input. The handle must
    // be inheritable to reach it.
    HANDLE nul = ::CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0, nullptr);
    startup.hStdInput = nul;
    startup.hStdOutput = ::GetStdHandle(STD_OUTPUT_HANDLE);
    startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION info = {};
    // CreateProcessW may write into the command line, so it gets the string's own buffer. Handles
    // are inherited for the sake of the standard ones, and the flag says that the block is wide
    // text.
    const BOOL started = ::CreateProcessW(resolved.GetString(), commandLine.data(), nullptr, nullptr, TRUE,
                                          CREATE_UNICODE_ENVIRONMENT, environment.data(), nullptr, &startup, &info);
    if (nul != INVALID_HANDLE_VALUE) ::CloseHandle(nul);
    if (!started) {
        const DWORD error = ::GetLastError();
        outcome.status = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? ProcessOutcome::notFound
                                                                                         : ProcessOutcome::notStarted;
        return outcome;
    }
    ::CloseHandle(info.hThread);
    ::WaitForSingleObject(info.hProcess, INFINITE);
    DWORD code = 0;
    if (::GetExitCodeProcess(info.hProcess, &code)) {
        outcome.status = ProcessOutcome::exited;
        // Codes above 0x7FFFFFFF turn negative: 0xC0000005 becomes -1073741819.
        outcome.exitCode = static_cast<int>(code);
    }
    ::CloseHandle(info.hProcess);
    return outcome;
}

std::vector<CString> ProgramArguments(int, char**) {
    std::vector<CString> args;
    int count = 0;
    if (wchar_t** wide = ::CommandLineToArgvW(::GetCommandLineW(), &count)) {
        // Taken from the wide command line, because main's narrow arguments can lose characters;
        // argument 0, the program, is skipped.
        for (int i = 1; i < count; ++i) args.emplace_back(wide[i]);
        ::LocalFree(wide);
    }
    return args;
}

bool PrepareTerminalOutput() {
    // Output sent to a file or a pipe returns false before any console setting is touched.
    if (!::_isatty(::_fileno(stdout))) return false;
    ::SetConsoleOutputCP(CP_UTF8);
    const HANDLE console = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    // The new flag is added to the current mode, so the console's other settings stay.
    return ::GetConsoleMode(console, &mode) && ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}
