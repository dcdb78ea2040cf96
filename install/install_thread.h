#pragma once
// The installation worker.
//
// Phases: library check; delta phase (00audio, 01audio, movies: each archive
// is moved aside to ".bak", decoded from it under its own name, and the
// backup deleted); art phase (the archive engine rebuilds "art.rcf");
// auxiliary phase (the four woi archives probed); completion.
//
// A phase that fails shows its message and ends the run with every archive
// either patched or as it was: a failed decode puts the backup back, a backup
// left by an interrupted run is recovered from, a refused file operation is
// caught here and what was renamed is renamed back.

// The worker thread: the parameter is the RunView. Returns 1 after a
// complete run, 0xFFFFFFFF (-1) after a failed one.
unsigned InstallThreadProc(void* parameter);
