// Resource and control ids of the installer. Included by the resource
// script and by the code.
#pragma once

#define IDD_SETUP_DIALOG     102  // the shaped main window
#define IDR_MAINFRAME        128  // icon group
#define IDB_BACKGROUND       129  // main window picture; pure green is cut out
#define IDD_STATE_DIALOG     130  // installation progress
#define IDD_ABOUTBOX         131
#define IDR_README           132  // ReadMe text, type "TEXT", GBK
#define IDB_ABOUT            135  // About box picture

// Template 102: buttons (Start is IDOK, Exit is IDCANCEL).
#define IDC_README           1002
#define IDC_ABOUT            1003

// Template 130.
#define IDC_PROGRESS_CURRENT 1000
#define IDC_PROGRESS_OVERALL 1001
#define IDC_CURRENT_LABEL    1002
#define IDC_STATUS           1003
#define IDC_CURRENT_PERCENT  1004
#define IDC_ELAPSED          1005
#define IDC_OVERALL_PERCENT  1006

// Type name of the ReadMe text resource.
#define README_RESOURCE_TYPE "TEXT"
