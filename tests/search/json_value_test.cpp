/*
 * Checks ParseJson as a strict reader: standard JSON is accepted and everything else refused,
 * including input nested too deeply. Accepted text becomes a tree of JsonValue, read through
 * Member and StringMember. The last test feeds random bytes and only asks that parsing ends.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "search/json_value.h"

namespace {

// Each refused row breaks one rule of the grammar. The accepted ones include a byte order mark in
// front and a surrogate pair.
TEST(JsonValue, AcceptsStandardTextOnly) {
    const struct {
        const char* text;
        bool ok;
    } cases[] = {
        {R"({"a": [1, -2.5e+3, 0, true, false, null, "x"], "b": {}})", true},
        {"\xEF\xBB\xBF {\"a\": 1} \r\n", true},
        {R"("\u4e2d\ud83d\ude00\"\\\/\b\f\n\r\t")", true},
        {"[]", true},
        {"", false},
        {"{", false},
        {"{\"a\": 1,}", false},     // trailing comma
        {"[1 2]", false},
        {"{'a': 1}", false},        // single quotes
        {"{a: 1}", false},          // bare key
        {"[01]", false},            // leading zero
        {"[1.]", false},
        {"[.5]", false},
        {"[+1]", false},
        {"[NaN]", false},
        {"\"\\x41\"", false},       // unknown escape
        {"\"\\ud800\"", false},     // lone high surrogate
        {"\"\\udc00\"", false},     // lone low surrogate
        {"\"a\tb\"", false},        // control character
        {"\"abc", false},
        {"{} {}", false},           // two values
        {"[1] // comment", false},
        {"tru", false},
    };
    for (const auto& c : cases) {
        JsonValue value;
        EXPECT_EQ(ParseJson(c.text, value), c.ok) << c.text;
    }
}

TEST(JsonValue, GivesMembersAndDecodedStrings) {
    JsonValue value;
    ASSERT_TRUE(ParseJson(R"({"InstallLocation": "C:\\Games\\\u6e38\u620f", "n": 5, "installed": [{"install_path": "/g"}]})", value));
    EXPECT_EQ(value.StringMember("InstallLocation"), "C:\\Games\\\xE6\xB8\xB8\xE6\x88\x8F");
    EXPECT_EQ(value.StringMember("n"), "");  // not a string
    EXPECT_EQ(value.StringMember("missing"), "");
    const JsonValue* installed = value.Member("installed");
    // ASSERT stops the test before a null pointer or missing item is used.
    ASSERT_NE(installed, nullptr);
    ASSERT_EQ(installed->kind, JsonValue::array);
    ASSERT_EQ(installed->items.size(), 1u);
    EXPECT_EQ(installed->items[0].StringMember("install_path"), "/g");
}

TEST(JsonValue, DeepNestingIsRefused) {
    JsonValue value;
    // The limit itself passes and one level more fails, though both are balanced.
    EXPECT_TRUE(ParseJson(std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']'), value));
    EXPECT_FALSE(ParseJson(std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']'), value));
    // Without a limit, a recursive reader could exhaust the stack here.
    EXPECT_FALSE(ParseJson(std::string(1000000, '['), value));
}

TEST(JsonValue, RandomBytesEndWithoutACrash) {
    // The fixed seed repeats the same inputs on each run.
    std::mt19937 rng(26);
    const std::string special = "{}[]\",:\\u0123456789eE.-+ tfnlrsa";
    for (int round = 0; round < 3000; ++round) {
        std::string text(rng() % 120, '\0');
        // About three in four characters come from JSON's own, so the texts get past the first
        // byte more often.
        for (char& c : text) c = (rng() % 4) ? special[rng() % special.size()] : static_cast<char>(rng() % 256);
        JsonValue value;
        ParseJson(text, value);
    }
    SUCCEED();
}

}  // namespace
