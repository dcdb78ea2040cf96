/*
 * Reads key/value text into a tree of KeyValue nodes in one forward pass, and looks children up by
 * name. ParseKeyValues empties the root and runs a KeyValueReader, whose ReadBlock calls itself
 * through Enter for each nested block. The methods share one position in the text and two flags:
 * m_wellFormed turns false when something is dropped or closed, while reading goes on, and
 * m_stopped makes the open blocks return. Peek and ReadToken do not check for the end first, so
 * their callers test AtEnd before them.
 */
#include "search/key_values.h"

#include <cstring>

namespace {

class KeyValueReader {
public:
    explicit KeyValueReader(const std::string& text) : m_text(text) {}

    bool Read(KeyValue& root) {
        ReadBlock(root, 0);
        return m_wellFormed;
    }

private:
    bool AtEnd() const { return m_pos >= m_text.size(); }
    char Peek() const { return m_text[m_pos]; }

    void SkipSpaceAndComments() {
        while (!AtEnd()) {
            const char c = Peek();
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '/') {
                while (!AtEnd() && Peek() != '\n') ++m_pos;
            } else {
                return;
            }
        }
    }

    // "[$WIN32]", "[!$X360]": the platform conditions some files carry.
    void SkipCondition() {
        SkipSpaceAndComments();
        // An unclosed bracket is skipped only up to the end of its line, so it cannot swallow the
        // pairs below it.
        if (AtEnd() || Peek() != '[') return;
        while (!AtEnd() && Peek() != ']' && Peek() != '\n') ++m_pos;
        if (!AtEnd() && Peek() == ']') ++m_pos;
    }

    // At a token's first byte (not a brace).
    std::string ReadToken() {
        std::string token;
        if (Peek() != '"') {
            // Neither a slash nor a bracket ends a bare token: a//b is one token, not a token and
            // a comment.
            while (!AtEnd()) {
                const char c = Peek();
                if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"' || c == '{' || c == '}') break;
                token += c;
                ++m_pos;
            }
            return token;
        }
        ++m_pos;
        while (!AtEnd()) {
            const char c = Peek();
            ++m_pos;
            if (c == '"') return token;
            if (c == '\\' && !AtEnd()) {
                const char e = Peek();
                ++m_pos;
                switch (e) {
                case '\\': token += '\\'; break;
                case '"': token += '"'; break;
                case 'n': token += '\n'; break;
                case 't': token += '\t'; break;
                default:
                    // Both characters are kept, so a path written with single backslashes, such as
                    // C:\Games, comes through unchanged.
                    token += '\\';
                    token += e;
                }
                continue;
            }
            token += c;
        }
        m_wellFormed = false;  // the closing quote is missing
        return token;
    }

    // The pairs and blocks up to the closing brace (depth > 0) or the end.
    void ReadBlock(KeyValue& block, std::size_t depth) {
        for (;;) {
            SkipSpaceAndComments();
            if (AtEnd() || m_stopped) {
                if (depth > 0) m_wellFormed = false;  // a closing brace is missing
                return;
            }
            if (Peek() == '}') {
                ++m_pos;
                if (depth > 0) return;
                m_wellFormed = false;  // one closing brace too many
                continue;
            }
            if (Peek() == '{') {
                // A block without a key: read and dropped.
                ++m_pos;
                m_wellFormed = false;
                // Read in full so that its own closing brace is matched here and does not close
                // the block around it.
                KeyValue dropped;
                if (!Enter(dropped, depth)) return;
                continue;
            }
            KeyValue item;
            item.key = ReadToken();
            SkipCondition();
            SkipSpaceAndComments();
            if (AtEnd() || Peek() == '}') {
                // A brace found here is left unread: the next round takes it as the end of this
                // block.
                m_wellFormed = false;  // a key without a value
                continue;
            }
            if (Peek() == '{') {
                ++m_pos;
                item.block = true;
                if (!Enter(item, depth)) return;
            } else {
                item.value = ReadToken();
                SkipCondition();
            }
            block.children.push_back(std::move(item));
        }
    }

    // Reads the block just opened; false when it is too deep (reading stops).
    bool Enter(KeyValue& block, std::size_t depth) {
        // The top level has depth 0, so 32 nested blocks are read and the 33rd stops the reading,
        // which also bounds the recursion. The refused block is not added, but a keyed block
        // around it still is, with what it holds so far, because its own Enter returns true.
        if (depth + 1 > kMaxKeyValueDepth) {
            m_wellFormed = false;
            m_stopped = true;
            return false;
        }
        ReadBlock(block, depth + 1);
        return true;
    }

    // Held by reference, so the text must outlive the reader.
    const std::string& m_text;
    std::size_t m_pos = 0;
    bool m_wellFormed = true;
    bool m_stopped = false;
};

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool SameKey(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

const KeyValue* KeyValue::Find(const char* name) const {
    for (const KeyValue& child : children)
        if (SameKey(child.key, name)) return &child;
    return nullptr;
}

std::string KeyValue::Value(const char* name) const {
    const KeyValue* child = Find(name);
    // Only the first match counts: when it is a block the result is empty, even if a pair of the
    // same name follows.
    return child && !child->block ? child->value : std::string();
}

bool ParseKeyValues(const std::string& text, KeyValue& root) {
    root = KeyValue();
    root.block = true;
    return KeyValueReader(text).Read(root);
}
