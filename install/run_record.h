#pragma once
// The run record: a small file in the game folder that says what the run
// has begun, so that the next run knows which files are this program's and
// how to finish or undo an interrupted run (see the commit protocol in
// install_thread.cpp).
//
//   patch-setup-record 1
//   working                         the run's scratch files may exist
// or
//   patch-setup-record 1
//   commit                          every output is complete and durable;
//   00audio.rcf.new > 00audio.rcf   each pair: output > archive it replaces
//   ...
//
// It is written to "setup.record.new", flushed, and renamed over
// "setup.record", so it is always whole: the old state or the new one.
#include <vector>

#include "framework/cstring.h"

class RunRecord {
public:
    struct Move {
        CString from, to;  // names in the game folder
    };
    enum class State { none, working, committing, unreadable };

    explicit RunRecord(CString gameFolder) : m_folder(std::move(gameFolder)) {}

    // Reads the record. `unreadable`: a file of the record's name that this
    // program did not write, or names in it outside `allowedMoves`.
    State Load(const std::vector<Move>& allowedMoves);
    // The pairs of a committing record.
    const std::vector<Move>& Moves() const { return m_moves; }

    // Each writes the record durably or throws CFileException.
    void BeginWork();
    void BeginCommit(const std::vector<Move>& moves);
    // Deletes the record durably (throws); Discard never throws.
    void Remove();
    void Discard() noexcept;

    CString Path() const { return m_folder + L"\\" + kFileName; }
    CString TempPath() const { return Path() + L".new"; }

    static const wchar_t* const kFileName;

private:
    void Write(const std::string& text);

    CString m_folder;
    std::vector<Move> m_moves;
};
