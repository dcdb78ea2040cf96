#include "cli/check.h"

#include "install/archive_state.h"
#include "install/messages.h"
#include "archive/patch_libraries.h"

int RunCheck(const CString& gameFolder, std::FILE* out) {
    PatchLibraries libraries;
    LoadPatchLibraries(libraries);
    if (!libraries.IsValid()) {
        std::fprintf(out, "[%s] %s\n", ToUtf8(msg::kErrorCaption).c_str(), ToUtf8(msg::kLibraryFailure).c_str());
        FreePatchLibraries(libraries);
        return 1;
    }
    ManifestStatus manifest = ManifestStatus::missing;
    const std::vector<ArchiveCheck> checks = CheckGameFolder(gameFolder, libraries, manifest);
    FreePatchLibraries(libraries);

    switch (manifest) {
    case ManifestStatus::ok: std::fputs("按补丁清单检查（大小与 SHA-256）\n", out); break;
    case ManifestStatus::missing: std::fputs("补丁没有清单，逐个解码检查\n", out); break;
    case ManifestStatus::damaged: std::fputs("补丁清单已损坏，改为逐个解码检查\n", out); break;
    case ManifestStatus::unsupported: std::fputs("补丁清单的格式较新，改为逐个解码检查\n", out); break;
    }
    bool installable = true;
    for (const ArchiveCheck& c : checks) {
        const char* state = c.state == ArchiveState::original ? "原版" : c.state == ArchiveState::patched ? "已安装补丁" : "不符";
        std::fprintf(out, "%s: %s%s%s\n", ToUtf8(c.archive).c_str(), state, c.detail.IsEmpty() ? "" : "（",
                     c.detail.IsEmpty() ? "" : (ToUtf8(c.detail) + "）").c_str());
        installable = installable && c.state != ArchiveState::neither;
    }
    std::fputs(installable ? "可以安装。\n" : "有存档既不是这个补丁对应的原版，也不是安装后的版本：游戏版本不符，无法安装。\n", out);
    std::fflush(out);
    return installable ? 0 : 1;
}
