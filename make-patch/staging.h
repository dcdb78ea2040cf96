#pragma once
// The output folder is never seen half made: everything is built in a
// staging folder beside OUT ("OUT.partial"), which is moved into place only
// when the patch set has been verified, and removed on any failure.
//
// The staging folder holds a marker file while it is being built, so that a
// folder left by an interrupted run is recognised as make-patch's own and
// replaced, while a folder of that name that someone else made is refused.
#include "framework/cstring.h"

namespace mp {

class Staging {
public:
    // Checks OUT (it must not exist, or be an empty folder) and creates the
    // staging folder with its marker and work folder. Fails with kExitRefused.
    explicit Staging(const CString& out);
    // Removes the staging folder unless it was published.
    ~Staging();
    Staging(const Staging&) = delete;
    Staging& operator=(const Staging&) = delete;

    const CString& Root() const { return m_root; }  // becomes OUT
    CString Work() const { return m_root + L"\\" + kWorkName; }
    const CString& Out() const { return m_out; }

    // Removes the work folder and the marker, and moves the staging folder
    // to OUT.
    void Publish();

    static const wchar_t* const kWorkName;
    static const wchar_t* const kMarkerName;

private:
    CString m_out, m_root;
    bool m_published = false;
};

// Removes a folder with everything in it; links are removed, never followed.
void RemoveFolderTree(const CString& path);
bool FolderIsEmpty(const CString& path);

}  // namespace mp
