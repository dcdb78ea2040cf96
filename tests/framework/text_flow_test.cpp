/*
 * Checks how FlowNames spreads names, set apart by two spaces, over a row of boxes. Each case
 * gives a text, the boxes and the text wanted in each box. Units does the measuring, so widths in
 * the table count characters, spaces included.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/cstring.h"
#include "framework/text_flow.h"

namespace {

// Every character one unit wide, as in a font of fixed width.
int Units(const std::wstring& line) { return static_cast<int>(line.size()); }

// The brackets keep the boxes apart, so an empty box still shows: 甲乙 and an empty text give
// [甲乙][].
std::string Show(const std::vector<std::wstring>& texts) {
    std::string out;
    for (const std::wstring& t : texts) out += "[" + ToUtf8(CString(t)) + "]";
    return out;
}

}  // namespace

TEST(FlowNames, LinesBreakOnlyBetweenNames) {
    const struct {
        const char* what;
        std::wstring text;
        // Width, then number of lines: {6, 1} is filled by 甲乙  丙丁 (2 + 2 + 2), and 丙丁's successor
        // opens the second box.
        std::vector<FlowBox> boxes;
        std::vector<std::wstring> want;
    } cases[] = {
        {"a name that would end the line by one character goes to the next", L"甲乙  丙丁  戊己", {{7, 9}},
         {L"甲乙  丙丁\n戊己"}},
        {"exactly the width fits", L"甲乙  丙丁", {{6, 9}}, {L"甲乙  丙丁"}},
        {"a label stays with the first name", L"翻译：墨白  小舟", {{6, 9}}, {L"翻译：墨白\n小舟"}},
        {"paragraphs and blank lines are kept", L"技术：甲乙\n\n校对：丙丁  戊己", {{8, 9}},
         {L"技术：甲乙\n\n校对：丙丁\n戊己"}},
        {"a name wider than the box stands alone", L"甲乙  丙丁戊己庚  辛", {{4, 9}}, {L"甲乙\n丙丁戊己庚\n辛"}},
        {"the text flows into the next box, a blank line does not open one",
         L"甲乙  丙丁\n\n戊己", {{2, 2}, {2, 5}}, {L"甲乙\n丙丁", L"戊己"}},
        {"each box's own width", L"甲乙  丙丁  戊己  庚辛", {{6, 1}, {10, 5}}, {L"甲乙  丙丁", L"戊己  庚辛"}},
        {"the last box takes the rest", L"甲  乙  丙", {{1, 1}, {1, 1}}, {L"甲", L"乙\n丙"}},
        {"boxes nothing reaches stay empty", L"甲乙", {{9, 9}, {9, 9}}, {L"甲乙", L""}},
    };
    for (const auto& c : cases) EXPECT_EQ(Show(FlowNames(c.text, c.boxes, Units)), Show(c.want)) << c.what;
    EXPECT_TRUE(FlowNames(L"甲", {}, Units).empty());
}
