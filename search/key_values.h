#pragma once
// The store's key/value text: the library list ("libraryfolders.vdf") and
// the installed games' manifests ("appmanifest_N.acf").
//
//   // a comment, to the end of the line
//   "key"   "value"
//   "key"
//   {
//       "nested key"   "nested value"
//   }
//
// Keys and values are tokens: in double quotes with the escapes \\ \" \n
// \t (another backslash stays as it is), or without quotes, up to a space,
// a quote or a brace. A condition in brackets after a pair ("[$WIN32]") is
// skipped. Bytes are kept as they are (the files are UTF-8).
//
// The files come from a disk anyone may have damaged, so the reader takes
// what it can and never fails hard: a brace missing at the end closes the
// blocks still open, a stray closing brace or a key without a value is
// dropped, a quote missing at the end ends the last token. Blocks deeper
// than kMaxDepth end the reading there. Every step consumes input, so any
// byte string is read in one pass.
#include <cstddef>
#include <string>
#include <vector>

struct KeyValue {
    std::string key;
    std::string value;                // for a pair
    std::vector<KeyValue> children;   // for a block
    bool block = false;

    // The first child whose key is `key` (ASCII letters of either case
    // alike, as the store compares them), or null.
    const KeyValue* Find(const char* key) const;
    // The value of that child when it is a pair, else empty.
    std::string Value(const char* key) const;
};

constexpr std::size_t kMaxKeyValueDepth = 32;

// Reads `text` into `root.children`. True when the text was well formed;
// false when something had to be dropped or closed (what could be read is
// still in `root`).
bool ParseKeyValues(const std::string& text, KeyValue& root);

// ASCII letters of either case alike.
bool SameKey(const std::string& a, const char* b);
