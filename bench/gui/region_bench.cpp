// Times BuildWindowRegion for the main window's picture: a hidden window of
// the picture's size gets its outline built ROUNDS times (default 5).
//   wine region-bench.exe [ROUNDS]
// Prints one line per round and the medians, in milliseconds: wall-clock
// time, and the processor time of the thread (user + kernel), which a busy
// machine disturbs less.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "framework/gdi.h"
#include "framework/wnd.h"
#include "skin/window_region.h"

namespace {
// User and kernel time of the calling thread.
double ThreadMilliseconds() {
    FILETIME created, exited, kernel, user;
    ::GetThreadTimes(::GetCurrentThread(), &created, &exited, &kernel, &user);
    auto ms = [](const FILETIME& t) {
        return static_cast<double>((static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime) / 1e4;
    };
    return ms(kernel) + ms(user);
}
}  // namespace

int wmain(int argc, wchar_t** argv) {
    const int rounds = argc > 1 ? std::max(1, _wtoi(argv[1])) : 5;
    HWND hwnd = ::CreateWindowExW(0, L"Static", L"", WS_POPUP, 0, 0, 390, 281, nullptr, nullptr,
                                  ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd) {
        std::fprintf(stderr, "region-bench: no window\n");
        return 1;
    }
    CWnd window;
    window.m_hWnd = hwnd;

    LARGE_INTEGER frequency;
    ::QueryPerformanceFrequency(&frequency);
    std::vector<double> times, cpuTimes;
    for (int i = 0; i < rounds; ++i) {
        LARGE_INTEGER start, end;
        const double cpuStart = ThreadMilliseconds();
        ::QueryPerformanceCounter(&start);
        {
            CWindowDC dc(hwnd);
            BuildWindowRegion(&window, dc.Get());
        }
        ::QueryPerformanceCounter(&end);
        cpuTimes.push_back(ThreadMilliseconds() - cpuStart);
        times.push_back(1000.0 * static_cast<double>(end.QuadPart - start.QuadPart) /
                        static_cast<double>(frequency.QuadPart));
        std::printf("round %d: %.1f ms, processor %.1f ms\n", i + 1, times.back(), cpuTimes.back());
    }
    // The region belongs to the window; check that it is the picture's outline.
    HRGN region = ::CreateRectRgn(0, 0, 0, 0);
    const int kind = ::GetWindowRgn(hwnd, region);
    RECT box{};
    ::GetRgnBox(region, &box);
    ::DeleteObject(region);
    window.m_hWnd = nullptr;
    ::DestroyWindow(hwnd);

    std::sort(times.begin(), times.end());
    std::sort(cpuTimes.begin(), cpuTimes.end());
    std::printf("BuildWindowRegion median %.1f ms, processor %.1f ms, over %d rounds (region %s, box %ld,%ld-%ld,%ld)\n",
                times[times.size() / 2], cpuTimes[cpuTimes.size() / 2], rounds,
                kind == COMPLEXREGION ? "complex" : "NOT complex", box.left, box.top, box.right, box.bottom);
    return kind == COMPLEXREGION ? 0 : 1;
}
