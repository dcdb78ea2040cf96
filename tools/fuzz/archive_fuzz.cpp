// libFuzzer target: arbitrary bytes as "art.rcf", through the directory
// reader (ReadFileHeaders, ProbeArchive) and the whole art merge
// (MergeArtArchive: unpack, plain and delta patches, assembly) with the real
// zlib and the real decoder. Built as the target archive-fuzz
// (scripts/build.sh fuzz) and run by bench/fuzz-archive.sh, with
// AddressSanitizer and UndefinedBehaviorSanitizer.
//
// The process works in the folder named by ARCHIVE_FUZZ_WORK, which holds
// the fixed patch set "patch\art" (the script makes it, on a memory file
// system so that one execution stays cheap). Each execution writes the input
// to "game\art.rcf" and checks what must hold whatever the bytes are:
//   - a directory that reads is one whose records all lie in the file;
//   - a merge that does not succeed leaves "art.rcf" byte for byte as it was;
//   - a merge that succeeds leaves a readable archive with the same header,
//     count, ids and gap bytes, never shorter, and every entry that no patch
//     file names with its old bytes;
//   - no workspace and no "art.rcf.new" stays behind.
// A broken rule aborts, so libFuzzer keeps the input like a crash.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "archive/game_file_operation.h"
#include "framework/cfile.h"
#include "framework/fs.h"

using PackFileOperation::GameFileOperation;
using Bytes = std::vector<std::uint8_t>;

extern "C" int decode(const char* source, const char* patch, const char* target);
extern "C" std::uint32_t GetTotalWindowsNum(const char* patch);
extern "C" std::uint32_t* GetCurrWindowsNum(void);

namespace {

// Entries that the fixed patch set names (a plain replacement, the delta
// patch, and a plain file whose id no seed entry has): their bytes may change.
constexpr std::uint32_t kPatchedIds[] = {0x00000002u, 0x0001ABCDu, 0x0BADF00Du};

extern "C" int ZUncompress(unsigned char* d, unsigned long* dl, const unsigned char* s, unsigned long sl) {
    uLongf n = *dl;
    const int r = uncompress(d, &n, s, sl);
    *dl = n;
    return r;
}
extern "C" int ZCompress(unsigned char* d, unsigned long* dl, const unsigned char* s, unsigned long sl) {
    uLongf n = *dl;
    const int r = compress(d, &n, s, sl);
    *dl = n;
    return r;
}
extern "C" int ZCompress2(unsigned char* d, unsigned long* dl, const unsigned char* s, unsigned long sl, int level) {
    uLongf n = *dl;
    const int r = compress2(d, &n, s, sl, level);
    *dl = n;
    return r;
}
extern "C" unsigned long ZBound(unsigned long n) { return compressBound(n); }

PatchLibraries g_libraries;

[[noreturn]] void Broken(const char* rule) {
    std::fprintf(stderr, "archive_fuzz: broken rule: %s\n", rule);
    std::abort();
}
void Require(bool holds, const char* rule) {
    if (!holds) Broken(rule);
}

std::uint32_t U32(const Bytes& b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

bool WriteAll(const char* path, const std::uint8_t* data, std::size_t size) {
    std::FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    const bool ok = (size == 0 || std::fwrite(data, 1, size, f) == size);
    return std::fclose(f) == 0 && ok;
}

Bytes ReadAll(const char* path) {
    Bytes out;
    if (std::FILE* f = std::fopen(path, "rb")) {
        std::uint8_t buffer[8192];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.insert(out.end(), buffer, buffer + n);
        std::fclose(f);
    }
    return out;
}

bool Exists(const char* path) { return ::access(path, F_OK) == 0; }

struct Record {
    std::uint32_t id, offset, size;
};

// The count as the reader sees it: the bytes at 56 that the file has, the
// missing ones zero.
std::uint32_t Count(const Bytes& file) {
    std::uint32_t count = 0;
    for (std::size_t i = 56; i < 60 && i < file.size(); ++i) count |= static_cast<std::uint32_t>(file[i]) << (8 * (i - 56));
    return count;
}

// The directory as the reader must accept it, or false.
bool SoundDirectory(const Bytes& file, std::vector<Record>& records) {
    const std::uint64_t count = Count(file);
    const std::uint64_t end = 60 + 12 * count;
    if (count != 0 && end > file.size()) return false;
    for (std::uint64_t i = 0; i < count; ++i) {
        const Record r{U32(file, 60 + 12 * i), U32(file, 64 + 12 * i), U32(file, 68 + 12 * i)};
        if (r.offset < end || std::uint64_t{r.offset} + r.size > file.size()) return false;
        records.push_back(r);
    }
    return true;
}

bool Patched(std::uint32_t id) {
    for (std::uint32_t p : kPatchedIds)
        if (p == id) return true;
    return false;
}

void CheckReader(const Bytes& input, bool sound, const std::vector<Record>& expected) {
    ProgressCounters counters;
    GameFileOperation op(g_libraries, counters);
    std::vector<GameFileOperation::FileHeader> records;
    const int read = op.ReadFileHeaders(records, L"game\\art.rcf");
    Require(read == (sound ? 1 : 0), "ReadFileHeaders accepts exactly the sound directories");
    if (read == 1) {
        Require(records.size() == expected.size(), "every record is read");
        for (std::size_t i = 0; i < records.size(); ++i) {
            Require(records[i].id == expected[i].id && records[i].offset == expected[i].offset &&
                        records[i].size == expected[i].size,
                    "records are read as they lie in the file");
            const GameFileOperation::FileHeader* found = op.Lookup(records[i].id);
            Require(found && found->id == records[i].id, "every id is indexed");
        }
        // The index refers to the last record of an id.
        for (std::size_t i = records.size(); i-- > 0;) {
            if (op.Lookup(records[i].id) == &records[i]) continue;
            for (std::size_t j = i + 1; j < records.size(); ++j)
                if (records[j].id == records[i].id) goto later;
            Broken("the index refers to the last record of an id");
        later:;
        }
    }
    Require(op.ProbeArchive(L"game", L"art") == (Count(input) != 0 ? 1 : 0), "ProbeArchive reads the count");
}

void CheckMerge(const Bytes& input, bool sound, const std::vector<Record>& records) {
    int result;
    {
        ProgressCounters counters;
        std::uint32_t cell = 0;
        counters.pCurrent = &cell;
        GameFileOperation op(g_libraries, counters);
        result = op.MergeArtArchive(L"game");
    }
    Require(!Exists("temp"), "the workspace is removed with the engine");
    Require(!Exists("game/art.rcf.new"), "no half-built archive stays");
    const Bytes after = ReadAll("game/art.rcf");
    if (!sound) Require(result == -1, "an unsound directory is refused");
    if (result != 1) {
        Require(after == input, "a failed merge leaves art.rcf byte for byte as it was");
        return;
    }
    if (records.empty()) {
        Require(after == input, "an archive without entries is left as it is");
        return;
    }

    std::vector<Record> rebuilt;
    Require(SoundDirectory(after, rebuilt), "the rebuilt directory is sound");
    Require(rebuilt.size() == records.size(), "the count is kept");
    Require(after.size() >= input.size(), "the archive is never shortened");
    std::uint32_t firstData = records[0].offset;
    for (const Record& r : records) firstData = std::min(firstData, r.offset);
    Require(std::memcmp(after.data(), input.data(), 60) == 0, "header and count are kept");
    const std::size_t directoryEnd = 60 + 12 * records.size();
    Require(std::equal(input.begin() + static_cast<std::ptrdiff_t>(directoryEnd), input.begin() + firstData,
                       after.begin() + static_cast<std::ptrdiff_t>(directoryEnd)),
            "the bytes between directory and data are kept");
    for (std::size_t i = 0; i < records.size(); ++i) {
        Require(rebuilt[i].id == records[i].id, "ids and their order are kept");
        Require(rebuilt[i].offset >= firstData, "no block lies before the first data offset");
        if (Patched(records[i].id)) continue;
        // Records sharing an id all get the data of the last one.
        std::size_t source = i;
        for (std::size_t j = i + 1; j < records.size(); ++j)
            if (records[j].id == records[i].id) source = j;
        const Record& o = records[source];
        const Record& n = rebuilt[i];
        Require(n.size == o.size && std::equal(input.begin() + o.offset, input.begin() + o.offset + o.size,
                                               after.begin() + n.offset),
                "an entry that no patch names keeps its bytes");
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* work = std::getenv("ARCHIVE_FUZZ_WORK");
    if (!work || ::chdir(work) != 0) {
        std::fprintf(stderr, "set ARCHIVE_FUZZ_WORK to a folder holding patch/art\n");
        std::exit(2);
    }
    if (!FolderExists(L"patch\\art")) {
        std::fprintf(stderr, "%s has no patch/art\n", work);
        std::exit(2);
    }
    CreateFolder(L"game");
    g_libraries.compress = ZCompress;
    g_libraries.compress2 = ZCompress2;
    g_libraries.compressBound = ZBound;
    g_libraries.uncompress = ZUncompress;
    g_libraries.decode = decode;
    g_libraries.GetTotalWindowsNum = GetTotalWindowsNum;
    g_libraries.GetCurrWindowsNum = GetCurrWindowsNum;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const Bytes input(data, data + size);
    if (!WriteAll("game/art.rcf", data, size)) Broken("the input could not be written");
    std::vector<Record> records;
    const bool sound = SoundDirectory(input, records);
    try {
        CheckReader(input, sound, records);
        CheckMerge(input, sound, records);
    } catch (const CFileException&) {
        // A refused file operation on a memory file system is not the input's doing.
        Broken("a file operation was refused");
    }
    return 0;
}
