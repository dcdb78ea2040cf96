#pragma once
// FlowNames: lays a list of names out in lines that never break a name. A
// label's static text wraps where the system's line breaking allows, which
// for Chinese is between any two characters: a two-character name could end
// on two lines. Here lines break only between names, and the text flows
// through several boxes (static controls placed one after the other), each
// holding as many lines as its height allows.
#include <functional>
#include <string>
#include <vector>

// A box the text flows into: its width in the measure's units and how many
// lines it holds.
struct FlowBox {
    int width = 0;
    int lines = 0;
};

// `text`: paragraphs separated by "\n" (an empty one is a blank line); in a
// paragraph, names separated by two spaces (a label stays with the first
// name: "翻译：墨白  小舟"). Each box's text continues the previous box's last
// paragraph. `width` measures a line as it would be drawn.
//
// Returns one text per box, lines separated by "\n": each line holds whole
// names and fits its box, unless a single name is wider than the box; a blank
// line that would open a box is left out. The last box takes whatever the
// others could not hold.
std::vector<std::wstring> FlowNames(const std::wstring& text, const std::vector<FlowBox>& boxes,
                                    const std::function<int(const std::wstring&)>& width);

// The separator between two names.
inline constexpr const wchar_t* kNameSeparator = L"  ";
