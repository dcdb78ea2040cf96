/*
 * Builds the 256-entry instruction table at compile time and hands out one shared read-only
 * instance. ForEachInstruction indexes it with each code byte, so an entry's position is its
 * meaning and the groups must be appended in this order. The assertions pin the group boundaries,
 * so a shifted group stops the build.
 */
#include "xdelta/code_table.h"

namespace xdelta {
namespace {

constexpr CodeTable BuildDefaultTable() {
    CodeTable t{};
    int i = 0;
    // The empty second half is all zeros, which is kNoop, so ForEachInstruction skips it.
    t[i++] = {{kRun, 0, 0}, {}};
    t[i++] = {{kAdd, 0, 0}, {}};
    for (int size = 1; size <= 17; ++size)
        t[i++] = {{kAdd, static_cast<std::uint8_t>(size), 0}, {}};
    // Sixteen entries per mode, starting at 19 + 16 * mode: mode 8 with size 18 lands at 19 + 128
    // + 15 = 162.
    for (int mode = 0; mode < kCopyModes; ++mode) {
        t[i++] = {{kCopy, 0, static_cast<std::uint8_t>(mode)}, {}};
        for (int size = 4; size <= 18; ++size)
            t[i++] = {{kCopy, static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(mode)}, {}};
    }
    // ADD 1..4 then COPY 4..6 with modes 0..5; then ADD 1..4 + COPY 4 with
    // the same-cache modes.
    for (int mode = 0; mode < 6; ++mode)
        for (int add = 1; add <= 4; ++add)
            for (int copy = 4; copy <= 6; ++copy)
                t[i++] = {{kAdd, static_cast<std::uint8_t>(add), 0},
                          {kCopy, static_cast<std::uint8_t>(copy), static_cast<std::uint8_t>(mode)}};
    for (int mode = 6; mode < kCopyModes; ++mode)
        for (int add = 1; add <= 4; ++add)
            t[i++] = {{kAdd, static_cast<std::uint8_t>(add), 0}, {kCopy, 4, static_cast<std::uint8_t>(mode)}};
    // COPY 4 in every mode, then ADD 1.
    for (int mode = 0; mode < kCopyModes; ++mode)
        t[i++] = {{kCopy, 4, static_cast<std::uint8_t>(mode)}, {kAdd, 1, 0}};
    return t;
}

// Constant evaluation rejects a write past entry 255; the groups fill 2 + 17 + 144 + 72 + 12 + 9 =
// 256.
constexpr CodeTable kDefaultTable = BuildDefaultTable();

static_assert(kDefaultTable[0].first.type == kRun && kDefaultTable[18].first.size == 17);
static_assert(kDefaultTable[19].first.type == kCopy && kDefaultTable[19].first.size == 0);
static_assert(kDefaultTable[162].first.mode == 8 && kDefaultTable[162].first.size == 18);
static_assert(kDefaultTable[163].first.size == 1 && kDefaultTable[163].second.size == 4);
static_assert(kDefaultTable[234].first.size == 4 && kDefaultTable[234].second.mode == 5 &&
              kDefaultTable[234].second.size == 6);
// Three modes times four ADD sizes fill 235 to 246.
static_assert(kDefaultTable[235].second.mode == 6 && kDefaultTable[246].second.mode == 8);
static_assert(kDefaultTable[247].first.mode == 0 && kDefaultTable[255].first.mode == 8 &&
              kDefaultTable[255].second.type == kAdd);

}  // namespace

const CodeTable& DefaultCodeTable() { return kDefaultTable; }

}  // namespace xdelta
