#pragma once
// The registry values the search reads, behind an interface: the system's
// registry on Windows (search/win32/registry.cpp), one without any key on
// POSIX, and values the tests make up.
#include <memory>
#include <vector>

#include "framework/cstring.h"

enum class RegistryRoot { currentUser, localMachine };
// The two views a 64-bit system keeps of the software keys: the 64-bit
// programs' and the 32-bit programs' ("WOW6432Node").
enum class RegistryView { view64, view32 };

class RegistrySource {
public:
    virtual ~RegistrySource() = default;
    // The string value `value` of `key` (a path below the root, e.g.
    // "Software\Valve\Steam"), seen in `view`. False when the key or the
    // value is missing or the value is not a string.
    virtual bool ReadString(RegistryRoot root, RegistryView view, const CString& key, const CString& value,
                            CString& text) const = 0;
    // The names of the keys directly below `key`; empty when it is missing.
    virtual std::vector<CString> SubKeys(RegistryRoot root, RegistryView view, const CString& key) const = 0;
};

// The system's registry (on POSIX: one without any key).
std::unique_ptr<RegistrySource> SystemRegistry();
