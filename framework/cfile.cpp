#include "framework/cfile.h"

#include <algorithm>
#include <memory>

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

// The buffer is the call's own, as large as the copy needs up to 1 MiB and
// left uninitialised, so that small copies stay cheap. (A thread_local vector
// was destroyed at thread exit through MinGW's emulated TLS, and an exiting
// Windows program was seen to crash in that destructor.)
std::uint64_t CFile::CopyThroughBuffer(CFile& to, std::uint64_t count) {
    constexpr std::uint32_t kChunk = 1u << 20;
    const auto size = static_cast<std::size_t>(std::min<std::uint64_t>(count, kChunk));
    const std::unique_ptr<unsigned char[]> chunk(new unsigned char[size == 0 ? 1 : size]);
    std::uint64_t done = 0;
    while (done < count) {
        const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(count - done, kChunk));
        const std::uint32_t got = Read(chunk.get(), want);
        to.Write(chunk.get(), got);
        done += got;
        if (got < want) break;
    }
    return done;
}
