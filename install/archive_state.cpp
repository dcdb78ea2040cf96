#include "install/archive_state.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <new>
#include <system_error>
#include <thread>

#include "archive/compressed_entry.h"
#include "archive/entry_reader.h"
#include "archive/file_copy.h"
#include "archive/game_file_operation.h"
#include "framework/cfile.h"
#include "framework/fs.h"
#include "install/patch_target.h"
#include "patchset/decode_check.h"
#include "patchset/restore_patch.h"
#include "patchset/game_builds.h"
#include "text/messages.h"

namespace {

using PackFileOperation::ArchiveReader;
namespace engine = PackFileOperation;

CString SizeText(std::uint64_t size) { return CString::Formatted(L"%u", static_cast<unsigned long long>(size)); }

bool FileSize(const CString& path, std::uint64_t& size) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return false;
    size = file.GetLength();
    return true;
}

// Whether the installation's check takes the archive at `path` as original
// by its size (ArtTakenBySize); `stamp`: how it stood.
bool TakenBySize(const CString& path, const CString& name, const PatchManifest::Archive& expected,
                 const std::vector<GameBuild>& builds, FileStamp& stamp) {
    CFile file;
    if (!file.Open(path, CFile::modeRead | CFile::shareDenyWrite)) return false;
    try {
        stamp = file.GetStamp();
    } catch (const CFileException&) {
        return false;  // hashed instead
    }
    return ArtTakenBySize(name, stamp.size, &expected, false, builds);
}

// Runs f(0) to f(n - 1) side by side, f(0) on this thread (and any that no
// thread could be started for); once all have ended, the first failure in
// index order is rethrown.
void SideBySide(std::size_t n, const std::function<void(std::size_t)>& f) {
    std::vector<std::exception_ptr> failed(n);
    const auto run = [&](std::size_t i) noexcept {
        try {
            f(i);
        } catch (...) {
            failed[i] = std::current_exception();
        }
    };
    std::vector<std::thread> apart;
    apart.reserve(n);
    for (std::size_t i = 1; i < n; ++i) {
        try {
            apart.emplace_back(run, i);
        } catch (const std::system_error&) {  // one thread fewer: run here
            run(i);
        }
    }
    if (n > 0) run(0);
    for (std::thread& t : apart) t.join();
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
}

// By this patch set's manifest; `installed` is what the restore data
// applies to, when the game has restore data for the archive.
// `check` may hold the archive's digest already.
ArchiveCheck ByManifest(const CString& path, const PatchManifest::Archive& expected, const FileDigest* installed, ArchiveCheck check) {
    std::uint64_t size = 0;
    if (!FileSize(path, size)) {
        check.detail = msg::kDetailUnreadable;
        return check;
    }
    if (size != expected.original.size && size != expected.result.size && !(installed && size == installed->size)) {
        check.detail = CString::Formatted(msg::kDetailSizeDiffers, SizeText(size),
                                          SizeText(expected.original.size), SizeText(expected.result.size));
        return check;
    }
    if (!DigestOf(path, check)) {
        check.detail = msg::kDetailUnreadable;
        return check;
    }
    if (check.digest == expected.original) check.state = ArchiveState::original;
    else if (check.digest == expected.result) check.state = ArchiveState::patched;
    else check.detail = msg::kDetailDigestDiffers;
    return check;
}

ArchiveCheck DeltaByDecoding(const CString& path, const CString& patch) {
    ArchiveCheck check;
    if (IsPatchTarget(patch, path)) {
        check.state = ArchiveState::patched;
        return check;
    }
    switch (CheckDecode(path, patch, nullptr)) {
    case DecodeCheck::matches: check.state = ArchiveState::original; break;
    case DecodeCheck::damagedPatch: check.detail = msg::kDetailPatchDamaged; break;
    case DecodeCheck::unreadable: check.detail = msg::kDetailArchiveOrPatchUnreadable; break;
    default: check.detail = msg::kDetailChecksumDiffers; break;
    }
    return check;
}

// The art archive, entry by entry, against the build's "patch\art".
ArchiveCheck ArtByEntries(const CString& path, const PatchLibraries& libraries, const BuildPatchFiles& files) {
    ArchiveCheck check;
    ArchiveReader art;
    if (!art.Open(path) || art.ReadDirectory() != engine::DirectoryStatus::ok) {
        check.detail = msg::kDetailDirectoryDamaged;
        return check;
    }
    bool original = true, patched = true;
    // An archive that holds none of the entries the patch set changes is
    // neither (a file cut to nothing reads as an archive without entries).
    bool meant = false, found = false;
    std::vector<std::uint8_t> stored, content, file;
    for (const engine::GameFileOperation::ArtPatch& item : files.ArtPatches()) {
        const bool delta = engine::GameFileOperation::GetFileExtension(item.name) == L"compress";
        const CString base = delta ? engine::GameFileOperation::GetFileBaseName(item.name) : item.name;
        const std::uint32_t id = engine::GameFileOperation::ParseEntryId(base);
        const auto& records = art.Records();
        auto it = std::find_if(records.rbegin(), records.rend(), [&](const auto& r) { return r.id == id; });
        if (base != CString::Formatted(L"%08X", id)) continue;  // the installer skips it too
        meant = true;
        if (it == records.rend()) continue;
        found = true;
        art.ReadEntry(*it, stored);
        const CString& patchPath = item.path;
        if (!delta) {
            std::uint32_t length = 0;
            patched = patched && engine::ReadWholeFile(patchPath, CFile::modeRead | CFile::shareDenyWrite, file, length) &&
                      length == stored.size() && std::equal(stored.begin(), stored.end(), file.begin());
            continue;
        }
        const bool unpacked = engine::UnpackCompressedEntry(libraries, stored.data(), stored.size(), content);
        patched = patched && unpacked && IsPatchTarget(patchPath, content.data(), content.size());
        original = original && unpacked && CheckDecodeFromMemory(content.data(), content.size(), patchPath) == DecodeCheck::matches;
    }
    if (meant && !found) check.detail = msg::kDetailEntriesMissing;
    else if (patched) check.state = ArchiveState::patched;
    else if (original) check.state = ArchiveState::original;
    else check.detail = msg::kDetailEntriesDiffer;
    return check;
}

}  // namespace

ArchiveCheck ByDecoding(const CString& path, const CString& name, const PatchLibraries& libraries, const BuildPatchFiles& files) {
    return name == L"art.rcf" ? ArtByEntries(path, libraries, files) : DeltaByDecoding(path, files.DeltaPatch(name));
}

namespace {

// Without this patch set's manifest: whether the restore data turns the
// archive into this patch set's original, tried by restoring it into the
// scratch folder (decoded here, the output hashed as it is written). The
// trial that gives the original is kept in `check`, for the restore to
// take: held open from here on, without sharing, and with the stamp its last
// write left (a stamp that differs once it is opened again, after the
// decoding checks read it, and the trial is not kept: the restore decodes).
bool RestoresToOriginal(const CString& path, const CString& name, const RestoreData& restore,
                        const PatchManifest::Archive& entry, const PatchLibraries& libraries, const CString& scratchFolder,
                        ArchiveCheck& check) {
    const CString trial = scratchFolder + L"\\restore-trial-" + name;
    if (ItemExists(trial)) return false;  // the decoder is given only a name that is free
    bool original = false;
    FileStamp written;
    try {
        FileDigest restored;
        // The restore data's manifest bounds what the trial may write.
        original = ApplyRestorePatch(path, restore.Path(RestoreData::PatchName(name)), trial, entry.result.size, nullptr, restored,
                                     false, &written) == 0 &&
                   restored == entry.result &&
                   ByDecoding(trial, name, libraries, BuildPatchFiles()).state == ArchiveState::original;
    } catch (const CFileException&) {  // a full disk: no verdict from the trial
    } catch (const std::bad_alloc&) {
    }
    if (original) {
        auto held = std::make_shared<CFile>();
        try {
            if (held->Open(trial, CFile::modeReadWrite | CFile::shareExclusive) && held->GetStamp() == written) {
                check.trial = trial;
                check.trialFile = std::move(held);
                check.trialStamp = written;
                return true;
            }
        } catch (const CFileException&) {
        }
        held.reset();  // closed before the name goes
    }
    DeleteFileQuietly(trial);
    return original;
}

// Which of the distribution's builds the archives agree with; the digests
// computed on the way are kept in `known` (in kRewrittenArchives order),
// each archive hashed on a thread of its own. With `sizeDecidesArt`, an
// "art.rcf" that its size takes as one build's original (ArtTakenBySize) is
// not hashed when the other archives agree with that build: the run
// confirms it. When they do not, it is hashed, and its digest decides with
// theirs.
int IdentifyBuild(const CString& gameFolder, const std::vector<GameBuild>& builds, const RestoreData& restore, bool restoreOk,
                  bool sizeDecidesArt, std::vector<ArchiveCheck>& known, CString& refusal) {
    const std::size_t count = std::size(kRewrittenArchives);
    known.assign(count, ArchiveCheck());
    std::vector<const PatchManifest::Archive*> entries(count, nullptr);
    const PatchManifest::Archive* assumed = nullptr;  // the original "art.rcf" is taken to be
    SideBySide(count, [&](std::size_t i) {
        const CString name = kRewrittenArchives[i];
        const CString path = gameFolder + L"\\" + name;
        entries[i] = restoreOk ? restore.Find(name) : nullptr;
        std::uint64_t size = 0;
        if (!FileSize(path, size)) return;
        for (const GameBuild& b : builds) {
            const PatchManifest::Archive* a = b.FindArchive(ToUtf8(name));
            if (sizeDecidesArt && a && a->original.size == size && ArtTakenBySize(name, size, a, entries[i] != nullptr, builds)) {
                assumed = a;
                return;
            }
        }
        if (SizeOfSomeBuild(builds, name, size) || (entries[i] && size == entries[i]->original.size)) DigestOf(path, known[i]);
    });
    std::vector<BuildEvidence> evidence;
    std::size_t art = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const bool installed = entries[i] && known[i].hashed && known[i].digest == entries[i]->original;
        evidence.push_back({kRewrittenArchives[i], known[i].hashed ? &known[i].digest : nullptr, installed ? &entries[i]->result : nullptr});
        if (CString(kRewrittenArchives[i]) == kArt) art = i;
    }
    if (assumed) {
        // No other build's "art.rcf" has that size: only that build can agree.
        evidence[art].digest = &assumed->original;
        CString unused;
        const int chosen = ChooseBuild(builds, evidence, unused);
        if (chosen >= 0) return chosen;
        DigestOf(gameFolder + L"\\" + kArt, known[art]);
        evidence[art].digest = known[art].hashed ? &known[art].digest : nullptr;
    }
    return ChooseBuild(builds, evidence, refusal);
}

}  // namespace

bool ArtTakenBySize(const CString& name, std::uint64_t size, const PatchManifest::Archive* expected, bool listedByRestoreData,
                    const std::vector<GameBuild>& builds) {
    if (name != kArt || !expected || listedByRestoreData || size != expected->original.size || size == expected->result.size)
        return false;
    // Several builds: the size tells the build, and the original from every build's result.
    std::size_t originals = 0;
    for (const GameBuild& b : builds) {
        const PatchManifest::Archive* a = b.FindArchive(ToUtf8(name));
        if (!a || a->result.size == size) return false;
        if (a->original.size == size) ++originals;
    }
    return builds.empty() || originals == 1;
}

const ArchiveCheck* GameCheck::Find(const CString& archive) const {
    for (const ArchiveCheck& c : archives)
        if (c.archive == archive) return &c;
    return nullptr;
}

ArchiveCheck* GameCheck::Find(const CString& archive) {
    return const_cast<ArchiveCheck*>(static_cast<const GameCheck*>(this)->Find(archive));
}

bool GameCheck::All(ArchiveState state) const {
    for (const ArchiveCheck& c : archives)
        if (c.state != state) return false;
    return true;
}

bool GameCheck::Any(ArchiveState state) const {
    for (const ArchiveCheck& c : archives)
        if (c.state == state) return true;
    return false;
}

void LogArchive(RunLog& log, const CString& gameFolder, const ArchiveCheck& c) {
    std::uint64_t size = 0;
    const CString sizeText = FileSize(gameFolder + L"\\" + c.archive, size) ? CString::Formatted(L"%u", size) : CString(msg::kDetailUnreadable);
    const wchar_t* state = c.state == ArchiveState::original  ? msg::kStateOriginal
                           : c.state == ArchiveState::patched ? msg::kStatePatched
                           : c.state == ArchiveState::earlier ? msg::kStateEarlier
                                                              : msg::kStateNeither;
    const wchar_t* how = c.how == DecidedBy::manifest       ? msg::kLogByManifest
                         : c.how == DecidedBy::restoreData  ? msg::kLogByRestoreData
                         : c.how == DecidedBy::trialRestore ? msg::kLogByTrialRestore
                                                            : msg::kLogByDecoding;
    CString verdict = state;
    if (!c.detail.IsEmpty()) verdict += L"，" + c.detail;
    log.Line(CString::Formatted(msg::kLogArchive, c.archive, sizeText,
                                c.hashed ? FromUtf8(Sha256::Hex(c.digest.sha)) : CString(msg::kLogNotHashed), verdict, how));
}

void LogGameCheck(RunLog& log, const CString& gameFolder, const GameCheck& game) {
    for (const ArchiveCheck& c : game.archives) LogArchive(log, gameFolder, c);
    if (game.files.Build() && game.refusal.IsEmpty())
        log.Line(CString::Formatted(msg::kBuildIdentified, FromUtf8(game.files.Build()->name)));
    const wchar_t* restore = game.restore == RestoreData::Status::ok          ? msg::kLogRestoreOk
                             : game.restore == RestoreData::Status::damaged     ? msg::kLogRestoreDamaged
                             : game.restore == RestoreData::Status::unsupported ? msg::kLogRestoreNewer
                             : game.restore == RestoreData::Status::foreign     ? msg::kLogRestoreForeign
                                                                                : msg::kLogRestoreNone;
    log.Line(CString::Formatted(msg::kLogRestoreData, restore));
}

bool DigestOf(const CString& path, ArchiveCheck& check) {
    if (!check.hashed) check.hashed = DigestFile(path, check.digest);
    return check.hashed;
}

GameCheck CheckGameFolder(const CString& gameFolder, const PatchLibraries& libraries, const CString& scratchFolder,
                          bool sizeDecidesArt) {
    GameCheck game;
    PatchManifest manifest;
    game.manifest = ReadManifest(kManifestPath, manifest);
    std::vector<GameBuild> builds;
    if (game.manifest == ManifestStatus::ok && ReadBuilds(manifest, builds) != ManifestStatus::ok) game.manifest = ManifestStatus::damaged;
    if (!PatchSetIdentity(L"patch", game.patchSet)) game.patchSet.clear();
    RestoreData restore(gameFolder);
    game.restore = restore.Load();
    std::vector<ArchiveCheck> known(std::size(kRewrittenArchives));
    if (game.manifest == ManifestStatus::ok && !builds.empty()) {
        const int chosen = IdentifyBuild(gameFolder, builds, restore, game.restore == RestoreData::Status::ok, sizeDecidesArt,
                                         known, game.refusal);
        // Refused: the archives are still told against the first build.
        const std::size_t taken = chosen < 0 ? 0 : static_cast<std::size_t>(chosen);
        manifest.archives = builds[taken].archives;
        game.files = BuildPatchFiles(builds, taken);
    }
    // Each archive is decided on its own, side by side: the large one's
    // hash or trial restore need not wait for the others'.
    const auto decide = [&](std::size_t i) -> ArchiveCheck {
        const wchar_t* name = kRewrittenArchives[i];
        const CString path = gameFolder + L"\\" + name;
        const PatchManifest::Archive* expected = game.manifest == ManifestStatus::ok ? manifest.FindArchive(ToUtf8(name)) : nullptr;
        const PatchManifest::Archive* entry = game.restore == RestoreData::Status::ok ? restore.Find(name) : nullptr;
        ArchiveCheck check = known[i];
        std::uint64_t size = 0;
        // What the restore data applies to: an installation made this
        // archive. Its size is told first; it is hashed only where the
        // verdict needs the digest (a trial restore does not: what it gives
        // is checked against the original's digest).
        const bool sized = entry && FileSize(path, size) && size == entry->original.size;
        const auto isInstalled = [&] { return sized && DigestOf(path, check) && check.digest == entry->original; };
        const bool sameRelease = sized && !game.patchSet.empty() && restore.Manifest().PatchSetOf(entry->name) == game.patchSet;
        if (sizeDecidesArt && expected && !entry && !check.hashed && TakenBySize(path, name, *expected, builds, check.confirmStamp)) {
            check.state = ArchiveState::original;
            check.how = DecidedBy::manifest;
            check.confirm = expected->original;
        } else if (sameRelease && isInstalled()) {
            check.state = ArchiveState::patched;
            check.how = DecidedBy::restoreData;
        } else if (expected) {
            const bool installed = isInstalled();
            const FileDigest digest = check.digest;
            const bool hashed = check.hashed;
            check = ByManifest(path, *expected, entry ? &entry->original : nullptr, check);
            check.how = DecidedBy::manifest;
            if (hashed && !check.hashed) {
                check.digest = digest;
                check.hashed = true;
            }
            if (installed && check.state == ArchiveState::neither && entry->result == expected->original) {
                check.state = ArchiveState::earlier;
                check.detail = CString();
            }
            // Another zlib build packs rebuilt entries differently.
            if (check.state == ArchiveState::neither && CString(name) == L"art.rcf" &&
                ByDecoding(path, name, libraries, game.files).state == ArchiveState::patched) {
                check.state = ArchiveState::patched;
                check.detail = CString();
            }
        } else if (sized && !(check.hashed && check.digest != entry->original) && !scratchFolder.IsEmpty() &&
                   RestoresToOriginal(path, name, restore, *entry, libraries, scratchFolder, check)) {
            // Made by another release, and the restore data gives this
            // release's original back.
            check.state = ArchiveState::earlier;
            check.how = DecidedBy::trialRestore;
        } else if (isInstalled()) {
            // Made by another release, and the restore data does not give
            // this release's original: which state is told by decoding.
            ArchiveCheck decoded = ByDecoding(path, name, libraries, game.files);
            check.how = DecidedBy::trialRestore;
            if (decoded.state == ArchiveState::patched)
                check.state = ArchiveState::patched;
            else
                check.detail = decoded.state == ArchiveState::neither ? decoded.detail : CString(msg::kDetailEntriesDiffer);
        } else {
            ArchiveCheck decoded = ByDecoding(path, name, libraries, game.files);
            decoded.digest = check.digest;
            decoded.hashed = check.hashed;
            check = decoded;
        }
        check.archive = name;
        return check;
    };
    std::vector<ArchiveCheck> decided(std::size(kRewrittenArchives));
    SideBySide(decided.size(), [&](std::size_t i) { decided[i] = decide(i); });
    for (ArchiveCheck& c : decided) game.archives.push_back(std::move(c));
    return game;
}
