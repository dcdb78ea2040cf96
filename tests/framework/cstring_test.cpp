/*
 * Checks CString formatting, conversion to and from UTF-8, and searching and slicing, by comparing
 * results with literal strings. Odd input is expected to give a defined result, such as an empty
 * string or a replacement character, and not a failure.
 */
#include <gtest/gtest.h>

#include "framework/cstring.h"

TEST(CStringFormat, Conversions) {
    struct Case {
        CString got;
        const wchar_t* want;
    } cases[] = {
        {CString::Formatted(L"temp\\%08X", 0x1abcdu), L"temp\\0001ABCD"},
        {CString::Formatted(L"%08X", 0xFFFFFFFFu), L"FFFFFFFF"},
        {CString::Formatted(L"%02d:%02d:%02d", 1, 2, 59), L"01:02:59"},
        {CString::Formatted(L"%02d%%", 7), L"07%"},
        {CString::Formatted(L"%02d%%", 123), L"123%"},
        {CString::Formatted(L"%d", -42), L"-42"},
        {CString::Formatted(L"%u", 4294967295u), L"4294967295"},
        {CString::Formatted(L"%x", 255), L"ff"},
        {CString::Formatted(L"[%5s|%-5s]", L"ab", CString(L"cd")), L"[   ab|cd   ]"},
        {CString::Formatted(L"%s\\art.rcf", CString(L"C:\\游戏")), L"C:\\游戏\\art.rcf"},
        {CString::Formatted(L"%.2s", L"abcdef"), L"ab"},
        {CString::Formatted(L"%d %d", 1), L"1 0"},  // a missing argument is 0, never a crash
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << ToUtf8(c.got);
}

TEST(CStringUtf8, RoundTripAndInvalidInput) {
    CString zh(L"正在处理art.rcf \U0001F600");
    EXPECT_EQ(FromUtf8(ToUtf8(zh)), zh);
    EXPECT_EQ(ToUtf8(CString(L"中文")), "\xe4\xb8\xad\xe6\x96\x87");
    // Truncated sequences, overlong forms and surrogates become U+FFFD.
    EXPECT_EQ(FromUtf8("a\xe4\xb8"), CString(L"a\xFFFD\xFFFD"));
    // Each bad byte gets its own U+FFFD: two for this overlong slash, three for the encoded
    // surrogate U+D800 below.
    EXPECT_EQ(FromUtf8("\xc0\xaf"), CString(L"\xFFFD\xFFFD"));
    EXPECT_EQ(FromUtf8("\xed\xa0\x80"), CString(L"\xFFFD\xFFFD\xFFFD"));
}

TEST(CStringOps, FindAndSlices) {
    CString s(L"a.b.compress");
    EXPECT_EQ(s.ReverseFind(L'.'), 3);
    EXPECT_EQ(s.Find(L'.'), 1);
    EXPECT_EQ(s.Left(3), L"a.b");
    EXPECT_EQ(s.Mid(4), L"compress");
    // The string has 12 characters, so a start of 40 lies past its end; that and a negative count
    // give an empty string.
    EXPECT_EQ(s.Mid(40), L"");
    EXPECT_EQ(s.Left(-1), L"");
}
