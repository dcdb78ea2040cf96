/*
 * Resource numbers shared by the dialog tests and their dialog template.
 */
#pragma once
#define IDD_TEST 200
#define IDC_TEST_BUTTON 300
#define IDC_TEST_PROGRESS 301
#define IDC_TEST_TEXT 302
