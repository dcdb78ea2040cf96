#include "install/held_files.h"

#include "framework/fs.h"
#include "framework/thread.h"
#include "install/run_failure.h"
#include "text/messages.h"

void HeldFiles::Retry(const std::function<void()>& operation) const {
    for (;;) {
        std::uint32_t pause = 50;
        for (unsigned tried = 0;; ++tried) {
            try {
                operation();
                return;
            } catch (const CFileException& e) {
                // A folder in a file's place is refused the same way, and no
                // waiting changes that.
                if (!IsHeld(e) || FolderExists(e.m_strFileName)) throw;
                if (tried < m_tries) {
                    SleepMilliseconds(pause);
                    pause *= 2;
                    continue;
                }
                if (!m_ask || !m_ask(e.m_strFileName)) throw RunFailure{CString::Formatted(msg::kFileInUse, e.m_strFileName)};
                break;  // asked to try again: quietly first, as before
            }
        }
    }
}
