#pragma once
// The run's view: everything the installation worker and the progress
// monitor show or tell. The progress dialog implements it with window calls,
// the command-line front end with terminal output, tests with a recorder.
// Every call may come from the worker or the monitor thread.
#include "archive/progress_counters.h"
#include "framework/cstring.h"

class RunLog;

// Message box flags and results, with the Win32 values.
enum : unsigned {
    kMbOk = 0x00000000u,
    kMbOkCancel = 0x00000001u,
    kMbRetryCancel = 0x00000005u,
    kMbIconError = 0x00000010u,
    kMbIconQuestion = 0x00000020u,
    kMbIconWarning = 0x00000030u,
    kMbIconInformation = 0x00000040u,
};
enum : int { kIdOk = 1, kIdCancel = 2, kIdRetry = 4 };

// What the player asked of the run.
struct RunRequest {
    enum Kind { install, restore } kind = install;
    // A game that already holds this release's result: ask whether to give
    // the original back (the window does), instead of only reporting the
    // installation complete (setup-cli).
    bool offerRestore = false;
};

class RunView {
public:
    virtual ~RunView() = default;

    // The game folder exactly as the user chose it.
    virtual CString GameFolder() const = 0;
    // What the player asked for.
    virtual RunRequest Request() const { return RunRequest(); }
    // The status line: the archive being processed.
    virtual void SetStatus(const CString& text) = 0;
    // A modal message owned by the view; returns when the user answered:
    // kIdOk, or kIdCancel for a question (kMbOkCancel) declined; for
    // kMbRetryCancel kIdRetry or kIdCancel (a view nobody can answer: kIdCancel).
    virtual int ShowMessage(const CString& text, const CString& caption, unsigned flags) = 0;

    // The five read-outs of the monitor.
    virtual void SetElapsed(const CString& text) = 0;
    virtual void SetCurrentPercent(const CString& text) = 0;
    virtual void SetCurrentBar(unsigned position) = 0;
    virtual void SetOverallPercent(const CString& text) = 0;
    virtual void SetOverallBar(unsigned position) = 0;

    // The run is over (WM_RUN_FINISHED); the worker sends nothing after it.
    virtual void RunFinished() = 0;

    // The counters of the running run, written by the worker, read by the monitor.
    ProgressCounters progress;
    // The run log the front end opened for this run, or null: the worker adds
    // what it found and did, and ends every failure message with where the
    // log is.
    RunLog* log = nullptr;
};
