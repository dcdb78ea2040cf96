#pragma once
// A run view that records what the worker and the monitor show.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "framework/thread.h"
#include "install/run_view.h"

class RecordingView : public RunView {
public:
    explicit RecordingView(CString folder = CString()) : m_folder(std::move(folder)) {}

    CString GameFolder() const override { return m_folder; }
    RunRequest Request() const override { return request; }
    void SetStatus(const CString& text) override {
        if (onStatus) onStatus(text);
        std::lock_guard<std::mutex> hold(m_lock);
        statuses.push_back(text);
        const std::uint32_t* cell = progress.pCurrent.load();
        countersAtStatus.push_back({progress.nTotal.load(), cell ? LoadCount(cell) : 0});
    }
    int ShowMessage(const CString& text, const CString& caption, unsigned flags) override {
        std::lock_guard<std::mutex> hold(m_lock);
        messages.push_back({text, caption, flags, progress.bDone.load(), finished, overall,
                            statuses.empty() ? CString() : statuses.back()});
        if ((flags & 0xF) == kMbRetryCancel) {
            if (onRetryQuestion) onRetryQuestion();
            return retryAnswer;
        }
        return (flags & kMbOkCancel) ? answer : kIdOk;
    }
    void SetElapsed(const CString& text) override {
        std::lock_guard<std::mutex> hold(m_lock);
        elapsed = text;
        ++m_updates;
    }
    void SetCurrentPercent(const CString& text) override { std::lock_guard<std::mutex> hold(m_lock); current = text; }
    void SetCurrentBar(unsigned p) override { std::lock_guard<std::mutex> hold(m_lock); currentBars.push_back(p); }
    void SetOverallPercent(const CString& text) override { std::lock_guard<std::mutex> hold(m_lock); overall = text; }
    void SetOverallBar(unsigned p) override { std::lock_guard<std::mutex> hold(m_lock); overallBars.push_back(p); }
    void RunFinished() override {
        std::lock_guard<std::mutex> hold(m_lock);
        finished = true;
        ++finishedCount;
    }

    void Clear() {
        currentBars.clear();
        overallBars.clear();
    }
    std::size_t Updates() const { return m_updates; }

    struct Message {
        CString text, caption;
        unsigned flags;
        bool doneWhenShown, finishedWhenShown;
        CString overallWhenShown;
        CString statusWhenShown;  // the status line under the message
    };
    RunRequest request;   // what the player asks of the run
    int answer = kIdOk;   // to a question (kMbOkCancel)
    int retryAnswer = kIdCancel;  // to the question of a held file (kMbRetryCancel)
    std::function<void()> onRetryQuestion;  // what the player does before answering it
    std::function<void(const CString&)> onStatus;  // what happens as a status is shown
    std::vector<CString> statuses;
    // (total, count) when each status was shown: the previous phase's final values.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> countersAtStatus;
    std::vector<Message> messages;
    CString elapsed = L"00:00:00", current = L"00%", overall = L"00%";
    std::vector<unsigned> currentBars, overallBars;
    bool finished = false;
    int finishedCount = 0;

private:
    CString m_folder;
    std::mutex m_lock;
    std::size_t m_updates = 0;
};
