#pragma once
// CWinThread: a worker thread whose object (and so its handle) stays valid
// until the owner deletes it, also after the thread has ended.
#include <cstdint>
#include <thread>

typedef unsigned (*AFX_THREADPROC)(void* parameter);

class CWinThread {
public:
    CWinThread(AFX_THREADPROC proc, void* parameter);
    ~CWinThread();  // waits for the thread when it was not waited for
    CWinThread(const CWinThread&) = delete;
    CWinThread& operator=(const CWinThread&) = delete;

    // Waits without a time limit until the thread has ended; returns its
    // result. Further calls return the same result at once.
    unsigned Wait();

private:
    unsigned m_result = 0;  // before m_thread: set before the thread starts
    std::thread m_thread;
};

// Starts `proc(parameter)` on a new thread with normal priority and the
// default stack. The caller owns the object.
CWinThread* AfxBeginThread(AFX_THREADPROC proc, void* parameter);

// Milliseconds from an arbitrary start, wrapping at 2^32 (timeGetTime).
std::uint32_t GetMilliseconds();
void SleepMilliseconds(std::uint32_t ms);
