#pragma once
// The installation worker.
//
// Phases: library check; delta phase (00audio, 01audio, movies: each archive
// is moved aside to ".bak", decoded from it under its own name, and the
// backup deleted); art phase (the archive engine rebuilds "art.rcf");
// auxiliary phase (the four woi archives probed); completion.
//
// The run is all or nothing. The backups of the delta archives stay, and the
// rebuilt "art.rcf" waits as "art.rcf.ready", until every archive is done;
// then the backups are deleted and "art.rcf.ready" replaces "art.rcf". A
// phase that fails (a failed decode, a failed merge, a refused file
// operation) shows its message and puts back every original. A backup left
// by an interrupted run is the original and is decoded from again; a left
// "art.rcf.ready" means that the interrupted run had finished its work, and
// its commit is completed.

// The worker thread: the parameter is the RunView. Returns 1 after a
// complete run, 0xFFFFFFFF (-1) after a failed one.
unsigned InstallThreadProc(void* parameter);
