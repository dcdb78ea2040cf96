#pragma once
// CString: a wide string with printf-style formatting.
//
// Formatting is our own and behaves the same on every platform (wchar_t is
// 16 bits on Windows and 32 bits elsewhere, and the C library's wide printf
// differs in what %s means). Arguments are type-checked: a CString can be
// passed for %s directly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <type_traits>

class CString;

namespace fmt_detail {
struct Arg {
    enum Kind { Signed, Unsigned, Text } kind;
    long long s = 0;
    unsigned long long u = 0;
    const wchar_t* text = nullptr;

    template <class T, std::enable_if_t<std::is_integral_v<T> && std::is_signed_v<T>, int> = 0>
    Arg(T v) : kind(Signed), s(v) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_signed_v<T>, int> = 0>
    Arg(T v) : kind(Unsigned), u(v) {}
    Arg(const wchar_t* t) : kind(Text), text(t ? t : L"(null)") {}
    Arg(const std::wstring& t) : kind(Text), text(t.c_str()) {}
    Arg(const CString& t);
};
std::wstring Format(const wchar_t* format, const Arg* args, std::size_t count);
}  // namespace fmt_detail

class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : m_text(text ? text : L"") {}
    CString(std::wstring text) : m_text(std::move(text)) {}
    CString(const wchar_t* text, std::size_t length) : m_text(text, length) {}

    // Replaces the content with the formatted text. Conversions: %d %i %u %x %X
    // %c %s %%, with the flags '-' and '0', a width and a precision.
    template <class... A>
    void Format(const wchar_t* format, const A&... args) {
        const fmt_detail::Arg list[sizeof...(A) + 1] = {fmt_detail::Arg(args)..., fmt_detail::Arg(0)};
        m_text = fmt_detail::Format(format, list, sizeof...(A));
    }
    template <class... A>
    static CString Formatted(const wchar_t* format, const A&... args) {
        CString s;
        s.Format(format, args...);
        return s;
    }

    const wchar_t* GetString() const { return m_text.c_str(); }
    operator const wchar_t*() const { return m_text.c_str(); }
    int GetLength() const { return static_cast<int>(m_text.size()); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }

    int Find(wchar_t ch, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    CString Left(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    CString& operator+=(const CString& other) { m_text += other.m_text; return *this; }
    CString& operator+=(const wchar_t* other) { m_text += other; return *this; }
    CString& operator+=(wchar_t ch) { m_text += ch; return *this; }
    friend CString operator+(CString a, const CString& b) { a += b; return a; }
    friend CString operator+(CString a, const wchar_t* b) { a += b; return a; }
    friend CString operator+(const wchar_t* a, const CString& b) { return CString(a) + b; }
    friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
    friend bool operator!=(const CString& a, const CString& b) { return a.m_text != b.m_text; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.m_text == b; }
    friend bool operator!=(const CString& a, const wchar_t* b) { return a.m_text != b; }

    const std::wstring& str() const { return m_text; }

private:
    std::wstring m_text;
};

inline fmt_detail::Arg::Arg(const CString& t) : kind(Text), text(t.GetString()) {}

// UTF-8 <-> wide conversions (UTF-16 on Windows, UTF-32 elsewhere). Invalid
// input becomes U+FFFD; the result is always valid.
std::string ToUtf8(const CString& text);
CString FromUtf8(const std::string& text);
