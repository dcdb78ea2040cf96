#pragma once
// The run's view on a terminal: the status line and the progress read-outs
// redrawn in place on one line when the output is a terminal, plain lines
// otherwise; message boxes printed and answered at once (a question with
// OK: the command line asked for the run).
#include <cstdio>
#include <mutex>

#include "install/run_view.h"
#include "text/messages.h"

class TerminalView : public RunView {
public:
    TerminalView(CString gameFolder, RunRequest request, std::FILE* out, bool interactive);

    CString GameFolder() const override { return m_folder; }
    RunRequest Request() const override { return m_request; }
    void SetStatus(const CString& text) override;
    int ShowMessage(const CString& text, const CString& caption, unsigned flags) override;
    void SetElapsed(const CString& text) override;
    void SetCurrentPercent(const CString& text) override;
    void SetCurrentBar(unsigned) override {}
    void SetOverallPercent(const CString& text) override;
    void SetOverallBar(unsigned) override {}
    void RunFinished() override;

private:
    void Redraw();  // with m_lock held
    void EndProgressLine();

    const CString m_folder;
    const RunRequest m_request;
    std::FILE* const m_out;
    const bool m_interactive;
    std::mutex m_lock;
    CString m_elapsed = L"00:00:00", m_current = msg::kNothingCounted, m_overall = msg::kNothingCounted;
    std::string m_lastLine;
    bool m_lineOpen = false;
};
