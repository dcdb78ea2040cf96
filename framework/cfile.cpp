#include "framework/cfile.h"

#include <algorithm>
#include <vector>

#include "text/messages.h"

CString CFileException::GetCauseText() const {
    switch (m_cause) {
    case fileNotFound: return msg::kCauseFileNotFound;
    case badPath: return msg::kCauseBadPath;
    case accessDenied: return msg::kCauseAccessDenied;
    case sharingViolation: return msg::kCauseSharingViolation;
    case diskFull: return msg::kCauseDiskFull;
    case endOfFile: return msg::kCauseEndOfFile;
    case tooManyOpenFiles: return msg::kCauseTooManyOpenFiles;
    default: return msg::kCauseUnknown;
    }
}

std::uint64_t CFile::CopyThroughBuffer(CFile& to, std::uint64_t count) {
    constexpr std::uint32_t kChunk = 1u << 20;
    static thread_local std::vector<unsigned char> chunk(kChunk);
    std::uint64_t done = 0;
    while (done < count) {
        const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(count - done, kChunk));
        const std::uint32_t got = Read(chunk.data(), want);
        to.Write(chunk.data(), got);
        done += got;
        if (got < want) break;
    }
    return done;
}
