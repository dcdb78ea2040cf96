#pragma once
// The main window: a caption-less dialog shaped like its picture, with the
// buttons Start, Exit, ReadMe and About.
#include <vector>

#include "framework/dialog.h"
#include "res/resource.h"
#include "search/game_search.h"
#include "skin/picture_skin.h"
#include "skin/readme_file.h"

class CSetupDlg : public CDialog {
public:
    enum { IDD = IDD_SETUP_DIALOG };

    explicit CSetupDlg(CWnd* pParent = nullptr);
    ~CSetupDlg() override;

    // The installation for a chosen folder (start_install.cpp): its
    // checks, then the progress dialog. A folder this process may not write
    // leads to the program's elevated start for it, unless `relaunched`
    // says that this is that start.
    void InstallInto(const CString& folder, bool relaunched);

protected:
    // Appearance (setup_dlg_appearance.cpp).
    BOOL OnInitDialog() override;
    void OnPaint();
    HCURSOR OnQueryDragIcon();
    LRESULT OnNcHitTest(POINT point);
    void OnDestroy();

    // Start: choose the game folder, check it, run the installation.
    void OnBnClickedStart();
    // ReadMe and About (readme_about.cpp).
    void OnBnClickedReadMe();
    void OnBnClickedAbout();

    // The shell's folder browser, owned by this window. The chosen folder's
    // full path, or an empty string (cancelled, no file-system path, or the
    // browser could not start; the last with a message).
    // It opens at the best installed copy of the game the search finds
    // (browse_folder.cpp), which the player still confirms.
    CString BrowseForGameFolder();
    // The log's line for the folder of this run: where the search found it,
    // or that the player chose it by hand.
    CString FolderOrigin(const CString& folder);

    HICON m_hIcon;
    // The picture the window is, and the layout on it.
    CPictureSkin m_skin;
    // Where the ReadMe command puts its file; removed with the dialog.
    CReadMeFile m_readMe;
    // What the last search found, best first; searched once the browser opens
    // (or the log asks).
    std::vector<FoundGame> m_found;
    bool m_searched = false;

    DECLARE_MESSAGE_MAP()
};
