#pragma once
// Progress on the terminal. Jobs that run side by side each own a slot; on a
// terminal a live line shows every slot's activity and is redrawn in place
// four times a second; otherwise each new activity is printed once as a
// line. Messages and the summary are printed as whole lines. Safe to call
// from any thread.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/cstring.h"

namespace mp {

class Console {
public:
    Console(std::FILE* out, bool interactive);
    ~Console();
    Console(const Console&) = delete;
    Console& operator=(const Console&) = delete;

    int AddSlot(const CString& name);
    // What the slot does now; `done` of `total` units (total 0: no
    // percentage, the seconds since the activity began instead).
    void Activity(int slot, const CString& text, std::uint64_t total = 0);
    void Progress(int slot, std::uint64_t done);
    void Idle(int slot);
    void Line(const CString& text);

private:
    struct Slot {
        CString name, text;
        std::uint64_t total = 0;
        std::atomic<std::uint64_t> done{0};
        std::uint32_t started = 0;
        bool active = false;
    };
    void Ticker();
    void Redraw();  // with m_lock held
    void ClearLive();

    std::FILE* m_out;
    bool m_interactive;
    std::mutex m_lock;
    std::vector<std::unique_ptr<Slot>> m_slots;
    bool m_liveShown = false;
    bool m_stop = false;
    std::condition_variable m_wake;
    std::thread m_ticker;
};

}  // namespace mp
