/*
 * Builds archives in memory for tests and reads them back. Build lays out a 56-byte header, the
 * entry count, one 12-byte record per entry (id, offset, size) and then the data; ReadRecords and
 * EntryData follow that layout in reverse.
 */
#include "tests/support/archive_builder.h"

Bytes TestArchive::Build(std::vector<std::uint32_t>* offsets) const {
    const std::uint32_t n = static_cast<std::uint32_t>(entries.size());
    const std::uint32_t directoryEnd = 60 + 12 * n;
    // Zero places the data right after the directory: at 60 + 12 * 2 = 84 for two entries.
    std::uint32_t pos = firstDataOffset ? firstDataOffset : directoryEnd;
    Bytes file = header;
    file.resize(56);
    PutU32(file, 56, n);
    file.resize(pos);
    for (std::size_t i = directoryEnd; i < pos; ++i) file[i] = static_cast<std::uint8_t>(0xA0 + i % 7);  // gap bytes

    // Data may be stored in another order than the records; offsets stay indexed by entry.
    std::vector<std::size_t> order = dataOrder;
    if (order.empty())
        for (std::size_t i = 0; i < entries.size(); ++i) order.push_back(i);
    std::vector<std::uint32_t> at(entries.size(), 0);
    for (std::size_t i : order) {
        at[i] = pos;
        file.insert(file.end(), entries[i].data.begin(), entries[i].data.end());
        pos += static_cast<std::uint32_t>(entries[i].data.size());
        file.insert(file.end(), gapBetweenEntries, 0xEE);
        pos += gapBetweenEntries;
    }
    file.insert(file.end(), tail.begin(), tail.end());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        PutU32(file, 60 + 12 * i, entries[i].id);
        PutU32(file, 64 + 12 * i, at[i]);
        PutU32(file, 68 + 12 * i, static_cast<std::uint32_t>(entries[i].data.size()));
    }
    if (offsets) *offsets = at;
    return file;
}

std::vector<Record> ReadRecords(const Bytes& archive) {
    std::vector<Record> out;
    const std::uint32_t n = GetU32(archive, 56);
    for (std::uint32_t i = 0; i < n; ++i)
        out.push_back({GetU32(archive, 60 + 12 * i), GetU32(archive, 64 + 12 * i), GetU32(archive, 68 + 12 * i)});
    return out;
}

// The record must lie within the archive, as nothing is checked here.
Bytes EntryData(const Bytes& archive, const Record& r) {
    return Bytes(archive.begin() + r.offset, archive.begin() + r.offset + r.size);
}
