/*
 * Parses a complete JSON text into a tree of JsonValue by recursive descent and looks up members
 * in that tree. The reading functions share one position, m_pos, and each leaves it just behind
 * what it has taken; a value that cannot be read ends the whole parse. An object keeps its names
 * in `keys` and its values in `items` at the same index, while an array uses `items` alone. The
 * caller of ParseJson gets either the full tree or an empty value.
 */
#include "search/json_value.h"

#include <cstdint>
#include <cstring>

namespace {

class JsonReader {
public:
    explicit JsonReader(const std::string& text) : m_text(text) {}

    bool Read(JsonValue& value) {
        // A UTF-8 byte order mark is skipped. A text shorter than three bytes merely compares
        // unequal.
        if (m_text.compare(0, 3, "\xEF\xBB\xBF") == 0) m_pos = 3;
        SkipSpace();
        if (!ReadValue(value, 0)) return false;
        SkipSpace();
        // Only white space may follow the value, so "{} x" is refused.
        return m_pos == m_text.size();
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    // Does not test for the end; callers ask AtEnd first.
    char Peek() const { return m_text[m_pos]; }

    void SkipSpace() {
        while (!AtEnd() && (Peek() == ' ' || Peek() == '\t' || Peek() == '\r' || Peek() == '\n')) ++m_pos;
    }

    bool Take(char c) {
        if (AtEnd() || Peek() != c) return false;
        ++m_pos;
        return true;
    }

    bool TakeWord(const char* word) {
        const std::size_t n = std::strlen(word);
        // compare stops at the end of the text, so a cut-off "tru" is just unequal. What follows
        // the word is not looked at here: "truex" fails afterwards, when the caller finds neither
        // a separator nor the end.
        if (m_text.compare(m_pos, n, word) != 0) return false;
        m_pos += n;
        return true;
    }

    // The first character decides the kind. `depth` counts the objects and arrays around this
    // value; anything unrecognised goes to ReadNumber, which refuses it.
    bool ReadValue(JsonValue& value, std::size_t depth) {
        if (AtEnd()) return false;
        switch (Peek()) {
        case '{': return ReadObject(value, depth);
        case '[': return ReadArray(value, depth);
        case '"': value.kind = JsonValue::string; return ReadString(value.text);
        case 't': value.kind = JsonValue::boolean; value.text = "true"; return TakeWord("true");
        case 'f': value.kind = JsonValue::boolean; value.text = "false"; return TakeWord("false");
        case 'n': value.kind = JsonValue::null; return TakeWord("null");
        default: value.kind = JsonValue::number; return ReadNumber(value.text);
        }
    }

    bool ReadObject(JsonValue& value, std::size_t depth) {
        // The outermost object is read with depth 0, so exactly kMaxJsonDepth nested levels pass.
        // The limit keeps a deeply nested text from exhausting the stack.
        if (depth + 1 > kMaxJsonDepth) return false;
        value.kind = JsonValue::object;
        ++m_pos;
        SkipSpace();
        if (Take('}')) return true;
        for (;;) {
            SkipSpace();
            std::string key;
            // The quote is tested here because ReadString steps over its first character without
            // looking.
            if (AtEnd() || Peek() != '"' || !ReadString(key)) return false;
            SkipSpace();
            if (!Take(':')) return false;
            SkipSpace();
            JsonValue member;
            if (!ReadValue(member, depth + 1)) return false;
            // Name and value are added together, which keeps both lists aligned. Repeated names
            // are all kept, and Member finds the first.
            value.keys.push_back(std::move(key));
            value.items.push_back(std::move(member));
            SkipSpace();
            if (Take('}')) return true;
            if (!Take(',')) return false;
        }
    }

    bool ReadArray(JsonValue& value, std::size_t depth) {
        if (depth + 1 > kMaxJsonDepth) return false;
        value.kind = JsonValue::array;
        ++m_pos;
        SkipSpace();
        if (Take(']')) return true;
        for (;;) {
            SkipSpace();
            JsonValue item;
            if (!ReadValue(item, depth + 1)) return false;
            value.items.push_back(std::move(item));
            SkipSpace();
            if (Take(']')) return true;
            // After a comma the loop demands another value, so "[1,]" fails at the bracket.
            if (!Take(',')) return false;
        }
    }

    bool Digits() {
        const std::size_t start = m_pos;
        while (!AtEnd() && Peek() >= '0' && Peek() <= '9') ++m_pos;
        return m_pos > start;
    }

    // -?(0|[1-9][0-9]*)(\.[0-9]+)?([eE][+-]?[0-9]+)?
    bool ReadNumber(std::string& text) {
        const std::size_t start = m_pos;
        Take('-');
        // After a leading zero no further digit is taken: "01" stops behind the "0", and the "1"
        // then makes the caller fail.
        if (Take('0')) {
            // no leading zeros
        } else if (AtEnd() || Peek() < '1' || Peek() > '9' || !Digits()) {
            return false;
        }
        if (Take('.') && !Digits()) return false;
        if (!AtEnd() && (Peek() == 'e' || Peek() == 'E')) {
            ++m_pos;
            if (!Take('+')) Take('-');
            if (!Digits()) return false;
        }
        // The number stays as written, without conversion, so no precision is lost.
        text.assign(m_text, start, m_pos - start);
        return true;
    }

    bool Hex4(std::uint32_t& unit) {
        // m_pos never passes the size, so the subtraction cannot wrap.
        if (m_text.size() - m_pos < 4) return false;
        unit = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            unit <<= 4;
            if (c >= '0' && c <= '9') unit |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f') unit |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') unit |= static_cast<std::uint32_t>(c - 'A' + 10);
            else return false;
        }
        return true;
    }

    // Writes one to four bytes by range: U+20AC takes three, E2 82 AC. Surrogates never arrive
    // here, as ReadEscape refuses or combines them.
    static void PutUtf8(std::string& out, std::uint32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    bool ReadEscape(std::string& out) {
        if (AtEnd()) return false;
        const char e = m_text[m_pos++];
        switch (e) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return false;
        }
        std::uint32_t unit;
        if (!Hex4(unit)) return false;
        if (unit >= 0xDC00 && unit <= 0xDFFF) return false;  // a low surrogate alone
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            std::uint32_t low;
            if (!TakeWord("\\u") || !Hex4(low) || low < 0xDC00 || low > 0xDFFF) return false;
            // Each half carries ten bits: D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
            unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
        }
        PutUtf8(out, unit);
        return true;
    }

    // At the opening quote.
    bool ReadString(std::string& out) {
        ++m_pos;
        while (!AtEnd()) {
            const char c = m_text[m_pos++];
            if (c == '"') return true;
            // Without the cast, bytes from 0x80 up would be negative where char is signed, and
            // UTF-8 text would be refused as control characters.
            if (static_cast<unsigned char>(c) < 0x20) return false;
            if (c == '\\') {
                if (!ReadEscape(out)) return false;
            } else {
                out += c;
            }
        }
        return false;  // no closing quote
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
};

}  // namespace

// The pointer leads into `items` and holds only while this value is unchanged.
const JsonValue* JsonValue::Member(const char* key) const {
    if (kind != object) return nullptr;
    for (std::size_t i = 0; i < keys.size() && i < items.size(); ++i)
        if (keys[i] == key) return &items[i];
    return nullptr;
}

// A missing member, one of another kind and an empty string all give the same empty result.
std::string JsonValue::StringMember(const char* key) const {
    const JsonValue* member = Member(key);
    return member && member->kind == string ? member->text : std::string();
}

bool ParseJson(const std::string& text, JsonValue& value) {
    // Cleared first because the reader appends to what is there, and again after a failure to drop
    // the part already read.
    value = JsonValue();
    if (JsonReader(text).Read(value)) return true;
    value = JsonValue();
    return false;
}
