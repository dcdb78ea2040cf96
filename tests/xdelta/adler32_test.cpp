// The vectorised Adler-32 against the definition, at the lengths where its
// blocks and the modulo steps change, and on bytes that push the sums
// hardest.
#include <gtest/gtest.h>

#include <string>

#include "tests/support/scratch.h"
#include "xdelta/adler32.h"

namespace {

std::uint32_t Reference(const Bytes& data) {
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t byte : data) {
        a = (a + byte) % 65521;
        b = (b + a) % 65521;
    }
    return b << 16 | a;
}

// Adler32 takes the AVX2 path where the processor has it (most test
// machines); Adler32Baseline is what the others run. Both are checked.
using Sum = std::uint32_t (*)(std::uint32_t, const std::uint8_t*, std::size_t);
const struct {
    const char* name;
    Sum sum;
} kPaths[] = {{"Adler32", xdelta::Adler32}, {"Adler32Baseline", xdelta::Adler32Baseline}};

TEST(Adler32, MatchesTheDefinition) {
    const std::string wiki = "Wikipedia";
    const std::size_t lengths[] = {1,    15,   16,   17,   31,   32,          33,     63,
                                   64,   65,   5551, 5552, 5553, 5552 * 3 + 9, 1 << 20};
    for (const auto& path : kPaths) {
        SCOPED_TRACE(path.name);
        EXPECT_EQ(path.sum(1, reinterpret_cast<const std::uint8_t*>(wiki.data()), wiki.size()), 0x11E60398u);
        EXPECT_EQ(path.sum(1, nullptr, 0), 1u);
        for (std::size_t n : lengths) {
            for (int fill = 0; fill < 2; ++fill) {
                const Bytes data = fill ? Bytes(n, 0xFF) : Pattern(n, static_cast<std::uint32_t>(n));
                SCOPED_TRACE("length " + std::to_string(n) + (fill ? " of 0xFF" : " of mixed bytes"));
                EXPECT_EQ(path.sum(1, data.data(), n), Reference(data));
            }
        }
    }
}

TEST(Adler32, ContinuesAcrossPieces) {
    const Bytes data = Pattern(100000, 7);
    const std::uint32_t whole = Reference(data);
    for (const auto& path : kPaths) {
        for (std::size_t cut : {std::size_t{1}, std::size_t{17}, std::size_t{5552}, std::size_t{65536}}) {
            const std::uint32_t first = path.sum(1, data.data(), cut);
            EXPECT_EQ(path.sum(first, data.data() + cut, data.size() - cut), whole) << path.name << ", cut at " << cut;
        }
    }
}

}  // namespace
