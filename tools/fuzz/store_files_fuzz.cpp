// The readers of the store files the game search opens: the key/value text
// of the libraries and manifests, and the launchers' JSON lists. Any bytes
// must end in one pass, without a crash or a leak, and what the key/value
// reader keeps stays within its depth (blocks nest at most
// kMaxKeyValueDepth deep, the pairs in the deepest one below them).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "search/json_value.h"
#include "search/key_values.h"

namespace {

std::size_t Depth(const KeyValue& node) {
    std::size_t deepest = 0;
    for (const KeyValue& child : node.children) {
        const std::size_t d = Depth(child) + 1;
        if (d > deepest) deepest = d;
    }
    return deepest;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    KeyValue root;
    ParseKeyValues(text, root);
    if (Depth(root) > kMaxKeyValueDepth + 1) std::abort();
    JsonValue value;
    if (!ParseJson(text, value) && (value.kind != JsonValue::null || !value.items.empty())) std::abort();
    return 0;
}
