#pragma once
// Writes small game archives for tests: arbitrary header and gap bytes,
// entries placed anywhere (data order independent of directory order), a
// trailing tail.
#include <cstdint>
#include <vector>

#include "tests/support/scratch.h"

struct TestEntry {
    std::uint32_t id;
    Bytes data;
};

struct TestArchive {
    Bytes header = Pattern(56, 99);  // bytes 0..55
    std::vector<TestEntry> entries;  // directory order
    std::uint32_t firstDataOffset = 0;  // 0: directly behind the directory
    std::vector<std::size_t> dataOrder;  // order of the data in the file; empty: directory order
    std::uint32_t gapBetweenEntries = 0;
    Bytes tail;

    // The file bytes; `offsets` receives each entry's offset.
    Bytes Build(std::vector<std::uint32_t>* offsets = nullptr) const;
};

struct Record {
    std::uint32_t id, offset, size;
    bool operator==(const Record& o) const { return id == o.id && offset == o.offset && size == o.size; }
};

std::vector<Record> ReadRecords(const Bytes& archive);
Bytes EntryData(const Bytes& archive, const Record& r);
