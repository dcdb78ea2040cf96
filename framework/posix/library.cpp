// POSIX back end of CDynamicLibrary.
#include <dlfcn.h>

#include "framework/fs.h"
#include "framework/library.h"

bool CDynamicLibrary::Load(const CString& path) {
    Free();
    // RTLD_NOW resolves every undefined symbol here, so a library that lacks a needed function
    // fails in Load and not at its first call.
    m_handle = ::dlopen(SystemPath(path).c_str(), RTLD_NOW | RTLD_LOCAL);
    return m_handle != nullptr;
}

void* CDynamicLibrary::Symbol(const char* name) const { return m_handle ? ::dlsym(m_handle, name) : nullptr; }

void CDynamicLibrary::Free() {
    if (m_handle) ::dlclose(m_handle);
    m_handle = nullptr;
}
