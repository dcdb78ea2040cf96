#pragma once
// Files held by another program: a running game holds its archives open, and
// virus scanners, search indexers and cloud clients hold a file for a moment
// after it is written. A file operation refused for that (a sharing
// violation, or access denied) is tried again quietly for a few seconds, in
// short, growing pauses; when it still is refused, the player is asked
// whether to try again (after closing the game) or to stop.
#include <cstdint>
#include <functional>

#include "framework/cfile.h"
#include "framework/cstring.h"

class HeldFiles {
public:
    // Shows the question for the file and says whether to try again; empty:
    // nobody to ask (stop after the quiet tries).
    using Ask = std::function<bool(const CString& file)>;
    // The pauses between the quiet tries, in milliseconds: 50, 100, ...
    // doubling, `tries` of them (3.15 s in all with the default).
    explicit HeldFiles(Ask ask = {}, unsigned tries = 6) : m_ask(std::move(ask)), m_tries(tries) {}

    // Runs `operation`, again while it throws a CFileException of a held
    // file. A held file that stays held and is not to be tried again ends
    // in RunFailure with the message for a file in use; any other exception
    // passes through.
    void Retry(const std::function<void()>& operation) const;

    // A sharing violation; on Windows also access denied, which a file
    // that another program is deleting or scanning gives for a moment (on
    // POSIX it is a matter of rights, or of an item that is not a file,
    // which no waiting changes).
    static bool IsHeld(const CFileException& e) {
#ifdef _WIN32
        if (e.m_cause == CFileException::accessDenied) return true;
#endif
        return e.m_cause == CFileException::sharingViolation;
    }

private:
    Ask m_ask;
    unsigned m_tries;
};
