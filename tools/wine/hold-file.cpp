// hold-file.exe: another program that holds a file open without sharing, as
// a running game holds its archives, for the tests of files held by another
// program.
//
//   hold-file.exe PATH MILLISECONDS SIGNAL
//
// Opens PATH for reading and writing with no sharing, creates the file
// SIGNAL once it holds it, keeps it MILLISECONDS (0: until it is ended),
// then closes it and exits 0. Exit 1 when PATH cannot be opened, 2 for a bad
// command line.
#include <windows.h>

#include <cwchar>

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) return 2;
    const HANDLE held = CreateFileW(argv[1], GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (held == INVALID_HANDLE_VALUE) return 1;
    const HANDLE signal = CreateFileW(argv[3], GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (signal != INVALID_HANDLE_VALUE) CloseHandle(signal);
    const unsigned long ms = std::wcstoul(argv[2], nullptr, 10);
    Sleep(ms == 0 ? INFINITE : static_cast<DWORD>(ms));
    CloseHandle(held);
    return 0;
}
