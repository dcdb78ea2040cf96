/*
 * Keeps the state of a run in a small text file, so that work cut short can be told from a commit
 * cut short. BeginWork writes the working state, BeginCommit replaces it with the moves and
 * deletes to carry out, and Remove or Discard ends it. Both writers go through Write, which fills
 * a temporary file and then swaps it in. Load parses the text back and accepts only the moves and
 * deletes its caller allows.
 */
#include "install/run_record.h"

#include <algorithm>
#include <iterator>
#include <sstream>

#include "framework/cfile.h"
#include "framework/fs.h"

const wchar_t* const RunRecord::kFileName = L"setup.record";

namespace {
const char kMagic[] = "patch-setup-record 1";
// The commit line of each kind of run.
const char* const kCommitLines[] = {"commit", "commit restore", "commit restore, then install"};
constexpr std::uint32_t kMaxSize = 4096;
}  // namespace

RunRecord::State RunRecord::Load(const Commit& allowed) {
    // Cleared first and set again only at the end, so every result but `committing` leaves an
    // empty commit.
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

    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kMagic || !std::getline(in, line)) return State::unreadable;
    // getline has consumed the newline, so any further byte makes the record unreadable.
    if (line == "working") return in.peek() == EOF ? State::working : State::unreadable;
    Commit commit;
    const auto kind = std::find(std::begin(kCommitLines), std::end(kCommitLines), line);
    if (kind == std::end(kCommitLines)) return State::unreadable;
    // The line's index is the Run value, and BeginCommit indexes the same table: its order must
    // match the enum.
    commit.run = static_cast<Run>(kind - std::begin(kCommitLines));
    const std::string kDelete = "delete ";
    while (std::getline(in, line)) {
        if (line.compare(0, kDelete.size(), kDelete) == 0) {
            const CString name = FromUtf8(line.substr(kDelete.size()));
            bool known = false;
            for (const CString& a : allowed.deletes) known = known || a == name;
            if (!known) return State::unreadable;
            commit.deletes.push_back(name);
            continue;
        }
        const std::size_t arrow = line.find(" > ");
        // Moves precede deletes, as BeginCommit writes them. In "art.rcf.new > art.rcf" the arrow
        // is at 11, so the target starts at 14.
        if (arrow == std::string::npos || !commit.deletes.empty()) return State::unreadable;
        const Move move{FromUtf8(line.substr(0, arrow)), FromUtf8(line.substr(arrow + 3))};
        bool known = false;
        for (const Move& a : allowed.moves) known = known || (a.from == move.from && a.to == move.to);
        // One unknown pair rejects the whole record; no partial commit is returned.
        if (!known) return State::unreadable;
        commit.moves.push_back(move);
    }
    m_commit = commit;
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
        // The exclusive handle must be given up first, or Windows would refuse the delete.
        file.Abort();
        DeleteFileQuietly(TempPath());  // a full disk: nothing half-written stays
        throw;
    }
    CFile::Replace(TempPath(), Path());  // durable when it returns
}

void RunRecord::BeginWork() { Write(std::string(kMagic) + "\nworking\n"); }

void RunRecord::BeginCommit(const Commit& commit) {
    std::string text = std::string(kMagic) + "\n" + kCommitLines[static_cast<int>(commit.run)] + "\n";
    for (const Move& m : commit.moves) text += ToUtf8(m.from) + " > " + ToUtf8(m.to) + "\n";
    for (const CString& name : commit.deletes) text += "delete " + ToUtf8(name) + "\n";
    Write(text);
    // Set only after Write returns, so a failed write leaves the previous commit in memory.
    m_commit = commit;
}

void RunRecord::Remove() {
    if (FileExists(Path())) CFile::Remove(Path());
    // Flushed even when no record was there; unlike in Discard, a failure is reported.
    if (!FlushFolder(m_folder)) throw CFileException(CFileException::genericException, 0, m_folder);
}

void RunRecord::Discard() noexcept {
    DeleteFileQuietly(TempPath());
    DeleteFileQuietly(Path());
    FlushFolder(m_folder);
}
