#pragma once
// Every text the program shows, by meaning: message boxes, status lines,
// the terminal's lines and the file-error causes. A text with %s is a
// format for CString::Formatted; the comment says what fills it. The
// dialogs' own labels and the ReadMe are resources (res/setup.rc,
// res/readme.txt). Texts are used exactly as they stand here.

namespace msg {

// ---- Captions ---------------------------------------------------------------
inline constexpr const wchar_t* kErrorCaption = L"错误";
inline constexpr const wchar_t* kInfoCaption = L"信息";

// ---- The installation run -------------------------------------------------------
inline constexpr const wchar_t* kLibraryFailure = L"初始化动态链接库失败！";
inline constexpr const wchar_t* kComplete = L"安装完成！";
// %s: the archive's file name, for example 00audio.rcf.
inline constexpr const wchar_t* kArchiveFailed = L"处理%s失败，游戏文件已保持原状。请确认游戏版本正确后重试！";
// A distribution of several builds of the game. %s: the build's name.
inline constexpr const wchar_t* kBuildIdentified = L"已识别游戏版本：%s";
// %s: the archive's file name, the builds the distribution supports.
inline constexpr const wchar_t* kBuildUnmatched =
    L"游戏文件 %s 与本补丁支持的任何一个游戏版本都不符，游戏版本不正确，安装未开始，游戏文件未作任何改动。\n\n本补丁支持的游戏版本：%s。请确认游戏版本正确后重试！";
inline constexpr const wchar_t* kBuildsContradict =
    L"游戏文件 %s 与其他游戏文件不属于同一个游戏版本，游戏版本不正确，安装未开始，游戏文件未作任何改动。\n\n本补丁支持的游戏版本：%s。请确认游戏版本正确后重试！";
// %s: the file's path.
inline constexpr const wchar_t* kFileError = L"读写文件 \"%s\" 时出错，安装已中止！";
// %s: the file's path; another program holds it open.
inline constexpr const wchar_t* kFileInUse = L"文件 \"%s\" 正被其他程序使用，安装已中止，游戏文件已保持原状。请关闭游戏及其他程序后重试！";
// %s: the file another program holds open; asked with 重试 / 取消 after the
// quiet tries of a few seconds.
inline constexpr const wchar_t* kAskFileHeld = L"游戏文件正被其他程序使用，请关闭游戏后重试。\n\n\"%s\"\n\n关闭游戏（以及可能占用这个文件的其他程序）后点击“重试”继续；点击“取消”停止，游戏文件保持原状。";
// %s: the archive that another program changed or removed while the run worked.
inline constexpr const wchar_t* kArchiveChanged = L"游戏文件 \"%s\" 在安装过程中被其他程序更改或删除，安装已中止，游戏文件已保持原状。请关闭正在使用游戏文件的程序后重试！";
// A write refused for want of space, by our file layer or by the decoder.
inline constexpr const wchar_t* kDiskFull = L"磁盘空间不足，安装已中止，游戏文件已保持原状。请释放磁盘空间后重试！";
// %s: the archive's file name; the decoder could not write its output.
inline constexpr const wchar_t* kWriteFailed = L"写入%s失败，安装已中止，游戏文件已保持原状。请确认磁盘空间充足且文件未被其他程序占用后重试！";
inline constexpr const wchar_t* kUnconvertiblePath = L"游戏路径过长或含有无法识别的字符，请将游戏移至其他文件夹后重试！";
// %s: the workspace folder, whose files' paths the decoder cannot be given.
inline constexpr const wchar_t* kWorkspacePathUnconvertible = L"临时文件夹 \"%s\" 的路径过长或含有无法识别的字符，安装已中止，游戏文件已保持原状。请将补丁文件夹移至路径较短的文件夹（例如 D:\\补丁）后重试！";
inline constexpr const wchar_t* kOutOfMemory = L"内存不足，安装已中止，游戏文件已保持原状。";
inline constexpr const wchar_t* kUnexpected = L"发生意外错误，安装已中止，游戏文件已保持原状。";
// %s: the missing item of the patch set, for example patch\01audio.patch.
inline constexpr const wchar_t* kPatchSetIncomplete = L"找不到补丁文件 \"%s\"，安装未开始，游戏文件未作任何改动。请先将下载的压缩包中的全部文件一起解压到同一个文件夹，再运行其中的安装程序！";
// %s: the patch file the decoder cannot read (format or compression error,
// truncation): a damaged download, not another game version.
inline constexpr const wchar_t* kPatchDamaged = L"补丁文件 \"%s\" 已损坏，游戏文件已保持原状。请重新下载补丁，并将压缩包中的全部文件重新解压后重试！";
// %s: the game folder, which this process may not write.
#ifdef _WIN32
inline constexpr const wchar_t* kFolderNotWritable = L"没有写入游戏安装文件夹 \"%s\" 的权限，安装未开始，游戏文件未作任何改动。请右键点击安装程序，选择“以管理员身份运行”后重试！";
#else
inline constexpr const wchar_t* kFolderNotWritable = L"没有写入游戏安装文件夹 \"%s\" 的权限，安装未开始，游戏文件未作任何改动。请以对该文件夹有写入权限的用户运行（例如使用sudo），或确认它不在只读的磁盘上！";
#endif
// %s: the game folder; asked before the program starts again elevated.
inline constexpr const wchar_t* kAskElevation = L"游戏安装文件夹 \"%s\" 受系统保护，需要管理员权限才能写入。\n\n点击“确定”以管理员身份重新启动安装程序（系统将请您确认），点击“取消”返回。";
// %s: an archive whose read-only mark could not be cleared.
inline constexpr const wchar_t* kArchiveReadOnly = L"游戏文件 \"%s\" 是只读文件，且无法取消其只读属性，安装未开始，游戏文件未作任何改动。请在该文件的“属性”中取消勾选“只读”后重试！";
// The status line while the patch set's files are checked against its manifest.
inline constexpr const wchar_t* kCheckingPatchSet = L"正在检查补丁文件";
// Another run holds the game folder (a second installer started).
inline constexpr const wchar_t* kAnotherRun = L"另一个安装程序正在处理这个游戏文件夹，请等它结束后再试！本次安装未做任何改动。";
// %s: a file in the game folder whose name the run needs for its own files.
inline constexpr const wchar_t* kNameTaken = L"游戏文件夹中已有文件 \"%s\"，安装程序需要使用这个名字。请将它移走或改名后重试！游戏文件未做任何改动。";
// %s: the run record, which names files that are not the ones an interrupted
// run of this program made (nothing was done for it).
inline constexpr const wchar_t* kRecordUnproven = L"游戏文件夹中的记录文件 \"%s\" 与它列出的文件不符，不是本安装程序中断的安装留下的，安装程序没有按它做任何改动。请将它移走后重试！游戏文件未做任何改动。";
// %s: the archive that could not be replaced after the point of no return.
inline constexpr const wchar_t* kCommitUnfinished = L"安装尚未完成：无法替换 \"%s\"。请关闭游戏及其他程序后重新运行安装程序，即可完成安装！";
// Neither the distribution folder nor the system's temporary folder can hold the workspace.
inline constexpr const wchar_t* kNoWorkspace = L"无法创建临时文件夹，安装已中止，游戏文件已保持原状。请确认磁盘空间充足后重试！";

// ---- The way back and the way forward: restore data, restoring, updating -----------
// The status line while the game's archives are checked before the run.
inline constexpr const wchar_t* kCheckingGame = L"正在检查游戏文件";
// The status line while the restore data is made and verified.
inline constexpr const wchar_t* kMakingRestoreData = L"正在生成恢复数据";
// The status line of a restore is kRestoring followed by the archive's file name.
inline constexpr const wchar_t* kRestoring = L"正在恢复";
// Asked when the chosen folder already holds this release's result (确定 restores).
inline constexpr const wchar_t* kAskRestore = L"这个游戏文件夹中已经安装了本补丁。\n\n是否要恢复游戏的原版文件？点击“确定”恢复原版，点击“取消”返回。";
// Told before an earlier release is replaced (确定 goes on).
inline constexpr const wchar_t* kAskUpdate = L"这个游戏文件夹中安装的是本补丁的较早版本。继续将先恢复游戏的原版文件，再安装本版本，较早的版本将被替换。\n\n点击“确定”继续，点击“取消”返回。";
inline constexpr const wchar_t* kRestoreComplete = L"已恢复游戏的原版文件！";
// A restore asked of a game that is this release's original already.
inline constexpr const wchar_t* kAlreadyOriginal = L"游戏文件已经是原版，无需恢复。";
// A game patched without restore data of ours (a hand-made or older patch set).
inline constexpr const wchar_t* kNoRestoreData = L"这个游戏文件夹中没有本安装程序留下的恢复数据（游戏可能是用手工制作的或较早的补丁安装的），无法自动恢复原版。游戏文件未作任何改动。请使用游戏平台的“验证游戏文件完整性”功能，或重新安装游戏，以取回原版文件。";
// %s: the damaged file of the restore data.
inline constexpr const wchar_t* kRestoreDataDamaged = L"恢复数据 \"%s\" 已损坏，无法恢复原版。游戏文件未作任何改动。请使用游戏平台的“验证游戏文件完整性”功能，或重新安装游戏，以取回原版文件。";
// %s: the archive that changed since the installation (a store's file check, an official update).
inline constexpr const wchar_t* kRestoreDataStale = L"游戏文件 \"%s\" 在安装补丁之后已被更改（例如游戏平台验证了游戏文件，或游戏已更新），恢复数据已不再适用，无法恢复原版。游戏文件未作任何改动。请使用游戏平台的“验证游戏文件完整性”功能取回原版文件。";
// Restore data of a later format than this program reads.
inline constexpr const wchar_t* kRestoreDataNewer = L"这个游戏文件夹中的恢复数据是较新版本的安装程序生成的，本程序无法使用。游戏文件未作任何改动。请使用较新版本的安装程序。";
// The restore data made during the installation did not verify: the installer's fault.
inline constexpr const wchar_t* kRestoreDataFailed = L"生成的恢复数据未能通过校验，这是安装程序的问题，与游戏版本无关。安装已中止，游戏文件已保持原状。请将此情况告知补丁制作者。";

// ---- The run log (setup-log.txt), for the player to send to the patch team ---------------
// %s: the log's path; ends every failure message the player sees: on the
// terminal on one line, in a message box with the path on a line of its own
// (a box wraps a long line where it must, inside a file name as well).
inline constexpr const wchar_t* kLogPointer = L"\n\n详细信息已记录在 %s";
inline constexpr const wchar_t* kLogPointerBox = L"\n\n详细信息已记录在：\n%s";
// The first line of a run: %s date and time, program, version, what was asked.
inline constexpr const wchar_t* kLogRun = L"==== %s  %s %s  %s";
inline constexpr const wchar_t* kLogInstall = L"安装";
inline constexpr const wchar_t* kLogRestore = L"恢复原版";
inline constexpr const wchar_t* kLogCheck = L"检查（--check）";
// %s: the patch set's identity (the SHA-256 of its manifest) or kLogNoManifest.
inline constexpr const wchar_t* kLogPatchSet = L"补丁：%s";
inline constexpr const wchar_t* kLogNoManifest = L"无清单";
// %s: the game folder.
inline constexpr const wchar_t* kLogGameFolder = L"游戏文件夹：%s";
// %s: the archive, its size, its SHA-256 (or kLogNotHashed), the verdict, how it was decided.
inline constexpr const wchar_t* kLogArchive = L"%s：%s 字节，SHA-256 %s，%s（%s）";
inline constexpr const wchar_t* kLogNotHashed = L"未计算";
inline constexpr const wchar_t* kLogByManifest = L"按补丁清单";
inline constexpr const wchar_t* kLogByDecoding = L"解码检查";
inline constexpr const wchar_t* kLogByRestoreData = L"按恢复数据清单";
inline constexpr const wchar_t* kLogByTrialRestore = L"试恢复后解码检查";
// %s: the restore data's state.
inline constexpr const wchar_t* kLogRestoreData = L"恢复数据：%s";
inline constexpr const wchar_t* kLogRestoreNone = L"无";
inline constexpr const wchar_t* kLogRestoreOk = L"完好";
inline constexpr const wchar_t* kLogRestoreDamaged = L"已损坏";
inline constexpr const wchar_t* kLogRestoreNewer = L"较新版本";
inline constexpr const wchar_t* kLogRestoreForeign = L"同名文件夹不是本程序的";
// %s: the free space the run needs and has, per drive.
inline constexpr const wchar_t* kLogSpace = L"磁盘空间：%s";
// %s: a phase (the status line), its duration in seconds.
inline constexpr const wchar_t* kLogPhase = L"阶段 %s：%s 秒";
// %s: the outcome; the message shown.
inline constexpr const wchar_t* kLogOutcome = L"结果：%s";
inline constexpr const wchar_t* kLogCompleted = L"完成";
inline constexpr const wchar_t* kLogFailed = L"失败";
inline constexpr const wchar_t* kLogDeclined = L"玩家取消，未作任何改动";
inline constexpr const wchar_t* kLogRelaunched = L"以管理员身份重新启动安装程序";
inline constexpr const wchar_t* kLogMessage = L"提示：%s";
inline constexpr const wchar_t* kLogCommitFinished = L"上次运行在替换文件时中断：已完成其替换";
// %s: where the game folder was found (kFoundBy...), or kLogFolderByHand.
inline constexpr const wchar_t* kLogFolderOrigin = L"游戏文件夹来源：%s";
inline constexpr const wchar_t* kLogFolderByHand = L"手动选择";
// %s: the library, the registry key or the file that named the folder.
inline constexpr const wchar_t* kFoundBySteam = L"Steam 游戏库 %s";
inline constexpr const wchar_t* kFoundByGog = L"GOG 注册表项 %s";
inline constexpr const wchar_t* kFoundByEpic = L"Epic 安装清单 %s";
inline constexpr const wchar_t* kFoundByUninstall = L"卸载信息 %s";
inline constexpr const wchar_t* kFoundByHeroic = L"Heroic 安装列表 %s";

// ---- The progress read-outs -------------------------------------------------------
// The status line is kProcessing followed by the archive's file name.
inline constexpr const wchar_t* kProcessing = L"正在处理";
// A free space that could not be measured.
inline constexpr const wchar_t* kUnknown = L"未知";
// A percentage read-out before anything is counted (no total known yet): the
// run's start, not a value the program does not know.
inline constexpr const wchar_t* kNothingCounted = L"00%";
// The terminal's progress line: each label, a space, its read-out.
inline constexpr const wchar_t* kElapsedLabel = L"已用时间";
inline constexpr const wchar_t* kCurrentLabel = L"当前进度";
inline constexpr const wchar_t* kOverallLabel = L"总进度";

// ---- The chosen game folder ---------------------------------------------------------
// A folder that lacks one of the eight archives.
inline constexpr const wchar_t* kWrongGameFolder = L"检查游戏安装目录错误，请选择正确的游戏安装文件夹！";
// Not enough free space for what the run writes. %s: the lines of kFreeSpaceDrive.
inline constexpr const wchar_t* kFreeSpaceShort = L"磁盘空间不足，安装未开始，游戏文件未作任何改动。\n\n%s\n请释放磁盘空间后重试！";
// One drive: %s the drive (or folder), what it holds for the run, the bytes needed and free.
inline constexpr const wchar_t* kFreeSpaceDrive = L"%s（%s）：需要 %s，可用 %s\n";
inline constexpr const wchar_t* kSpaceForGame = L"游戏文件";
inline constexpr const wchar_t* kSpaceForWorkspace = L"临时文件";
inline constexpr const wchar_t* kSpaceForBoth = L"游戏文件与临时文件";

// ---- The main window --------------------------------------------------------------
// The folder browser could not start.
inline constexpr const wchar_t* kBrowserFailed = L"启动路径浏览失败";
// The folder browser's title.
inline constexpr const wchar_t* kBrowseTitle = L"请指定游戏的安装文件夹...";
// The ReadMe file could not be written.
inline constexpr const wchar_t* kReadMeNotWritten = L"释放 \"ReadMe.txt\" 出现错误！";
// %s: where the ReadMe file was written; no program opens text files.
inline constexpr const wchar_t* kReadMeNoViewer = L"没有可以打开 ReadMe.txt 的程序。说明文件保存在：\n%s";

// ---- Failures the window framework reports (an exception out of a handler) -----------
// %s: the file's path; %s: its cause (below).
inline constexpr const wchar_t* kHandlerFileError = L"访问文件“%s”时出错：%s。";
inline constexpr const wchar_t* kHandlerOutOfMemory = L"内存不足，操作未能完成。";
inline constexpr const wchar_t* kHandlerUnexpected = L"发生了意外错误，操作未能完成。";

// The causes of a refused file operation (CFileException::GetCauseText).
inline constexpr const wchar_t* kCauseFileNotFound = L"找不到文件";
inline constexpr const wchar_t* kCauseBadPath = L"路径无效";
inline constexpr const wchar_t* kCauseAccessDenied = L"拒绝访问";
inline constexpr const wchar_t* kCauseSharingViolation = L"文件正被其他程序使用";
inline constexpr const wchar_t* kCauseDiskFull = L"磁盘空间不足";
inline constexpr const wchar_t* kCauseEndOfFile = L"文件意外结束";
inline constexpr const wchar_t* kCauseTooManyOpenFiles = L"打开的文件过多";
inline constexpr const wchar_t* kCauseUnknown = L"未知错误";

// ---- Checking a game folder against the patch set (setup-cli --check) ----------------
// How the archives are checked.
inline constexpr const wchar_t* kCheckByManifest = L"按补丁清单检查（大小与 SHA-256）";
inline constexpr const wchar_t* kCheckNoManifest = L"补丁没有清单，逐个解码检查";
inline constexpr const wchar_t* kCheckManifestDamaged = L"补丁清单已损坏，改为逐个解码检查";
inline constexpr const wchar_t* kCheckManifestNewer = L"补丁清单的格式较新，改为逐个解码检查";
// What an archive is.
inline constexpr const wchar_t* kStateOriginal = L"原版";
inline constexpr const wchar_t* kStatePatched = L"已安装补丁";
inline constexpr const wchar_t* kStateNeither = L"不符";
inline constexpr const wchar_t* kStateEarlier = L"本补丁较早版本的安装结果（安装时将先恢复原版，再安装本版本）";
// Why an archive is neither.
inline constexpr const wchar_t* kDetailUnreadable = L"无法读取";
// %s: the size, the original's size, the result's size (bytes).
inline constexpr const wchar_t* kDetailSizeDiffers = L"大小为 %s 字节，原版应为 %s 字节，安装后应为 %s 字节";
inline constexpr const wchar_t* kDetailDigestDiffers = L"大小相符，但 SHA-256 校验值与原版和安装结果都不同";
inline constexpr const wchar_t* kDetailPatchDamaged = L"补丁文件已损坏";
inline constexpr const wchar_t* kDetailArchiveOrPatchUnreadable = L"无法读取存档或补丁文件";
inline constexpr const wchar_t* kDetailChecksumDiffers = L"补丁的校验和与这个文件不符（游戏版本不同）";
inline constexpr const wchar_t* kDetailDirectoryDamaged = L"目录无法读取或已损坏";
inline constexpr const wchar_t* kDetailEntriesDiffer = L"有条目既不是原版也不是安装后的内容";
inline constexpr const wchar_t* kDetailEntriesMissing = L"没有补丁要修改的任何条目";
// The verdict.
inline constexpr const wchar_t* kCheckInstallable = L"可以安装。";
inline constexpr const wchar_t* kCheckUpdatable = L"可以安装：较早的版本将被替换。";
// What the game's restore data allows.
inline constexpr const wchar_t* kCheckRestorable = L"游戏文件夹中有恢复数据，可以恢复原版（setup-cli --restore）。";
inline constexpr const wchar_t* kCheckRestoreDamaged = L"游戏文件夹中的恢复数据已损坏，无法用它恢复原版。";
inline constexpr const wchar_t* kCheckRestoreNewer = L"游戏文件夹中的恢复数据是较新版本的安装程序生成的。";
inline constexpr const wchar_t* kCheckNotInstallable = L"有存档既不是这个补丁对应的原版，也不是安装后的版本：游戏版本不符，无法安装。";

}  // namespace msg
