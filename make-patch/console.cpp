/*
 * Prints progress for several jobs at once. Each job has a slot holding its current activity; on
 * an interactive console a ticker thread joins the active slots into one live line, and otherwise
 * each new activity is printed as a line of its own. Finished lines and the live line share the
 * output, so m_lock guards the writing and a permanent line first wipes the live one.
 */
#include "make-patch/console.h"

#include <chrono>

#include "framework/thread.h"

namespace mp {

Console::Console(std::FILE* out, bool interactive) : m_out(out), m_interactive(interactive) {
    if (m_interactive) m_ticker = std::thread([this] { Ticker(); });
}

Console::~Console() {
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_stop = true;
    }
    // The lock is released before the join, because the ticker needs it to wake up and see m_stop;
    // holding it here would deadlock.
    m_wake.notify_all();
    if (m_ticker.joinable()) m_ticker.join();
    std::lock_guard<std::mutex> hold(m_lock);
    ClearLive();
}

int Console::AddSlot(const CString& name) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_slots.push_back(std::make_unique<Slot>());
    m_slots.back()->name = name;
    return static_cast<int>(m_slots.size() - 1);
}

void Console::Activity(int slot, const CString& text, std::uint64_t total) {
    std::lock_guard<std::mutex> hold(m_lock);
    Slot& s = *m_slots[static_cast<std::size_t>(slot)];
    s.text = text;
    s.total = total;
    s.done.store(0);
    s.started = GetMilliseconds();
    s.active = true;
    if (!m_interactive) {
        std::fprintf(m_out, "%s: %s\n", ToUtf8(s.name).c_str(), ToUtf8(text).c_str());
        std::fflush(m_out);
    }
}

void Console::Progress(int slot, std::uint64_t done) { m_slots[static_cast<std::size_t>(slot)]->done.store(done); }

void Console::Idle(int slot) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_slots[static_cast<std::size_t>(slot)]->active = false;
}

void Console::Line(const CString& text) {
    std::lock_guard<std::mutex> hold(m_lock);
    // Without this the text would be written onto the live line; the ticker draws that again at
    // its next round.
    ClearLive();
    std::fprintf(m_out, "%s\n", ToUtf8(text).c_str());
    std::fflush(m_out);
}

void Console::ClearLive() {
    if (!m_liveShown) return;
    // Goes back to the first column and erases to the end of the line.
    std::fputs("\r\x1b[K", m_out);
    std::fflush(m_out);
    m_liveShown = false;
}

// Runs with m_lock held by Ticker. A slot with a total shows a percentage, capped at 100 (512 of
// 2048 gives 25%); one without shows the seconds since it started.
void Console::Redraw() {
    std::wstring line;
    const std::uint32_t now = GetMilliseconds();
    for (const auto& s : m_slots) {
        if (!s->active) continue;
        if (!line.empty()) line += L" | ";
        line += s->name.str() + L": " + s->text.str();
        if (s->total > 0) {
            const std::uint64_t done = std::min(s->done.load(), s->total);
            line += CString::Formatted(L" %u%%", static_cast<unsigned>(done * 100 / s->total)).str();
        } else {
            line += CString::Formatted(L" %u 秒", static_cast<unsigned>((now - s->started) / 1000)).str();
        }
    }
    // Written even when no slot is active, which wipes the previous live line.
    std::fprintf(m_out, "\r%s\x1b[K", ToUtf8(CString(line)).c_str());
    std::fflush(m_out);
    m_liveShown = !line.empty();
}

void Console::Ticker() {
    std::unique_lock<std::mutex> hold(m_lock);
    while (!m_stop) {
        Redraw();
        // Waiting gives up the lock, so other threads can print between redraws; the destructor's
        // notify cuts the wait short.
        m_wake.wait_for(hold, std::chrono::milliseconds(250));
    }
}

}  // namespace mp
