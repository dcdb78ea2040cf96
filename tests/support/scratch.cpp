/*
 * Gives a test its own temporary working folder, plus helpers that convert paths, handle files and
 * make repeatable bytes. The current folder belongs to the whole process, so nested ScratchFolder
 * objects must end in reverse order. The file helpers take CString paths and convert them through
 * NativePath.
 */
#include "tests/support/scratch.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <stdexcept>

#include "framework/fs.h"

namespace sfs = std::filesystem;

sfs::path NativePath(const CString& path) {
#ifdef _WIN32
    return sfs::path(path.str());
#else
    return sfs::path(SystemPath(path));
#endif
}

CString FromNativePath(const sfs::path& p) {
#ifdef _WIN32
    return CString(p.wstring());
#else
    return FromUtf8(p.string());
#endif
}


ScratchFolder::ScratchFolder() {
    static std::mt19937_64 rng(std::random_device{}());
    sfs::path base = sfs::temp_directory_path();
    sfs::path dir;
    // A name already taken, perhaps by a leftover folder, is drawn again.
    do {
        dir = base / ("archive-test-" + std::to_string(rng() % 1000000000ULL));
    } while (sfs::exists(dir));
    sfs::create_directories(dir);
    // Must be read before the switch below, or the destructor would return to the folder it
    // deletes.
    m_previous = FromNativePath(sfs::current_path());
    sfs::current_path(dir);
    m_path = FromNativePath(sfs::absolute(dir));
}

ScratchFolder::~ScratchFolder() {
    std::error_code ec;
    // Leave first, since Windows does not delete a process's current folder. Errors go to ec
    // because a destructor must not throw.
    sfs::current_path(NativePath(m_previous), ec);
    // Read-only items can block deletion, so the owner's rights come back first, starting with the
    // root so that it can be listed.
    sfs::permissions(NativePath(m_path), sfs::perms::owner_all, sfs::perm_options::add, ec);
    for (auto it = sfs::recursive_directory_iterator(NativePath(m_path), ec); !ec && it != sfs::recursive_directory_iterator(); it.increment(ec))
        sfs::permissions(it->path(), sfs::perms::owner_all, sfs::perm_options::add | sfs::perm_options::nofollow, ec);
    sfs::remove_all(NativePath(m_path), ec);
}

void WriteFileBytes(const CString& path, const Bytes& data) {
    std::ofstream out(NativePath(path), std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + ToUtf8(path));
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

Bytes ReadFileBytes(const CString& path) {
    std::ifstream in(NativePath(path), std::ios::binary);
    if (!in) return {};
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool PathExists(const CString& path) {
    std::error_code ec;
    // The link itself is examined, so a dangling link still counts as existing.
    return sfs::exists(sfs::symlink_status(NativePath(path), ec));
}

void MakeFolder(const CString& path) { sfs::create_directories(NativePath(path)); }

void RemoveTree(const CString& path) {
    std::error_code ec;
    sfs::remove_all(NativePath(path), ec);
}

void MakeReadOnly(const CString& path) {
    sfs::permissions(NativePath(path), sfs::perms::owner_write | sfs::perms::group_write | sfs::perms::others_write,
                     sfs::perm_options::remove);
}

void PutU32(Bytes& b, std::size_t at, std::uint32_t v) {
    // Growth fills with zeros: writing at 2 into an empty vector leaves 6 bytes. The low byte goes
    // first, so 0x11223344 is stored as 44 33 22 11.
    if (b.size() < at + 4) b.resize(at + 4);
    for (int i = 0; i < 4; ++i) b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetU32(const Bytes& b, std::size_t at) {
    std::uint32_t v = 0;
    // Starts at the highest byte; at() throws when fewer than four bytes remain.
    for (int i = 3; i >= 0; --i) v = (v << 8) | b.at(at + static_cast<std::size_t>(i));
    return v;
}

Bytes Pattern(std::size_t size, std::uint32_t seed) {
    Bytes b(size);
    // The same seed repeats the same bytes, and a shorter pattern is a prefix of a longer one.
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (auto& c : b) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        c = static_cast<std::uint8_t>(x);
    }
    return b;
}
