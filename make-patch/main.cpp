// make-patch: turns an original and a translated game folder into the patch
// distribution that the installer reads, verified before it is put in place.
//
//   make-patch [--xdelta3 PATH] [--installer DIR] [--verify-install] [--fast]
//              ORIGINAL_GAME TRANSLATED_GAME OUT
//   make-patch [OPTIONS] --build NAME ORIGINAL_GAME TRANSLATED_GAME
//              [--build NAME ORIGINAL_GAME TRANSLATED_GAME]... OUT
//
// The second form makes one distribution for several builds of the game.
//
// Exit status: 0 made and verified; 1 the game folders or OUT were refused;
// 2 a bad command line; 3 xdelta3 missing or failed; 4 the verification
// failed; 5 a file, library or memory error. On any failure OUT is left as
// it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include <io.h>
#include <windows.h>
#define IsTerminal(f) (_isatty(_fileno(f)) != 0)
#else
#include <unistd.h>
#define IsTerminal(f) (::isatty(::fileno(f)) != 0)
#endif

#include "framework/cfile.h"
#include "make-patch/failure.h"
#include "make-patch/make_patch.h"
#include "make-patch/messages.h"
#include "patchset/game_builds.h"

namespace {

const char* const kUsage =
    "用法：make-patch [选项] 原版游戏文件夹 译本游戏文件夹 输出文件夹\n"
    "      make-patch [选项] --build 版本名称 原版游戏文件夹 译本游戏文件夹 [--build ...]... 输出文件夹\n"
    "  由原版与汉化后的游戏文件夹生成安装程序读取的补丁发行包（输出文件夹/patch/...），\n"
    "  生成后先校验，校验通过才放到输出文件夹。输出文件夹必须不存在或为空。\n"
    "  --build 可以重复：一个发行包支持游戏的多个版本（如 retail-1.0、store-1.1），安装程序按游戏文件识别版本；\n"
    "  版本名称只能使用英文字母、数字、“.”、“-”、“_”\n"
    "选项：\n"
    "  --xdelta3 路径      使用指定的 xdelta3（默认在 PATH 中查找）\n"
    "  --installer 文件夹  同时复制其中的 Setup.exe、zlib1.dll、Xdelta.dll，使输出文件夹可直接打包发布\n"
    "  --verify-install    另外在原版的临时副本上实际安装一遍，并与译本逐一比较\n"
    "  --fast              每个差异补丁只用 xdelta3 的默认编码（快，补丁较大；用于测试）。\n"
    "                      默认逐一尝试安装程序能读取的几种编码，保留通过校验的最小者\n"
    "退出码：0 成功；1 输入不符合要求；2 命令行有误；3 xdelta3 缺失或失败；4 校验失败；5 读写文件、解码库或内存错误\n";

int Usage(int code) {
    std::fputs(kUsage, code == 0 ? stdout : stderr);
    return code;
}

int Run(const std::vector<CString>& args) {
    mp::Options options;
    std::vector<CString> positional;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const CString& a = args[i];
        if (a == L"--help" || a == L"-h") return Usage(0);
        if (a == L"--verify-install") {
            options.verifyInstall = true;
        } else if (a == L"--fast") {
            options.fast = true;
        } else if (a == L"--xdelta3" || a == L"--installer") {
            if (i + 1 >= args.size() || args[i + 1].IsEmpty()) return Usage(mp::kExitUsage);
            (a == L"--xdelta3" ? options.xdelta3 : options.installer) = args[++i];
        } else if (a == L"--build") {
            if (i + 3 >= args.size()) return Usage(mp::kExitUsage);
            options.builds.push_back({args[i + 1], args[i + 2], args[i + 3]});
            i += 3;
        } else if (a == L"--") {
            positional.insert(positional.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            break;
        } else if (a.GetLength() > 1 && a.str()[0] == L'-') {
            return Usage(mp::kExitUsage);
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != (options.builds.empty() ? 3u : 1u)) return Usage(mp::kExitUsage);
    for (const CString& p : positional)
        if (p.IsEmpty()) return Usage(mp::kExitUsage);
    for (std::size_t k = 0; k < options.builds.size(); ++k) {
        const mp::BuildInput& b = options.builds[k];
        if (b.original.IsEmpty() || b.translated.IsEmpty()) return Usage(mp::kExitUsage);
        CString refusal;
        if (!IsBuildName(ToUtf8(b.name))) refusal = CString::Formatted(mp::text::kBuildNameInvalid, b.name);
        for (std::size_t j = 0; j < k && refusal.IsEmpty(); ++j)
            if (options.builds[j].name == b.name) refusal = CString::Formatted(mp::text::kBuildNameTwice, b.name);
        if (!refusal.IsEmpty()) {
            std::fprintf(stderr, "%s\n", ToUtf8(refusal).c_str());
            return Usage(mp::kExitUsage);
        }
    }
    if (options.builds.empty()) {
        options.original = positional[0];
        options.translated = positional[1];
    }
    options.out = positional.back();

    mp::Console console(stdout, IsTerminal(stdout));
    try {
        mp::MakePatch(options, console);
        return mp::kExitOk;
    } catch (const mp::Failure& f) {
        console.Line(L"错误：" + f.message);
        console.Line(mp::text::kNothingLeft);
        return f.exit;
    } catch (const CFileException& e) {
        console.Line(L"错误：" + CString::Formatted(mp::text::kFileError, e.m_strFileName, e.GetCauseText()));
        console.Line(mp::text::kNothingLeft);
        return mp::kExitSystem;
    } catch (const std::bad_alloc&) {
        console.Line(CString(L"错误：") + mp::text::kOutOfMemory);
        console.Line(mp::text::kNothingLeft);
        return mp::kExitSystem;
    }
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    // The texts are printed as UTF-8; the live progress line uses VT sequences.
    ::SetConsoleOutputCP(CP_UTF8);
    HANDLE console = ::GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD mode = 0;
    if (::GetConsoleMode(console, &mode)) ::SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    std::vector<CString> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return Run(args);
}
#else
int main(int argc, char** argv) {
    // xdelta3 allocates and clears hash tables of hundreds of MiB at -9;
    // in transparent huge pages that costs it about half the time (a fault
    // per 2 MiB instead of per 4 KiB). Its output is the same. A setting of
    // the user's own is kept.
    ::setenv("GLIBC_TUNABLES", "glibc.malloc.hugetlb=1", 0);
    std::vector<CString> args;
    for (int i = 1; i < argc; ++i) args.push_back(FromUtf8(argv[i]));
    return Run(args);
}
#endif
