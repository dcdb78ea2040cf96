/*
 * Formats text printf-style, cuts and searches wide strings, and converts them to and from UTF-8.
 * Format parses each conversion into a Spec, turns the argument into a sign and a body, and lets
 * Pad apply precision and width. The UTF-8 conversions work one code point at a time and put
 * U+FFFD where the input is malformed, so they do not fail, but bad input does not survive a round
 * trip.
 */
#include "framework/cstring.h"

namespace fmt_detail {
namespace {

struct Spec {
    bool left = false;
    bool zero = false;
    int width = 0;
    // A precision of -1 means none was given; 0 is a real precision, which empties a %s.
    int precision = -1;
};

std::wstring Digits(unsigned long long value, unsigned base, bool upper) {
    const wchar_t* set = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
    std::wstring out;
    // The test comes after the first digit, so zero gives "0" and not an empty string.
    do {
        out.insert(out.begin(), set[value % base]);
        value /= base;
    } while (value != 0);
    return out;
}

// Precision lengthens the digits first, then width counts the sign too. For -42, "%06d" has 3
// characters used and 3 to fill, giving "-00042"; "%6.4d" gives " -0042", because a precision
// turns zero filling off. Left alignment also overrides it.
void Pad(std::wstring& out, const std::wstring& sign, std::wstring body, const Spec& spec, bool numeric) {
    if (numeric && spec.precision >= 0 && static_cast<int>(body.size()) < spec.precision)
        body.insert(0, static_cast<std::size_t>(spec.precision) - body.size(), L'0');
    const std::size_t used = sign.size() + body.size();
    const std::size_t width = spec.width > 0 ? static_cast<std::size_t>(spec.width) : 0;
    const std::size_t fill = width > used ? width - used : 0;
    if (spec.left) {
        out += sign + body;
        out.append(fill, L' ');
    } else if (spec.zero && numeric && spec.precision < 0) {
        out += sign;
        out.append(fill, L'0');
        out += body;
    } else {
        out.append(fill, L' ');
        out += sign + body;
    }
}

}  // namespace

// Takes the arguments in order, one for each conversion except %%. A conversion beyond the last
// argument gets `none` instead of reading past the array; surplus arguments are ignored.
std::wstring Format(const wchar_t* format, const Arg* args, std::size_t count) {
    std::wstring out;
    std::size_t next = 0;
    const Arg none(0);
    auto take = [&]() -> const Arg& { return next < count ? args[next++] : none; };

    for (const wchar_t* p = format; *p; ++p) {
        if (*p != L'%') {
            out += *p;
            continue;
        }
        ++p;
        if (*p == L'%') {
            out += L'%';
            continue;
        }
        Spec spec;
        // Leading zeros are flags, so "%08x" means zero filling and width 8. The digit loops for
        // width and precision stop once the value reaches 10000, which keeps the int from
        // overflowing.
        for (;; ++p) {
            if (*p == L'-') spec.left = true;
            else if (*p == L'0') spec.zero = true;
            else break;
        }
        while (*p >= L'0' && *p <= L'9' && spec.width < 10000) spec.width = spec.width * 10 + (*p++ - L'0');
        if (*p == L'.') {
            ++p;
            spec.precision = 0;
            while (*p >= L'0' && *p <= L'9' && spec.precision < 10000) spec.precision = spec.precision * 10 + (*p++ - L'0');
        }
        while (*p == L'l' || *p == L'h' || *p == L'I' || *p == L'z') ++p;
        // The format ended inside a conversion; leaving here keeps the loop's ++p from stepping
        // past the terminator.
        if (*p == 0) break;

        const Arg& a = take();
        switch (*p) {
        case L'd':
        case L'i': {
            long long v = a.kind == Arg::Signed ? a.s : static_cast<long long>(a.u);
            // Negated as unsigned, since the most negative long long has no positive counterpart.
            unsigned long long magnitude = v < 0 ? 0ULL - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
            Pad(out, v < 0 ? L"-" : L"", Digits(magnitude, 10, false), spec, true);
            break;
        }
        case L'u':
        case L'x':
        case L'X': {
            // Signed arguments are taken as their 32-bit two's complement, as printf would.
            unsigned long long v = a.kind == Arg::Signed ? static_cast<unsigned long long>(static_cast<unsigned>(a.s)) : a.u;
            Pad(out, L"", Digits(v, *p == L'u' ? 10 : 16, *p == L'X'), spec, true);
            break;
        }
        case L'c':
            Pad(out, L"", std::wstring(1, static_cast<wchar_t>(a.kind == Arg::Signed ? a.s : static_cast<long long>(a.u))), spec, false);
            break;
        case L's': {
            // An argument that is not text prints as an empty string, still padded to the width.
            std::wstring text = a.kind == Arg::Text ? a.text : L"";
            if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision)) text.resize(static_cast<std::size_t>(spec.precision));
            Pad(out, L"", text, spec, false);
            break;
        }
        default:
            // An unknown conversion is echoed without its flags and width, and has used up an
            // argument: "%5q" gives "%q".
            out += L'%';
            out += *p;
            break;
        }
    }
    return out;
}

}  // namespace fmt_detail

int CString::Find(wchar_t ch, int start) const {
    if (start < 0) start = 0;
    std::size_t pos = m_text.find(ch, static_cast<std::size_t>(start));
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(wchar_t ch) const {
    std::size_t pos = m_text.rfind(ch);
    return pos == std::wstring::npos ? -1 : static_cast<int>(pos);
}

CString CString::Left(int count) const {
    if (count <= 0) return CString();
    return CString(m_text.substr(0, static_cast<std::size_t>(count)));
}

CString CString::Mid(int first) const {
    if (first < 0) first = 0;
    // substr throws when the start lies past the end, so that case returns an empty string first.
    // A count that runs past the end needs no check: substr shortens it.
    if (first >= GetLength()) return CString();
    return CString(m_text.substr(static_cast<std::size_t>(first)));
}

CString CString::Mid(int first, int count) const {
    if (first < 0) first = 0;
    if (first >= GetLength() || count <= 0) return CString();
    return CString(m_text.substr(static_cast<std::size_t>(first), static_cast<std::size_t>(count)));
}

namespace {

// Expects a scalar value; callers check. U+20AC takes the three-byte form: E2 82 AC.
void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

void AppendWide(std::wstring& out, char32_t c) {
    // Where wchar_t has 16 bits, a code point above U+FFFF becomes a surrogate pair: U+1F600 less
    // 0x10000 is 0xF600, giving D83D DE00.
    if constexpr (sizeof(wchar_t) == 2) {
        if (c >= 0x10000) {
            c -= 0x10000;
            out += static_cast<wchar_t>(0xD800 + (c >> 10));
            out += static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
            return;
        }
    }
    out += static_cast<wchar_t>(c);
}

bool IsScalar(char32_t c) { return c < 0x110000 && (c < 0xD800 || c > 0xDFFF); }

}  // namespace

std::string ToUtf8(const CString& text) {
    const std::wstring& w = text.str();
    std::string out;
    out.reserve(w.size());
    for (std::size_t i = 0; i < w.size(); ++i) {
        char32_t c = static_cast<char32_t>(w[i]);
        // Joins a surrogate pair into one code point and skips its second half. A surrogate left
        // unpaired fails IsScalar below and is written as U+FFFD.
        if (sizeof(wchar_t) == 2 && c >= 0xD800 && c <= 0xDBFF && i + 1 < w.size()) {
            char32_t lo = static_cast<char32_t>(w[i + 1]);
            if (lo >= 0xDC00 && lo <= 0xDFFF) {
                c = 0x10000 + ((c - 0xD800) << 10) + (lo - 0xDC00);
                ++i;
            }
        }
        AppendUtf8(out, IsScalar(c) ? c : 0xFFFD);
    }
    return out;
}

CString FromUtf8(const std::string& text) {
    std::wstring out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n;) {
        unsigned char b = s[i];
        // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
        // an invalid lead.
        std::size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > n) {
            AppendWide(out, 0xFFFD);
            // Moves on by one byte only, so a valid character right after a broken sequence is
            // still read. A text ending in E2 82 thus yields two U+FFFD.
            ++i;
            continue;
        }
        char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
        bool ok = true;
        for (std::size_t k = 1; k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) { ok = false; break; }
            c = (c << 6) | (s[i + k] & 0x3F);
        }
        // The smallest code point each length may carry, indexed by length. It rejects overlong
        // forms: C0 80 decodes to 0, below 0x80.
        static const char32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (!ok || c < kMin[len] || !IsScalar(c)) {
            AppendWide(out, 0xFFFD);
            ++i;
            continue;
        }
        AppendWide(out, c);
        i += len;
    }
    return CString(std::move(out));
}
