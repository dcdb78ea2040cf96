// Win32 back end of CDynamicLibrary.
#include <windows.h>

#include "framework/fs.h"
#include "framework/library.h"

bool CDynamicLibrary::Load(const CString& path) {
    Free();
    // Never the current folder or PATH: only the program's folder and System32.
    HMODULE h = ::LoadLibraryExW(path.GetString(), nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!h && ::GetLastError() == ERROR_INVALID_PARAMETER) {
        // Systems without the search flags: load by full path from the program's folder.
        h = ::LoadLibraryExW((GetProgramFolder() + L"\\" + path).GetString(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    }
    m_handle = h;
    return h != nullptr;
}

void* CDynamicLibrary::Symbol(const char* name) const {
    return m_handle ? reinterpret_cast<void*>(::GetProcAddress(static_cast<HMODULE>(m_handle), name)) : nullptr;
}

void CDynamicLibrary::Free() {
    if (m_handle) ::FreeLibrary(static_cast<HMODULE>(m_handle));
    m_handle = nullptr;
}
