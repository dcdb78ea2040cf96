#include "framework/cfile.h"

#include <algorithm>
#include <vector>

CString CFileException::GetCauseText() const {
    switch (m_cause) {
    case fileNotFound: return L"找不到文件";
    case badPath: return L"路径无效";
    case accessDenied: return L"拒绝访问";
    case sharingViolation: return L"文件正被其他程序使用";
    case diskFull: return L"磁盘空间不足";
    case endOfFile: return L"文件意外结束";
    case tooManyOpenFiles: return L"打开的文件过多";
    default: return L"未知错误";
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
