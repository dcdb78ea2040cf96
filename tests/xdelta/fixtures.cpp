/*
 * Finds encoder cases in a text manifest and reads, writes and compares whole files. FindCase
 * expands the manifest's file names with FixturePath, so its results can go straight to ReadAll.
 * Problems are reported through GoogleTest, so FindCase and WriteAll belong inside a running test.
 */
#include "tests/xdelta/fixtures.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#ifndef XDELTA_FIXTURES
#error "XDELTA_FIXTURES must name the folder made by make_fixtures.py"
#endif

std::string FixturePath(const std::string& file) { return std::string(XDELTA_FIXTURES) + "/" + file; }

EncoderCase FindCase(const std::string& name) {
    std::ifstream manifest(FixturePath("cases.txt"));
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        EncoderCase c;
        std::string source, target;
        // Lines with fewer than four readable fields are skipped like other names; the first match
        // wins.
        if (!(fields >> c.name >> c.windows >> source >> target) || c.name != name) continue;
        c.source = source == "-" ? std::string() : FixturePath(source);
        c.target = FixturePath(target);
        c.patch = FixturePath(name + ".patch");
        return c;
    }
    // ADD_FAILURE lets the test run on, so callers can check for the empty name returned below.
    ADD_FAILURE() << "no fixture case " << name << " in " << FixturePath("cases.txt")
                  << " (made by the xdelta_fixtures test)";
    return EncoderCase();
}

Bytes ReadAll(const std::string& path) {
    // Opening at the end makes tellg the file's size; seekg then rewinds for the read.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    Bytes data(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return data;
}

void WriteAll(const std::string& path, const Bytes& data) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    // A failed ASSERT_TRUE returns from this function only; the calling test continues.
    ASSERT_TRUE(out.good()) << "cannot write " << path;
}

bool Exists(const std::string& path) { return std::ifstream(path, std::ios::binary).good(); }

std::string FirstDifference(const Bytes& actual, const Bytes& expected) {
    std::ostringstream s;
    s << "size " << actual.size() << ", expected " << expected.size();
    // Stops at the shorter length, so when one is a prefix of the other only the sizes tell them
    // apart.
    for (std::size_t i = 0; i < actual.size() && i < expected.size(); ++i) {
        if (actual[i] != expected[i]) {
            s << "; first difference at byte " << i;
            break;
        }
    }
    return s.str();
}
