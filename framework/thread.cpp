/*
 * Wraps std::thread in an object that keeps the procedure's result: the new thread stores it in
 * m_result, and Wait joins before reading it, so the write is complete by then.
 */
#include "framework/thread.h"

#include <chrono>

CWinThread::CWinThread(AFX_THREADPROC proc, void* parameter)
    : m_thread([this, proc, parameter] { m_result = proc(parameter); }) {}

CWinThread::~CWinThread() { Wait(); }

unsigned CWinThread::Wait() {
    if (m_thread.joinable()) m_thread.join();
    return m_result;
}

CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* parameter) { return new CWinThread(proc, parameter); }

std::uint32_t GetMilliseconds() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, which makes the wrap.
    return static_cast<std::uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SleepMilliseconds(std::uint32_t ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
