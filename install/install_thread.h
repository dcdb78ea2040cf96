#pragma once
// The installation worker: what the player asked (RunView::Request) done to
// the game folder, all or nothing.
//
// An installation: library check; the game's archives checked against the
// patch set; delta phase (00audio, 01audio, movies: each decoded from its
// patch into NAME.rcf.new beside it); art phase (the archive engine rebuilds
// "art.rcf" into "art.rcf.ready"); auxiliary phase (the four woi archives
// probed); the restore data (setup-restore\, restore_data.h), made from
// what the phases kept of each original and verified; the commit, which puts
// every new file in place; completion.
//
// A restore is an installation of the restore data's patch set: each archive
// it covers decoded from its restore patch, checked against the original it
// should give, and put in place by the same commit, which also removes the
// restore data it used. An update from an earlier release is a restore of
// the archives the earlier release changed, committed, and then an
// installation: two commits, and between them the original game.
//
// A game that already holds this release's result is complete as it is, or,
// when the view offers it, the player is asked whether to restore it.

// The worker thread: the parameter is the RunView. Returns kRunComplete
// after a complete run, kRunDeclined when the player answered a question
// with Cancel before anything was touched, kRunFailed after a failed run.
unsigned InstallThreadProc(void* parameter);

inline constexpr unsigned kRunComplete = 1;
inline constexpr unsigned kRunDeclined = 2;
inline constexpr unsigned kRunFailed = 0xFFFFFFFFu;
