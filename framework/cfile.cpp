#include "framework/cfile.h"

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
