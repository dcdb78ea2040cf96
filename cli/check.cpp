#include "cli/check.h"

#include "archive/patch_libraries.h"
#include "install/archive_state.h"
#include "text/messages.h"

namespace {
void PrintLine(std::FILE* out, const wchar_t* text) { std::fprintf(out, "%s\n", ToUtf8(text).c_str()); }
}  // namespace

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
    case ManifestStatus::ok: PrintLine(out, msg::kCheckByManifest); break;
    case ManifestStatus::missing: PrintLine(out, msg::kCheckNoManifest); break;
    case ManifestStatus::damaged: PrintLine(out, msg::kCheckManifestDamaged); break;
    case ManifestStatus::unsupported: PrintLine(out, msg::kCheckManifestNewer); break;
    }
    bool installable = true;
    for (const ArchiveCheck& c : checks) {
        const wchar_t* state = c.state == ArchiveState::original  ? msg::kStateOriginal
                               : c.state == ArchiveState::patched ? msg::kStatePatched
                                                                  : msg::kStateNeither;
        std::fprintf(out, "%s: %s%s%s\n", ToUtf8(c.archive).c_str(), ToUtf8(state).c_str(), c.detail.IsEmpty() ? "" : "（",
                     c.detail.IsEmpty() ? "" : (ToUtf8(c.detail) + "）").c_str());
        installable = installable && c.state != ArchiveState::neither;
    }
    PrintLine(out, installable ? msg::kCheckInstallable : msg::kCheckNotInstallable);
    std::fflush(out);
    return installable ? 0 : 1;
}
