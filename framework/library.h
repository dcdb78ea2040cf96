#pragma once
// A dynamic library loaded at run time.
#include "framework/cstring.h"

class CDynamicLibrary {
public:
    CDynamicLibrary() = default;
    ~CDynamicLibrary() { Free(); }
    CDynamicLibrary(const CDynamicLibrary&) = delete;
    CDynamicLibrary& operator=(const CDynamicLibrary&) = delete;

    // Windows: a bare name is searched only in the program's folder and the
    // system folder (never the current folder or PATH). POSIX: dlopen(path).
    bool Load(const CString& path);
    void* Symbol(const char* name) const;
    void Free();
    bool IsLoaded() const { return m_handle != nullptr; }

private:
    void* m_handle = nullptr;
};
