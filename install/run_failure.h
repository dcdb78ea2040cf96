#pragma once
// What ends a run before its work is done, thrown inside the run and caught
// at its entry (install_thread.cpp): a failure with the player's message, or
// a question the player answered with Cancel.
#include "framework/cstring.h"

struct RunFailure {
    CString message;
};

struct Declined {};
