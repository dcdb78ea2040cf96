#include "framework/folder_order.h"

#include <algorithm>
#include <string>
#include <utility>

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

void SortFolderItems(std::vector<FolderItem>& items) {
    // Keys computed once per item, not once per comparison.
    std::vector<std::pair<std::u16string, FolderItem>> keyed;
    keyed.reserve(items.size());
    for (FolderItem& item : items) keyed.emplace_back(OrderKey(item.name), std::move(item));
    std::sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return a.first < b.first;
        return a.second.name.str() < b.second.name.str();
    });
    for (std::size_t i = 0; i < items.size(); ++i) items[i] = std::move(keyed[i].second);
}
