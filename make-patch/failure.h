#pragma once
// How make-patch stops: one exception type, caught in main, that carries the
// exit status and the message for the user.
#include "framework/cstring.h"
#include "make-patch/messages.h"

namespace mp {

struct Failure {
    Exit exit;
    CString message;
};

[[noreturn]] inline void Fail(Exit exit, const CString& message) { throw Failure{exit, message}; }

}  // namespace mp
