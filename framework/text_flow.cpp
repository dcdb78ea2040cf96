/*
 * Lays names out as lines over a row of boxes. FlowNames cuts the text into paragraphs and these
 * into names, lengthens a line while its measured width fits, and hands each finished line to
 * Flow, which keeps the current box and the number of lines in it. Width and Line rely on the same
 * Full test, so a line is measured for the box that then receives it.
 */
#include "framework/text_flow.h"

namespace {

std::vector<std::wstring> Split(const std::wstring& text, const std::wstring& separator) {
    std::vector<std::wstring> parts;
    std::size_t from = 0;
    for (std::size_t at; (at = text.find(separator, from)) != std::wstring::npos; from = at + separator.size())
        parts.push_back(text.substr(from, at - from));
    // The rest after the last separator is added even when empty, so "a\n" gives "a" and "", and
    // the result has at least one part.
    parts.push_back(text.substr(from));
    return parts;
}

// Fills the boxes line by line.
class Flow {
public:
    explicit Flow(const std::vector<FlowBox>& boxes) : m_boxes(boxes), m_texts(boxes.size()) {}

    // The width of the box the next line goes into.
    int Width() const { return m_boxes[Full() ? m_box + 1 : m_box].width; }
    void Line(const std::wstring& line) {
        if (Full()) {
            ++m_box;
            m_used = 0;
        }
        // m_used stays 0 here, so the next line with text still opens this box.
        if (line.empty() && m_used == 0 && m_box > 0) return;
        std::wstring& text = m_texts[m_box];
        if (m_used > 0) text += L'\n';
        text += line;
        ++m_used;
    }
    std::vector<std::wstring> Texts() { return std::move(m_texts); }

private:
    // The last box never counts as full, which keeps m_box + 1 in Width a valid index.
    bool Full() const { return m_used >= m_boxes[m_box].lines && m_box + 1 < m_boxes.size(); }

    const std::vector<FlowBox>& m_boxes;
    std::vector<std::wstring> m_texts;
    std::size_t m_box = 0;
    int m_used = 0;
};

}  // namespace

std::vector<std::wstring> FlowNames(const std::wstring& text, const std::vector<FlowBox>& boxes,
                                    const std::function<int(const std::wstring&)>& width) {
    if (boxes.empty()) return {};
    Flow flow(boxes);
    for (const std::wstring& paragraph : Split(text, L"\n")) {
        std::wstring line;
        for (const std::wstring& name : Split(paragraph, kNameSeparator)) {
            if (name.empty()) continue;
            if (line.empty()) {
                line = name;
                continue;
            }
            // The box this line lands in may be the next one: measured for the
            // box that holds the line when it is written.
            const std::wstring longer = line + kNameSeparator + name;
            if (width(longer) <= flow.Width()) {
                line = longer;
            } else {
                flow.Line(line);
                line = name;
            }
        }
        flow.Line(line);
    }
    return flow.Texts();
}
