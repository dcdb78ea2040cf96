/*
 * Prints a run's progress and messages to one stream. The setters for the elapsed time and the
 * current percentage only store their text; setting the overall percentage draws all three
 * read-outs. Statuses, messages and the end of the run first close a progress line still open on
 * the terminal. One mutex guards the stored texts and the output.
 */
#include "cli/terminal_view.h"

TerminalView::TerminalView(CString gameFolder, RunRequest request, std::FILE* out, bool interactive)
    : m_folder(std::move(gameFolder)), m_request(request), m_out(out), m_interactive(interactive) {}

// Callers hold m_lock. Does nothing unless an interactive redraw left the line unfinished.
void TerminalView::EndProgressLine() {
    if (m_lineOpen) std::fputs("\n", m_out);
    m_lineOpen = false;
}

void TerminalView::SetStatus(const CString& text) {
    std::lock_guard<std::mutex> hold(m_lock);
    EndProgressLine();
    std::fprintf(m_out, "%s\n", ToUtf8(text).c_str());
    std::fflush(m_out);
    // Forgets the last read-out, so that plain output prints the next one under this status even
    // when its text is unchanged.
    m_lastLine.clear();
}

int TerminalView::ShowMessage(const CString& text, const CString& caption, unsigned flags) {
    // Nobody answers on the terminal: a held file ends the run, whose
    // failure message says so.
    if ((flags & 0xF) == kMbRetryCancel) return kIdCancel;
    std::lock_guard<std::mutex> hold(m_lock);
    EndProgressLine();
    std::fprintf(m_out, "[%s] %s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
    std::fflush(m_out);
    return kIdOk;
}

void TerminalView::SetElapsed(const CString& text) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_elapsed = text;
}

void TerminalView::SetCurrentPercent(const CString& text) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_current = text;
}

// The overall percentage is the last read-out of an update: draw then.
void TerminalView::SetOverallPercent(const CString& text) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_overall = text;
    Redraw();
}

void TerminalView::Redraw() {
    const std::string line = ToUtf8(CString(msg::kElapsedLabel) + L" " + m_elapsed + L"  " + msg::kCurrentLabel + L" " + m_current + L"  " +
                                    msg::kOverallLabel + L" " + m_overall);
    if (m_interactive) {
        // Returns to column zero and erases to the line's end, so a shorter text leaves nothing of
        // a longer one.
        std::fprintf(m_out, "\r%s\x1b[K", line.c_str());
        m_lineOpen = true;
    } else if (line != m_lastLine) {
        std::fprintf(m_out, "%s\n", line.c_str());
    }
    m_lastLine = line;
    std::fflush(m_out);
}

void TerminalView::RunFinished() {
    std::lock_guard<std::mutex> hold(m_lock);
    EndProgressLine();
}
