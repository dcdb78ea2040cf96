#pragma once
// Texts of make-patch. The tool speaks to the people who make a patch; like
// the installer it speaks Chinese.

namespace mp {

// Exit status.
enum Exit : int {
    kExitOk = 0,
    kExitRefused = 1,    // the game folders or OUT are not what a patch can be made from or into
    kExitUsage = 2,      // a bad command line
    kExitEncoder = 3,    // xdelta3 is missing or failed
    kExitVerify = 4,     // the made patch does not install to the translated game
    kExitSystem = 5,     // a file could not be read or written, a library is missing, no memory
};

namespace text {
inline constexpr const wchar_t* kOriginalSide = L"原版游戏文件夹";
inline constexpr const wchar_t* kTranslatedSide = L"译本游戏文件夹";
// %s: side, %s: folder, %s: archive
inline constexpr const wchar_t* kMissingArchive = L"%s \"%s\" 中缺少 %s。";
inline constexpr const wchar_t* kNotAFolder = L"%s \"%s\" 不存在或不是文件夹。";
inline constexpr const wchar_t* kSameFolder = L"原版与译本是同一个文件夹，无法生成补丁。";
inline constexpr const wchar_t* kOutNotEmpty = L"输出文件夹 \"%s\" 已存在且不是空的。请指定一个新的或空的文件夹。";
inline constexpr const wchar_t* kStagingForeign =
    L"临时文件夹 \"%s\" 已存在，但不是 make-patch 留下的。请先移走或删除它。";
// %s: side, %s: cause
inline constexpr const wchar_t* kDirectoryDamaged = L"%s中的 art.rcf 已损坏：%s。";
inline constexpr const wchar_t* kDirectoryDoesNotFit = L"目录超出了文件末尾";
inline constexpr const wchar_t* kDirectoryPointsOutside = L"有条目指向目录之内或文件之外";
inline constexpr const wchar_t* kDirectoryTooLarge = L"目录太大，内存不足";
inline constexpr const wchar_t* kCountDiffers =
    L"译本 art.rcf 有 %u 个条目，原版有 %u 个。安装程序不能增加或删除条目，补丁未生成。";
inline constexpr const wchar_t* kEntriesDiffer =
    L"译本 art.rcf 的条目 id 与原版不同。安装程序不能增加、删除或重排条目，补丁未生成。";
inline constexpr const wchar_t* kAddedIds = L"译本新增的条目 id：%s。";
inline constexpr const wchar_t* kRemovedIds = L"译本缺少的条目 id：%s。";
inline constexpr const wchar_t* kOrderDiffers =
    L"译本 art.rcf 的条目顺序与原版不同，安装程序不能重排条目，补丁未生成。顺序不同的位置（序号：原版 id / 译本 id）：%s。";
inline constexpr const wchar_t* kSharedIdDiffers =
    L"译本 art.rcf 中以下 id 各有多条记录且内容不同：%s。安装程序为同一 id 的所有记录写入同一份内容，请让这些记录内容一致后重试。";
inline constexpr const wchar_t* kTooLarge = L"按安装程序的布局重建后 art.rcf 将超过 4 GiB，安装程序无法写入，补丁未生成。";
inline constexpr const wchar_t* kAuxDiffers = L"警告：译本的 %s 与原版不同。安装程序不修改这个文件，这一改动不会到达玩家。";
inline constexpr const wchar_t* kHeaderDiffers =
    L"警告：译本 art.rcf 的文件头（前 56 字节）与原版不同。安装程序保留原版的文件头，这一改动不会到达玩家。";
inline constexpr const wchar_t* kEncoderMissing = L"找不到 xdelta3。请安装 xdelta3，或用 --xdelta3 指定它的路径。";
// %s: what was encoded, %d: exit status
inline constexpr const wchar_t* kEncoderFailed = L"xdelta3 为 %s 生成补丁失败（退出码 %d）。";
inline constexpr const wchar_t* kEncoderKilled = L"xdelta3 为 %s 生成补丁时被中止。";
// %s, %s: the two library names
inline constexpr const wchar_t* kLibrariesMissing =
    L"无法加载 %s 或 %s。make-patch 用它们校验补丁，请让它们与 make-patch 位于同一文件夹。";
inline constexpr const wchar_t* kInstallerFileMissing = L"安装程序文件夹 \"%s\" 中缺少 %s。";
// %s: file, %s: cause
inline constexpr const wchar_t* kFileError = L"读写文件 \"%s\" 时出错：%s。";
inline constexpr const wchar_t* kOutOfMemory = L"内存不足。";
// Several builds (--build). %s: the build's name
inline constexpr const wchar_t* kMakingBuild = L"== 版本 %s：生成并校验 ==";
inline constexpr const wchar_t* kBuildSummary = L"版本 %s：";
// %s: the archive; an earlier build has the same original and translation.
inline constexpr const wchar_t* kDeltaReused = L"%s：原版与译本都与先前的版本相同，沿用其已校验的补丁";
inline constexpr const wchar_t* kBuildNameInvalid = L"版本名称 \"%s\" 无效：只能使用英文字母、数字、“.”、“-”、“_”，最多 64 个字符。";
inline constexpr const wchar_t* kBuildNameTwice = L"版本名称 \"%s\" 出现了两次。";
// %s: the build, %u: its own files, %s: their bytes, %u: files shared with earlier builds
inline constexpr const wchar_t* kBuildShared = L"  版本 %-12s 单独存放 %u 个文件 %s 字节，与先前版本共用 %u 个文件";
// %s: every build's patch set on its own, %s: stored, %s: saved
inline constexpr const wchar_t* kSharingSaved = L"  各版本的补丁文件单独共 %s 字节，合并存放 %s 字节，共享节省 %s 字节";
inline constexpr const wchar_t* kNothingLeft = L"没有生成补丁，输出文件夹保持原状。";
// %s: what failed
inline constexpr const wchar_t* kVerifyFailed = L"校验失败：%s。这是 make-patch 或解码库的错误，补丁未生成。";
inline constexpr const wchar_t* kVerifyDeltaDiffers = L"用 %s 从原版解码得到的文件与译本不同";
inline constexpr const wchar_t* kVerifyDeltaRefused = L"解码器拒绝了 %s";
inline constexpr const wchar_t* kVerifyEntryDiffers = L"条目 %08X 按安装程序的方式重建后与译本不同";
inline constexpr const wchar_t* kVerifyEntryRefused = L"条目 %08X 的差异补丁无法按安装程序的方式重建";
inline constexpr const wchar_t* kVerifyUnexpectedFile = L"patch\\art 中有多余或缺少的文件（%s）";
// %s: what failed to check, %s: the encoding
inline constexpr const wchar_t* kCandidateFailed =
    L"警告：%s（编码 %s），已改用能通过校验的另一种编码。这是 make-patch 或解码库的错误，请报告。";
// %s: the encoding, %s: xdelta3's failure
inline constexpr const wchar_t* kCandidateNotMade = L"警告：编码 %s：%s这种编码已略过。";
inline constexpr const wchar_t* kVerifyInstallFailed = L"在临时副本上实际安装失败：%s";
inline constexpr const wchar_t* kVerifyInstallDiffers = L"在临时副本上实际安装后 %s 与译本不同";
inline constexpr const wchar_t* kVerifyInstallHash = L"实际安装得到的 art.rcf 与清单中记录的结果不同";
}  // namespace text

}  // namespace mp
