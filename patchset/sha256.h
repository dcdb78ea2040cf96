#pragma once
// SHA-256 (FIPS 180-4), incremental. Uses the processor's SHA instructions
// where it has them (x86: SHA-NI), a portable implementation elsewhere; both
// give the same digests.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

class Sha256 {
public:
    using Digest = std::array<std::uint8_t, 32>;

    Sha256();
    void Update(const void* data, std::size_t size);
    // The digest of everything given so far; the object must not be updated
    // after it.
    Digest Finish();

    // Lower-case hexadecimal, 64 characters.
    static std::string Hex(const Digest& digest);
    // False unless `text` is exactly 64 hexadecimal digits (either case).
    static bool ParseHex(const std::string& text, Digest& digest);

    // Whether the accelerated path is in use (for the benchmark's report).
    static bool Accelerated();
    // Tests run both implementations on a machine that has the instructions.
    static void UsePortableForTesting(bool portable);

private:
    void Blocks(const std::uint8_t* data, std::size_t count);

    std::uint32_t m_state[8];
    std::uint8_t m_pending[64];
    std::size_t m_pendingSize = 0;
    std::uint64_t m_length = 0;  // bytes
};
