// Extended dialog template layout (all fields little-endian, strings UTF-16
// and zero-terminated):
//
//   WORD  version (1), WORD signature (0xFFFF)
//   DWORD help id, DWORD extended style, DWORD style
//   WORD  control count
//   short x, y, cx, cy
//   menu, window class: 0x0000 (none), 0xFFFF + WORD (ordinal) or a string
//   caption string
//   when the style has DS_SETFONT (0x40): WORD points, WORD weight,
//   BYTE italic, BYTE character set, typeface string
//   then per control, starting on a 4-byte boundary from the template's start:
//     DWORD help id, DWORD extended style, DWORD style
//     short x, y, cx, cy
//     DWORD id
//     window class, text: as menu above
//     WORD  n, then n bytes of creation data
#include "framework/dialog_template.h"

#include <cstdlib>
#include <utility>

namespace {

constexpr std::uint32_t kSetFont = 0x40;  // DS_SETFONT

class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t size) : m_data(data), m_size(size) {}

    bool ok() const { return m_ok; }

    std::uint16_t Word() {
        if (!Need(2)) return 0;
        const std::uint16_t v = static_cast<std::uint16_t>(m_data[m_pos] | m_data[m_pos + 1] << 8);
        m_pos += 2;
        return v;
    }
    std::uint32_t Dword() {
        const std::uint32_t low = Word();
        return low | static_cast<std::uint32_t>(Word()) << 16;
    }
    std::int16_t Short() { return static_cast<std::int16_t>(Word()); }
    void Skip(std::size_t n) {
        if (Need(n)) m_pos += n;
    }
    // A zero-terminated UTF-16 string.
    void String() {
        while (m_ok && Word() != 0) {
        }
    }
    // None, an ordinal or a string.
    void StringOrOrdinal() {
        if (!Need(2)) return;
        const std::uint16_t first = Word();
        if (first == 0xFFFF)
            Word();
        else if (first != 0)
            String();
    }
    void AlignToDword() { Skip((4 - m_pos % 4) % 4); }

private:
    bool Need(std::size_t n) {
        if (m_ok && m_size - m_pos < n) m_ok = false;
        return m_ok;
    }

    const std::uint8_t* m_data;
    std::size_t m_size;
    std::size_t m_pos = 0;
    bool m_ok = true;
};

}  // namespace

bool ParseDialogTemplate(const std::uint8_t* data, std::size_t size, DialogTemplateLayout& layout) {
    if (!data) return false;
    Reader r(data, size);
    const std::uint16_t version = r.Word(), signature = r.Word();
    if (!r.ok() || version != 1 || signature != 0xFFFF) return false;
    r.Dword();  // help id
    r.Dword();  // extended style
    const std::uint32_t style = r.Dword();
    const std::uint16_t count = r.Word();
    DialogTemplateLayout read;
    read.x = r.Short();
    read.y = r.Short();
    read.cx = r.Short();
    read.cy = r.Short();
    r.StringOrOrdinal();  // menu
    r.StringOrOrdinal();  // window class
    r.String();           // caption
    if (style & kSetFont) {
        r.Skip(6);  // points, weight, italic, character set
        r.String();
    }
    for (std::uint16_t i = 0; i < count && r.ok(); ++i) {
        r.AlignToDword();
        r.Dword();  // help id
        r.Dword();  // extended style
        r.Dword();  // style
        DialogTemplateItem item{};
        item.x = r.Short();
        item.y = r.Short();
        item.cx = r.Short();
        item.cy = r.Short();
        item.id = static_cast<std::int32_t>(r.Dword());
        r.StringOrOrdinal();  // class
        r.StringOrOrdinal();  // text
        r.Skip(r.Word());     // creation data
        if (r.ok()) read.items.push_back(item);
    }
    if (!r.ok()) return false;
    layout = std::move(read);
    return true;
}

int ScaleRounded(int value, int numerator, int denominator) {
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    const long long magnitude = (std::llabs(product) + half) / denominator;
    return static_cast<int>(product < 0 ? -magnitude : magnitude);
}

PixelRect DialogUnitsToPixels(const DialogTemplateItem& item, int cellWidth, int cellHeight) {
    return {ScaleRounded(item.x, cellWidth, 4), ScaleRounded(item.y, cellHeight, 8),
            ScaleRounded(item.x + item.cx, cellWidth, 4), ScaleRounded(item.y + item.cy, cellHeight, 8)};
}

PixelRect ScaleRect(const PixelRect& rect, int numerator, int denominator) {
    return {ScaleRounded(rect.left, numerator, denominator), ScaleRounded(rect.top, numerator, denominator),
            ScaleRounded(rect.right, numerator, denominator), ScaleRounded(rect.bottom, numerator, denominator)};
}
