// Elevation: the token query and the "runas" request.
#include "framework/elevation.h"

#include <shellapi.h>

bool IsProcessElevated() {
    HANDLE token = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return false;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    // The result is kept in `ok` so that the token is closed either way; a failed query counts as
    // not elevated.
    const bool ok = ::GetTokenInformation(token, TokenElevation, &elevation, sizeof elevation, &size) != 0;
    ::CloseHandle(token);
    return ok && elevation.TokenIsElevated != 0;
}

ElevatedStart StartElevated(const CString& program, const CString& parameters, const CString& folder, HWND owner) {
    SHELLEXECUTEINFOW info{};
    info.cbSize = sizeof info;
    // NOASYNC completes the start before the call returns, so the calling thread may end right
    // afterwards. NO_UI suppresses the system's error box, leaving the return value as the only
    // report.
    info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
    info.hwnd = owner;
    info.lpVerb = L"runas";
    info.lpFile = program.GetString();
    info.lpParameters = parameters.GetString();
    info.lpDirectory = folder.GetString();
    info.nShow = SW_SHOWNORMAL;
    if (::ShellExecuteExW(&info)) return ElevatedStart::started;
    // ERROR_CANCELLED is the user's refusal at the elevation prompt.
    return ::GetLastError() == ERROR_CANCELLED ? ElevatedStart::declined : ElevatedStart::failed;
}
