/*
 * Checks ParseKeyValues, which unlike a strict reader keeps what it can: it returns false for
 * damaged text but still fills the tree. Flatten turns that tree into one line, so a row can check
 * both the verdict and what survived. Further tests cover lookup without regard to case, the
 * nesting limit and random bytes.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "search/key_values.h"

namespace {

// The keys and values of a tree, depth-first, as "key=value" and "key{" ... "}".
void Flatten(const KeyValue& node, std::string& out) {
    // Children are written in file order, so the comparison also checks order. "b { c 2 }" gives
    // "b{c=2;}".
    for (const KeyValue& child : node.children) {
        if (child.block) {
            out += child.key + "{";
            Flatten(child, out);
            out += "}";
        } else {
            out += child.key + "=" + child.value + ";";
        }
    }
}

TEST(KeyValues, ReadsTokensEscapesAndDamage) {
    // Missing braces are closed at the end of the text, a stray one is skipped, a key without a
    // value is dropped, and a block without a key goes with its contents.
    const struct {
        const char* name;
        std::string text;
        bool wellFormed;
        const char* tree;
    } cases[] = {
        {"pairs and a block", "\"a\" \"1\"\n\"b\"\n{\n\t\"c\"\t\t\"2\"\n}\n", true, "a=1;b{c=2;}"},
        {"escapes", R"("p" "D:\\Steam \"x\"\n\q")", true, "p=D:\\Steam \"x\"\n\\q;"},
        {"unquoted tokens, comments, conditions", "// head\nkey value [$WIN32]\nblk [$X] { k \"v\" } // tail", true,
         "key=value;blk{k=v;}"},
        {"keys of either case kept as written", "\"LibraryFolders\" { }", true, "LibraryFolders{}"},
        {"missing closing braces", "\"a\" { \"b\" { \"c\" \"1\"", false, "a{b{c=1;}}"},
        {"stray closing brace", "} \"a\" \"1\" }", false, "a=1;"},
        {"key without a value", "\"a\" { \"b\" } \"c\" \"2\"", false, "a{}c=2;"},
        {"value cut short", "\"a\" \"1", false, "a=1;"},
        {"block without a key", "{ \"a\" \"1\" } \"b\" \"2\"", false, "b=2;"},
        {"empty", "", true, ""},
        {"NUL bytes kept", std::string("\"a\" \"x\0y\"", 9), true, nullptr},
    };
    for (const auto& c : cases) {
        KeyValue root;
        EXPECT_EQ(ParseKeyValues(c.text, root), c.wellFormed) << c.name;
        std::string tree;
        Flatten(root, tree);
        // A null `tree` marks the NUL row: a C string would end at the NUL, so that row is
        // compared with an explicit length of 6, "a=x", NUL, "y;".
        if (c.tree) EXPECT_EQ(tree, c.tree) << c.name;
        else EXPECT_EQ(tree, std::string("a=x\0y;", 6)) << c.name;
    }
}

TEST(KeyValues, FindIgnoresAsciiCase) {
    KeyValue root;
    // The keys are written in mixed case and looked up in lower case.
    ASSERT_TRUE(ParseKeyValues("\"AppState\" { \"InstallDir\" \"Game\" \"sub\" { } }", root));
    const KeyValue* app = root.Find("appstate");
    ASSERT_NE(app, nullptr);
    EXPECT_EQ(app->Value("installdir"), "Game");
    EXPECT_EQ(app->Value("sub"), "");  // a block is not a value
    EXPECT_EQ(app->Find("missing"), nullptr);
}

TEST(KeyValues, DeepNestingStopsAtTheLimit) {
    // Blocks with and without keys are both tried, as the limit must hold for each.
    for (const std::string& unit : {std::string("\"k\" {"), std::string("{")}) {
        std::string text;
        for (int i = 0; i < 200000; ++i) text += unit;
        KeyValue root;
        EXPECT_FALSE(ParseKeyValues(text, root));
        std::size_t depth = 0;
        // Walks down the first children in a loop, so measuring needs no recursion.
        for (const KeyValue* node = &root; !node->children.empty(); node = &node->children.front()) ++depth;
        EXPECT_LE(depth, kMaxKeyValueDepth);
    }
}

TEST(KeyValues, RandomBytesEndWithoutACrash) {
    // Bytes the reader treats specially, and any others.
    std::mt19937 rng(27);
    // Three of four bytes come from this set, to reach quotes, braces, escapes and comments often.
    const std::string special = "\"{}\\/ \n\t[]$ak0";
    for (int round = 0; round < 3000; ++round) {
        std::string text(rng() % 200, '\0');
        for (char& c : text) c = (rng() % 4) ? special[rng() % special.size()] : static_cast<char>(rng() % 256);
        KeyValue root;
        ParseKeyValues(text, root);
    }
    SUCCEED();
}

}  // namespace
