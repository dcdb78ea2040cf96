// SHA-256 against the FIPS 180-4 / NIST example vectors, fed whole and in
// uneven pieces (the padding and the carried partial block are where
// incremental hashes break).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "patchset/hash_thread.h"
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

// The hash taken on a thread of its own, fed in pieces of every kind (copied,
// lent buffers, memory of the caller's), gives the same digest as inline.
TEST(HashThreadTest, SameDigestOnItsThreadAndInline) {
    std::vector<std::uint8_t> data((3u << 20) + 4321);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 131 + (i >> 9));
    Sha256 reference;
    reference.Update(data.data(), data.size());
    const Sha256::Digest expected = reference.Finish();
    for (const bool ownThread : {true, false}) {
        HashThread sha(ownThread);
        std::size_t at = 0;
        sha.HashCopy(data.data(), 1);
        at = 1;
        sha.HashCopy(data.data() + at, (1u << 20) + 7);  // more than one buffer
        at += (1u << 20) + 7;
        std::size_t index = 0;
        std::uint8_t* buffer = sha.Take(index);
        std::copy(data.begin() + static_cast<std::ptrdiff_t>(at), data.begin() + static_cast<std::ptrdiff_t>(at + 1000), buffer);
        sha.Hash(buffer, 1000, index);
        at += 1000;
        sha.Hash(data.data() + at, data.size() - at, HashThread::kNoBuffer);
        EXPECT_EQ(sha.Finish(), expected) << (ownThread ? "on its thread" : "inline");
    }
}
