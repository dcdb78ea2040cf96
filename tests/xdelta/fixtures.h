#pragma once
// The patches made by make_fixtures.py, and small file helpers on narrow
// paths (the decoder's own path type).
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/scratch.h"

struct EncoderCase {
    std::string name;
    std::uint32_t windows = 0;  // as xdelta3 printhdrs counts them
    std::string source;         // full path; empty for a patch made without one
    std::string target;         // the file the patch recreates
    std::string patch;
};

// The case of that name from the manifest; fails the test when missing.
EncoderCase FindCase(const std::string& name);
std::string FixturePath(const std::string& file);

Bytes ReadAll(const std::string& path);  // empty when missing
void WriteAll(const std::string& path, const Bytes& data);
bool Exists(const std::string& path);

// A readable comparison of two large byte strings.
std::string FirstDifference(const Bytes& actual, const Bytes& expected);
