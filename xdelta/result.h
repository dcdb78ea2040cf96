#pragma once
// The decoder's single result type: the public codes of xdelta.h.
#include "xdelta/xdelta.h"

namespace xdelta {

using Result = XdeltaResult;

}  // namespace xdelta

// Returns from the enclosing function when `expr` yields anything but
// XDELTA_OK.
#define XD_TRY(expr)                                   \
    do {                                               \
        const ::xdelta::Result xd_try_result_ = (expr); \
        if (xd_try_result_ != XDELTA_OK)               \
            return xd_try_result_;                     \
    } while (0)
