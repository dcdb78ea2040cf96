/*
 * Answers registry queries from the Windows registry. Each call opens its key through a
 * RegistryKey, reads, and closes it again on every return, so no handle is kept between calls. A
 * key that does not open counts as missing: ReadString gives false and SubKeys an empty list.
 */
#include <windows.h>

#include <vector>

#include "search/registry.h"

namespace {

// The longest value the search takes (a path), in characters.
constexpr DWORD kLongestValue = 32768;
// At most this many sub-keys are listed (an uninstall list is a few hundred).
constexpr DWORD kMostSubKeys = 100000;

class RegistryKey {
public:
    RegistryKey(RegistryRoot root, RegistryView view, const CString& key) {
        const REGSAM access = KEY_READ | (view == RegistryView::view64 ? KEY_WOW64_64KEY : KEY_WOW64_32KEY);
        HKEY base = root == RegistryRoot::currentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
        if (::RegOpenKeyExW(base, key.GetString(), 0, access, &m_key) != ERROR_SUCCESS) m_key = nullptr;
    }
    ~RegistryKey() {
        if (m_key) ::RegCloseKey(m_key);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;
    HKEY Get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

class SystemRegistrySource : public RegistrySource {
public:
    bool ReadString(RegistryRoot root, RegistryView view, const CString& key, const CString& value,
                    CString& text) const override {
        RegistryKey k(root, view, key);
        if (!k.Get()) return false;
        DWORD type = 0, bytes = 0;
        // Asks only for the type and the size in bytes, so that the buffer can be made to fit.
        if (::RegQueryValueExW(k.Get(), value.GetString(), nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS) return false;
        if ((type != REG_SZ && type != REG_EXPAND_SZ) || bytes > kLongestValue * sizeof(wchar_t)) return false;
        // Room for a terminator the stored value may lack.
        std::vector<wchar_t> data(bytes / sizeof(wchar_t) + 1, L'\0');
        // The value may have grown since its size was asked; the call then fails with
        // ERROR_MORE_DATA and the read is given up.
        DWORD got = bytes;
        if (::RegQueryValueExW(k.Get(), value.GetString(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got) !=
                ERROR_SUCCESS ||
            got > bytes)
            return false;
        // In range for an odd size too: 7 bytes give a buffer of 4 characters, and index 3 is its
        // last.
        data[got / sizeof(wchar_t)] = L'\0';
        text = CString(data.data());
        return true;
    }

    std::vector<CString> SubKeys(RegistryRoot root, RegistryView view, const CString& key) const override {
        std::vector<CString> names;
        RegistryKey k(root, view, key);
        if (!k.Get()) return names;
        for (DWORD i = 0; i < kMostSubKeys; ++i) {
            wchar_t name[256];  // a key name has at most 255 characters
            // Set anew each round: the call takes the buffer's size in it and returns the name's
            // length without the terminator.
            DWORD length = 256;
            const LONG result = ::RegEnumKeyExW(k.Get(), i, name, &length, nullptr, nullptr, nullptr, nullptr);
            if (result == ERROR_NO_MORE_ITEMS) break;
            if (result != ERROR_SUCCESS) continue;
            names.emplace_back(name, length);
        }
        return names;
    }
};

}  // namespace

std::unique_ptr<RegistrySource> SystemRegistry() { return std::make_unique<SystemRegistrySource>(); }
