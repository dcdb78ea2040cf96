#include "install/run_record.h"

#include <algorithm>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "framework/cfile.h"
#include "framework/fs.h"

const wchar_t* const RunRecord::kFileName = L"setup.record";

namespace {
const char kMagic[] = "patch-setup-record 2";
// The format of the earlier releases: the same lines without digests.
const char kMagicWithoutDigests[] = "patch-setup-record 1";
// The commit line of each kind of run.
const char* const kCommitLines[] = {"commit", "commit restore", "commit restore, then install"};
constexpr std::uint32_t kMaxSize = 16384;

// "NAME SIZE SHA256" split into the name and its digest.
bool SplitDigest(const std::string& text, std::string& name, FileDigest& digest) {
    const std::size_t sha = text.rfind(' ');
    if (sha == std::string::npos || sha == 0) return false;
    const std::size_t size = text.rfind(' ', sha - 1);
    if (size == std::string::npos) return false;
    PatchManifest read;
    const std::string line = "format 1\nfile x " + text.substr(size + 1) + "\n";
    if (text.find('\n') != std::string::npos || ParseManifest(line, read) != ManifestStatus::ok || read.files.size() != 1)
        return false;
    name = text.substr(0, size);
    digest = read.files[0].digest;
    return true;
}

std::string DigestText(const FileDigest& d) { return " " + std::to_string(d.size) + " " + Sha256::Hex(d.sha); }
}  // namespace

const FileDigest* RunRecord::Commit::DigestOf(const CString& name) const {
    for (const auto& d : digests)
        if (d.first == name) return &d.second;
    return nullptr;
}

void RunRecord::Commit::Bind(const CString& name, const FileDigest& digest) {
    for (auto& d : digests)
        if (d.first == name) {
            d.second = digest;
            return;
        }
    digests.push_back({name, digest});
}

RunRecord::State RunRecord::Load(const Commit& allowed) {
    m_commit = Commit();
    CFile file;
    CFileException why(CFileException::none, 0, Path());
    if (!file.Open(Path(), CFile::modeRead | CFile::shareDenyWrite, &why)) {
        if (why.m_cause == CFileException::fileNotFound) return State::none;
        // A link, a folder or a special file at the record's name: not a
        // record of this protocol's (never followed or read).
        if (why.m_cause == CFileException::genericException || why.m_cause == CFileException::badPath) return State::unreadable;
        throw why;
    }
    const std::uint64_t length = file.GetLength();
    if (length > kMaxSize) return State::unreadable;
    std::string text(static_cast<std::size_t>(length), '\0');
    if (file.Read(&text[0], static_cast<std::uint32_t>(length)) != length) return State::unreadable;
    file.Close();
    return Parse(text, allowed, m_commit);
}

RunRecord::State RunRecord::Parse(const std::string& text, const Commit& allowed, Commit& result) {
    result = Commit();
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || (line != kMagic && line != kMagicWithoutDigests)) return State::unreadable;
    const bool withDigests = line == kMagic;
    if (!std::getline(in, line)) return State::unreadable;
    if (line == "working") return in.peek() == EOF ? State::working : State::unreadable;
    Commit commit;
    const auto kind = std::find(std::begin(kCommitLines), std::end(kCommitLines), line);
    if (kind == std::end(kCommitLines)) return State::unreadable;
    commit.run = static_cast<Run>(kind - std::begin(kCommitLines));
    const std::string kDelete = "delete ";
    // Each name once: a commit renames or deletes a file at most once.
    const auto named = [&commit](const CString& name) {
        for (const Move& m : commit.moves)
            if (m.from == name || m.to == name) return true;
        for (const CString& d : commit.deletes)
            if (d == name) return true;
        return false;
    };
    while (std::getline(in, line)) {
        std::string rest = line;
        FileDigest digest;
        const bool isDelete = line.compare(0, kDelete.size(), kDelete) == 0;
        if (isDelete) rest = line.substr(kDelete.size());
        if (withDigests) {
            std::string name;
            if (!SplitDigest(rest, name, digest)) return State::unreadable;
            rest = name;
        }
        if (isDelete) {
            const CString name = FromUtf8(rest);
            bool known = false;
            for (const CString& a : allowed.deletes) known = known || a == name;
            if (!known || named(name)) return State::unreadable;
            commit.deletes.push_back(name);
            if (withDigests) commit.Bind(name, digest);
            continue;
        }
        const std::size_t arrow = rest.find(" > ");
        if (arrow == std::string::npos || !commit.deletes.empty()) return State::unreadable;
        const Move move{FromUtf8(rest.substr(0, arrow)), FromUtf8(rest.substr(arrow + 3))};
        bool known = false;
        for (const Move& a : allowed.moves) known = known || (a.from == move.from && a.to == move.to);
        if (!known || named(move.from) || named(move.to)) return State::unreadable;
        commit.moves.push_back(move);
        if (withDigests) commit.Bind(move.from, digest);
    }
    result = commit;
    return State::committing;
}

void RunRecord::Write(const std::string& text) {
    CFile file;
    CFileException why(CFileException::none, 0, TempPath());
    if (!file.Open(TempPath(), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &why)) throw why;
    try {
        file.Write(text.data(), static_cast<std::uint32_t>(text.size()));
        file.Flush();
        file.Close();
    } catch (const CFileException&) {
        file.Abort();
        DeleteFileQuietly(TempPath());  // a full disk: nothing half-written stays
        throw;
    }
    CFile::Replace(TempPath(), Path());  // durable when it returns
}

void RunRecord::BeginWork() { Write(std::string(kMagic) + "\nworking\n"); }

std::string RunRecord::Format(const Commit& commit) {
    std::string text = std::string(kMagic) + "\n" + kCommitLines[static_cast<int>(commit.run)] + "\n";
    const auto digest = [&commit](const CString& name) {
        const FileDigest* d = commit.DigestOf(name);
        if (!d) throw std::logic_error("a commit names a file without its digest");
        return DigestText(*d);
    };
    for (const Move& m : commit.moves) text += ToUtf8(m.from) + " > " + ToUtf8(m.to) + digest(m.from) + "\n";
    for (const CString& name : commit.deletes) text += "delete " + ToUtf8(name) + digest(name) + "\n";
    return text;
}

void RunRecord::BeginCommit(const Commit& commit) {
    Write(Format(commit));
    m_commit = commit;
}

void RunRecord::Remove() {
    if (FileExists(Path())) CFile::Remove(Path());
    if (!FlushFolder(m_folder)) throw CFileException(CFileException::genericException, 0, m_folder);
}

void RunRecord::Discard() noexcept {
    DeleteFileQuietly(TempPath());
    DeleteFileQuietly(Path());
    FlushFolder(m_folder);
}
