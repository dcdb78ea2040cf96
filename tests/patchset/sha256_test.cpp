// SHA-256 against the FIPS 180-4 / NIST example vectors, fed whole and in
// uneven pieces (the padding and the carried partial block are where
// incremental hashes break).
#include <gtest/gtest.h>

#include <string>

#include "patchset/sha256.h"
#include "tests/support/scratch.h"

namespace {

std::string HexOf(const std::string& data, std::size_t piece) {
    Sha256 sha;
    for (std::size_t at = 0; at < data.size(); at += piece) sha.Update(data.data() + at, std::min(piece, data.size() - at));
    return Sha256::Hex(sha.Finish());
}

}  // namespace

TEST(Sha256Test, KnownVectorsWholeAndInPieces) {
    const struct {
        std::string data;
        const char* hex;
    } cases[] = {
        {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: the length needs a block of its own
         "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu",
         "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
        {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    };
    for (bool portable : {false, true}) {
        Sha256::UsePortableForTesting(portable);
        for (const auto& c : cases)
            for (std::size_t piece : {std::size_t{1000000}, std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{4097}})
                EXPECT_EQ(HexOf(c.data, piece), c.hex)
                    << c.data.size() << " bytes in pieces of " << piece << (portable ? ", portable" : ", accelerated");
    }
    Sha256::UsePortableForTesting(false);
}

TEST(Sha256Test, HexRoundTripAndRefusals) {
    Sha256::Digest d{};
    const std::string hex = "BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD";
    ASSERT_TRUE(Sha256::ParseHex(hex, d));
    EXPECT_EQ(Sha256::Hex(d), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    for (const std::string& bad : {hex.substr(1), hex + "0", hex.substr(0, 63) + "g", std::string(64, ' ')})
        EXPECT_FALSE(Sha256::ParseHex(bad, d)) << bad;
}
