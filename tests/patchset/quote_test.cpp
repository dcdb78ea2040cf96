// Arguments for a Windows command line: each case must come back unchanged
// through the C runtime's parsing rules (2n backslashes + quote = n
// backslashes and a quote delimiter; 2n+1 = n backslashes and a literal
// quote; other backslashes are literal).
#include <gtest/gtest.h>

#include "framework/process.h"
#include "tests/support/scratch.h"

TEST(QuoteTest, WindowsArgumentsSurviveTheRuntimeParser) {
    const struct {
        const wchar_t* in;
        const wchar_t* quoted;
    } cases[] = {
        {L"-e", L"-e"},
        {L"C:\\game\\art.rcf", L"C:\\game\\art.rcf"},
        {L"", L"\"\""},
        {L"C:\\Program Files\\游戏\\art.rcf", L"\"C:\\Program Files\\游戏\\art.rcf\""},
        {L"a\"b", L"\"a\\\"b\""},
        {L"a\\\"b", L"\"a\\\\\\\"b\""},
        {L"C:\\with space\\", L"\"C:\\with space\\\\\""},
        {L"tab\there", L"\"tab\there\""},
        {L"\" & del *", L"\"\\\" & del *\""},
    };
    for (const auto& c : cases) EXPECT_EQ(QuoteWindowsArgument(c.in), CString(c.quoted)) << ToUtf8(c.in);
}

TEST(QuoteTest, SearchPathsNeverIncludeTheCurrentFolder) {
    EXPECT_EQ(SearchPathFolders(L"/usr/bin::/bin:", L':'), (std::vector<CString>{L"/usr/bin", L"/bin"}));
    EXPECT_EQ(SearchPathFolders(L"C:\\Windows;;\"C:\\Program Files\\x\";", L';'),
              (std::vector<CString>{L"C:\\Windows", L"C:\\Program Files\\x"}));
    EXPECT_TRUE(SearchPathFolders(L"", L':').empty());
}
