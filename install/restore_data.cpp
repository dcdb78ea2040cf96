#include "install/restore_data.h"

#include "archive/game_file_operation.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "install/run_archives.h"
#include "patchset/decode_check.h"

const wchar_t* const RestoreData::kFolder = L"setup-restore";
const wchar_t* const RestoreData::kMarker = L"setup-restore.marker";

namespace {

const char kMarkerText[] = "This folder holds what the localisation patch's installer needs to give the original game back.\n";

CString InFolder(const CString& name) { return CString(RestoreData::kFolder) + L"\\" + name; }

}  // namespace

std::string RestoreData::PatchFileOf(const CString& archive) {
    return ToUtf8(PackFileOperation::GameFileOperation::GetFileBaseName(archive)) + ".patch";
}

CString RestoreData::PatchName(const CString& archive) { return InFolder(FromUtf8(PatchFileOf(archive))); }
CString RestoreData::ManifestName() { return InFolder(FromUtf8(kManifestName)); }
CString RestoreData::MarkerName() { return InFolder(kMarker); }

std::vector<CString> RestoreData::ScratchNames() {
    std::vector<CString> names;
    for (const RunRecord::Move& m : AllowedCommit().moves) names.push_back(m.from);
    return names;
}

RunRecord::Commit RestoreData::AllowedCommit() {
    RunRecord::Commit allowed;
    for (const wchar_t* archive : kRewrittenArchives) {
        allowed.moves.push_back({PatchName(archive) + L".new", PatchName(archive)});
        allowed.deletes.push_back(PatchName(archive));
    }
    allowed.moves.push_back({ManifestName() + L".new", ManifestName()});
    allowed.deletes.push_back(ManifestName());
    allowed.deletes.push_back(MarkerName());
    return allowed;
}

// An empty folder of the name is taken as ours: the last steps of removing
// the folder (the marker deleted, the folder not yet) may be all a power cut
// left of it, and it holds nothing of anybody's.
bool RestoreData::IsOurs() const {
    std::vector<FolderItem> items;
    return FileExists(Path(MarkerName())) || (ListFolder(Folder(), items) && items.empty());
}

RestoreData::Status RestoreData::Load() {
    m_manifest = PatchManifest();
    m_damaged = CString();
    if (!FolderExists(Folder())) return Status::none;
    if (!IsOurs()) return Status::foreign;
    if (!FileExists(Path(ManifestName()))) return Status::none;
    switch (ReadManifest(Path(ManifestName()), m_manifest)) {
    case ManifestStatus::ok: break;
    case ManifestStatus::unsupported: return Status::unsupported;
    default: m_damaged = Path(ManifestName()); return Status::damaged;
    }
    for (const PatchManifest::File& file : m_manifest.files) {
        // Only the names this program writes: the manifest never points elsewhere.
        bool known = false;
        for (const wchar_t* archive : kRewrittenArchives) known = known || file.path == PatchFileOf(archive);
        const CString path = Path(InFolder(FromUtf8(file.path)));
        FileDigest digest;
        if (!known || !DigestFile(path, digest) || digest != file.digest) {
            m_damaged = path;
            return Status::damaged;
        }
    }
    for (const PatchManifest::Archive& a : m_manifest.archives) {
        bool named = false;
        for (const PatchManifest::File& file : m_manifest.files) named = named || file.path == PatchFileOf(FromUtf8(a.name));
        // A patch makes what its windows say: exactly the original, or it is
        // damaged (and no decode of it is ever started).
        std::uint64_t stated = 0;
        if (!named || !PatchOutputSize(Path(PatchName(FromUtf8(a.name))), stated) || stated != a.result.size) {
            m_damaged = Path(PatchName(FromUtf8(a.name)));
            return Status::damaged;
        }
    }
    return Status::ok;
}

void RestoreData::Create() const {
    if (FileExists(Path(MarkerName()))) return;
    const CString folder = Folder();
    if (!FolderExists(folder) && !CreateFolder(folder)) throw CFileException(CFileException::genericException, 0, folder);
    // The marker is durable before anything is written beside it, so a
    // power cut never leaves files of ours in a folder that looks foreign.
    CFile marker;
    CFileException why(CFileException::none, 0, Path(MarkerName()));
    if (!marker.Open(Path(MarkerName()), CFile::modeCreate | CFile::modeReadWrite | CFile::shareExclusive, &why)) throw why;
    marker.Write(kMarkerText, sizeof kMarkerText - 1);
    marker.Flush();
    marker.Close();
    if (!FlushFolder(folder) || !FlushFolder(m_game)) throw CFileException(CFileException::genericException, 0, folder);
}

void RestoreData::RemoveIfEmpty() const noexcept {
    std::vector<FolderItem> items;
    if (!IsOurs() || !ListFolder(Folder(), items)) return;
    if (items.empty()) {
        RemoveFolder(Folder());
        FlushFolder(m_game);
        return;
    }
    for (const FolderItem& item : items)
        if (item.isFolder || item.name != kMarker) return;
    DeleteFileQuietly(Path(MarkerName()));
    FlushFolder(Folder());
    RemoveFolder(Folder());
    FlushFolder(m_game);
}
