#include "search/game_search.h"

#include <cwctype>

#include "framework/fs.h"

namespace {

// "\??\Z:\home\player" (the NT form Wine gives its path variables) as
// "Z:\home\player"; empty for another form (a path no drive maps).
CString DosPathOf(const CString& ntPath) {
    const std::wstring& p = ntPath.str();
    if (p.size() < 7 || p.compare(0, 4, L"\\??\\") != 0 || !std::iswalpha(p[4]) || p[5] != L':' || p[6] != L'\\') return CString();
    std::wstring path = p.substr(4);
    while (path.size() > 3 && path.back() == L'\\') path.pop_back();
    return CString(path);
}

}  // namespace

SearchPlaces UnixPlaces(EnvironmentLookup lookup) {
    SearchPlaces places;
    std::wstring home = lookup(L"HOME").str();
    while (home.size() > 1 && home.back() == L'/') home.pop_back();
    if (!home.empty() && home[0] == L'/') places.homes.push_back(CString(home));
    return places;
}

SearchPlaces WindowsPlaces(EnvironmentLookup lookup) {
    SearchPlaces places;
    places.windowsPaths = true;
    places.programData = lookup(L"ProgramData");
    // Under Wine: the Unix home, and the drive that maps "/". Wine names a
    // Unix path by the drive whose folder is its longest leading part, so
    // the data folder (under /usr or /opt) is on the drive of "/", while
    // the home may have a drive of its own.
    const CString home = DosPathOf(lookup(L"WINEHOMEDIR"));
    if (!home.IsEmpty()) places.homes.push_back(home);
    for (const wchar_t* variable : {L"WINEDATADIR", L"WINEHOMEDIR"}) {
        const CString path = DosPathOf(lookup(variable));
        if (!path.IsEmpty()) {
            places.unixRoot = path.Left(2);
            break;
        }
    }
    return places;
}

SearchPlaces SystemSearchPlaces(const RegistrySource* registry) {
#ifdef _WIN32
    SearchPlaces places = WindowsPlaces(&GetEnvironmentValue);
#else
    SearchPlaces places = UnixPlaces(&GetEnvironmentValue);
#endif
    places.registry = registry;
    return places;
}
