#pragma once
// ProgressCounters: what the installation run tells the progress monitor.
//
// Each value is written by one thread (the worker, the engine it calls, or
// the decoder library) and read by the monitor without a lock; every access
// is a single relaxed atomic load or store of one 32-bit value or pointer.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Room for the phases of a run, in order, for the overall read-out: checking
// the game, restoring archives (a restore, or an update's first commit), the
// three delta archives, the art archive, the four auxiliary archives, the
// restore data. A run plans the ones it has; the others weigh nothing.
inline constexpr std::size_t kRunPhases = 16;

struct ProgressCounters {
    // The live count of work units done in the running phase: the decoder's
    // window counter in the delta phase, the art count cell afterwards.
    std::atomic<std::uint32_t*> pCurrent{nullptr};
    // The count that makes 100 % of the running phase.
    std::atomic<std::uint32_t> nTotal{0xFFFFFFFFu};
    // Set once when the run's work is over.
    std::atomic<bool> bDone{false};

    // The overall read-out. phaseWork is each phase's share of the run (any
    // unit, the same for every phase), known before the run starts: written
    // by the worker before the monitor starts, only read afterwards. Within
    // a phase its share is taken in proportion to its count against nTotal.
    // nPhase is the phase now running, kRunPhases once the whole run's work
    // is done.
    std::array<std::uint64_t, kRunPhases> phaseWork{};
    std::atomic<std::uint32_t> nPhase{0};
};

// A count cell is a plain 32-bit value (the decoder library owns one), so it
// is read and advanced with the compiler's atomic built-ins.
inline std::uint32_t LoadCount(const std::uint32_t* cell) { return __atomic_load_n(cell, __ATOMIC_RELAXED); }
inline void AddCount(std::uint32_t* cell, std::uint32_t n) { __atomic_fetch_add(cell, n, __ATOMIC_RELAXED); }
