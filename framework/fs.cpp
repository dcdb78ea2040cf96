#include "framework/fs.h"

#include <algorithm>

namespace {

// UTF-16 code units, ASCII letters upper-cased: the same key on every platform.
std::u16string OrderKey(const CString& name) {
    std::u16string key;
    for (wchar_t w : name.str()) {
        char32_t c = static_cast<char32_t>(w);
        if (c >= U'a' && c <= U'z') c -= 32;
        if (c >= 0x10000) {
            c -= 0x10000;
            key += static_cast<char16_t>(0xD800 + (c >> 10));
            key += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
        } else {
            key += static_cast<char16_t>(c);
        }
    }
    return key;
}

}  // namespace

bool FolderOrderLess(const CString& a, const CString& b) {
    std::u16string ka = OrderKey(a), kb = OrderKey(b);
    if (ka != kb) return ka < kb;
    return a.str() < b.str();  // names that differ only in case: a fixed order all the same
}

void SortFolderItems(std::vector<FolderItem>& items);
void SortFolderItems(std::vector<FolderItem>& items) {
    std::sort(items.begin(), items.end(),
              [](const FolderItem& a, const FolderItem& b) { return FolderOrderLess(a.name, b.name); });
}
