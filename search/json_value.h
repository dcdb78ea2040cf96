#pragma once
// A strict reader of JSON text (RFC 8259), for the launchers' lists of
// installed games. It refuses what it does not understand: the whole text
// is one value with nothing but white space after it (a UTF-8 byte order
// mark before it is allowed), strings hold no control characters and only
// the standard escapes, \u escapes pair their surrogates, numbers have the
// standard form, and objects and arrays nest at most kMaxJsonDepth deep.
// Anything else fails the whole text. Numbers are kept as their text.
#include <cstddef>
#include <string>
#include <vector>

struct JsonValue {
    enum Kind { null, boolean, number, string, array, object } kind = null;
    std::string text;               // a string (UTF-8), a number's text, "true"/"false"
    std::vector<std::string> keys;  // an object's member names, in order
    std::vector<JsonValue> items;   // an array's items, an object's member values

    // The first member named `key` of an object, or null.
    const JsonValue* Member(const char* key) const;
    // That member's text when it is a string, else empty.
    std::string StringMember(const char* key) const;
};

constexpr std::size_t kMaxJsonDepth = 64;

// False (and `value` a null) when `text` is not one well-formed value.
bool ParseJson(const std::string& text, JsonValue& value);
