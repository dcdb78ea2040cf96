#pragma once
// The program's version, as the run log names it. res/setup.rc carries the
// same number in its version record (a test compares the two).

inline constexpr const wchar_t* kProgramVersion = L"1.1.0.0";
