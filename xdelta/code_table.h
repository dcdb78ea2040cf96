#pragma once
// The default VCDIFF instruction code table (RFC 3284, section 5.6), the
// only one the xdelta3 encoder uses.
#include <array>
#include <cstdint>

namespace xdelta {

enum InstructionType : std::uint8_t { kNoop = 0, kAdd = 1, kRun = 2, kCopy = 3 };

// One half of a code: a type, a size (0 = an explicit size follows in the
// instruction section) and, for COPY, the address mode 0..8.
struct Instruction {
    std::uint8_t type;
    std::uint8_t size;
    std::uint8_t mode;
};

struct Code {
    Instruction first;
    Instruction second;  // kNoop when the code holds one instruction
};

using CodeTable = std::array<Code, 256>;

// Address cache sizes that go with the default table.
constexpr int kNearSlots = 4;
constexpr int kSameSlots = 3;
constexpr int kCopyModes = 2 + kNearSlots + kSameSlots;  // SELF, HERE, near..., same...

const CodeTable& DefaultCodeTable();

}  // namespace xdelta
