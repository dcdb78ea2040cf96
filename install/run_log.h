#pragma once
// The run log: "setup-log.txt", one UTF-8 text file that every run of the
// installer appends to (an installation, a restore, an update, a check), so
// that a player whose run failed can send it to the patch team. It lies
// beside the program (the distribution folder), or in the system's
// temporary folder where that folder cannot be written; never in the game
// folder.
//
// A run's entry: date and time, the program and its version, what was asked,
// the patch set's identity, the game folder, the state found for each
// archive the run rewrites (size, SHA-256 where computed, the verdict and
// how it was decided), the restore data, each phase with its duration, the
// outcome and the exact message shown. Nothing else: no user names beyond
// the folders the player chose, no environment. A log past kCapBytes is cut
// to its last runs when the next run opens it.
//
// Writing it never fails a run: a line that cannot be written is dropped.
// Calls may come from the worker and from the front end, one at a time.
#include <cstdint>
#include <mutex>

#include "framework/cstring.h"

// `path` itself when it has at most `most` characters; otherwise its root
// ("C:\", "\\server\share\"), "…\" and as many of its last folders as then
// fit before the file's name, which is always kept whole:
// "C:\…\下载\补丁\setup-log.txt".
CString ShortenedPath(const CString& path, int most);

class RunLog {
public:
    RunLog() = default;
    RunLog(const RunLog&) = delete;
    RunLog& operator=(const RunLog&) = delete;

    // Finds where the log can be written: `programFolder`, then the system's
    // temporary folder. False (the log stays off, Path() empty) when neither.
    bool Open(const CString& programFolder);
    bool IsOpen() const { return !m_path.IsEmpty(); }
    const CString& Path() const { return m_path; }

    // The entry's first lines. `program`: "Setup.exe" or "setup-cli";
    // `what`: what was asked (install, restore, check).
    void BeginRun(const wchar_t* program, const wchar_t* what, const CString& gameFolder);
    // One line of the entry.
    void Line(const CString& text);
    // A phase begins (the status line the player sees); the one before ends,
    // and its duration is written.
    void Phase(const CString& status);
    // The last lines: the outcome and the message shown.
    void EndRun(const wchar_t* outcome, const CString& message);

    // What ends a failure message: where the log is. Empty when it is off.
    // Windows (a message box): the path on a line of its own, at most
    // kShownPathLength characters (ShortenedPath).
    CString Pointer() const;
    static constexpr int kShownPathLength = 60;

    static const wchar_t* const kFileName;  // "setup-log.txt"
    static constexpr std::uint64_t kCapBytes = 1u << 20;
    // What a cut log keeps: its last runs, at most this much.
    static constexpr std::uint64_t kKeptBytes = 512u << 10;

private:
    bool TryFolder(const CString& folder);
    void Append(const std::string& utf8);
    void EndPhase();

    std::mutex m_lock;
    CString m_path;
    CString m_phase;
    std::uint32_t m_phaseStart = 0;
};
