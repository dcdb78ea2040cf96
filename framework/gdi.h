#pragma once
// Owners of GDI objects and device contexts (Windows only). Each releases
// what it holds exactly once; none can be copied.
#include <windows.h>

#include <utility>

// A GDI object (bitmap, region, brush ...) deleted with DeleteObject.
template <class H>
class CGdiHandle {
public:
    CGdiHandle() = default;
    explicit CGdiHandle(H handle) : m_handle(handle) {}
    ~CGdiHandle() { Close(); }
    CGdiHandle(const CGdiHandle&) = delete;
    CGdiHandle& operator=(const CGdiHandle&) = delete;
    CGdiHandle(CGdiHandle&& other) noexcept : m_handle(other.Detach()) {}
    CGdiHandle& operator=(CGdiHandle&& other) noexcept {
        if (this != &other) Attach(other.Detach());
        return *this;
    }

    H Get() const { return m_handle; }
    explicit operator bool() const { return m_handle != nullptr; }
    void Attach(H handle) {
        Close();
        m_handle = handle;
    }
    // Gives up ownership, for instance when the system takes the object over.
    H Detach() { return std::exchange(m_handle, nullptr); }
    void Close() {
        if (m_handle) ::DeleteObject(m_handle);
        m_handle = nullptr;
    }

private:
    H m_handle = nullptr;
};

using CBitmapHandle = CGdiHandle<HBITMAP>;
using CRegionHandle = CGdiHandle<HRGN>;

// A memory device context; an object selected into it is selected out again
// before the context is deleted.
class CMemoryDC {
public:
    explicit CMemoryDC(HDC compatibleWith) : m_dc(::CreateCompatibleDC(compatibleWith)) {}
    ~CMemoryDC() {
        if (!m_dc) return;
        if (m_previous) ::SelectObject(m_dc, m_previous);
        ::DeleteDC(m_dc);
    }
    CMemoryDC(const CMemoryDC&) = delete;
    CMemoryDC& operator=(const CMemoryDC&) = delete;

    HDC Get() const { return m_dc; }
    // Selects an object; the first object it displaced is put back at the end.
    bool Select(HGDIOBJ object) {
        if (!m_dc || !object) return false;
        HGDIOBJ old = ::SelectObject(m_dc, object);
        if (!old || old == HGDI_ERROR) return false;
        if (!m_previous) m_previous = old;
        return true;
    }

private:
    HDC m_dc;
    HGDIOBJ m_previous = nullptr;
};

// The device context of a whole window, frame included (GetWindowDC).
class CWindowDC {
public:
    explicit CWindowDC(HWND hwnd) : m_hwnd(hwnd), m_dc(::GetWindowDC(hwnd)) {}
    ~CWindowDC() {
        if (m_dc) ::ReleaseDC(m_hwnd, m_dc);
    }
    CWindowDC(const CWindowDC&) = delete;
    CWindowDC& operator=(const CWindowDC&) = delete;
    HDC Get() const { return m_dc; }

private:
    HWND m_hwnd;
    HDC m_dc;
};

// BeginPaint / EndPaint.
class CPaintDC {
public:
    explicit CPaintDC(HWND hwnd) : m_hwnd(hwnd), m_dc(::BeginPaint(hwnd, &m_ps)) {}
    ~CPaintDC() { ::EndPaint(m_hwnd, &m_ps); }
    CPaintDC(const CPaintDC&) = delete;
    CPaintDC& operator=(const CPaintDC&) = delete;
    HDC Get() const { return m_dc; }

private:
    HWND m_hwnd;
    PAINTSTRUCT m_ps{};
    HDC m_dc;
};
