#include "install/run_log.h"

#include <algorithm>
#include <ctime>
#include <string>
#include <vector>

#include "framework/cfile.h"
#include "framework/folder.h"
#include "framework/fs.h"
#include "framework/thread.h"
#include "patchset/manifest.h"
#include "text/messages.h"
#include "text/version.h"

const wchar_t* const RunLog::kFileName = L"setup-log.txt";

namespace {

// Marks the file as UTF-8 for the editors of older systems.
const char kBom[] = "\xEF\xBB\xBF";
const char kRunStart[] = "\r\n==== ";

CString Now() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &t);
#else
    localtime_r(&t, &local);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
    return FromUtf8(text);
}

// The whole runs in the end of a log that grew past its cap.
std::string LastRuns(const std::string& end) {
    const std::size_t from = end.find(kRunStart);
    return from == std::string::npos ? std::string() : end.substr(from + 2);
}

}  // namespace

bool RunLog::Open(const CString& programFolder) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_path = CString();
    return TryFolder(programFolder) || TryFolder(GetTempFolder());
}

// The log in `folder`, created when missing, cut when past its cap; false
// when it cannot be written there. The log is reached from its folder's
// handle and never followed: a link, a FIFO or anything else at its name is
// not written through (the next folder is tried), and a log with another
// name elsewhere (a hard link) is replaced by a new one, not appended to.
bool RunLog::TryFolder(const CString& folder) {
    if (folder.IsEmpty()) return false;
    const CString path = folder + L"\\" + kFileName;
    const CString cutPath = path + L".new";
    FolderAnchor anchor(folder);
    try {
        CFile file;
        const unsigned mode = CFile::modeReadWrite | CFile::shareExclusive;
        const bool created = file.Open(path, CFile::modeCreate | mode);
        if (!created && !file.Open(path, mode)) return false;
        const std::uint64_t length = file.GetLength();
        const bool shared = file.GetLinkCount() > 1;
        if (created || length == 0) {
            if (shared) return false;
            file.Write(kBom, 3);
        } else if (length > kCapBytes || shared) {
            // Only the end is read: what is kept comes from there. A shared
            // file keeps nothing: its bytes are not only the run's.
            std::string kept(kBom);
            if (!shared) {
                const std::uint64_t take = std::min<std::uint64_t>(length, kKeptBytes);
                file.Seek(static_cast<std::int64_t>(length - take), CFile::begin);
                std::string text(static_cast<std::size_t>(take), '\0');
                if (file.Read(&text[0], static_cast<std::uint32_t>(take)) != take) return false;
                kept += LastRuns(text);
            }
            file.Close();
            DeleteFileQuietly(cutPath);  // an earlier run's, cut short
            CFile cut;
            if (!cut.Open(cutPath, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive)) return false;
            cut.Write(kept.data(), static_cast<std::uint32_t>(kept.size()));
            cut.Close();
            CFile::Replace(cutPath, path);
        }
    } catch (const CFileException&) {
        DeleteFileQuietly(cutPath);
        return false;
    }
    m_path = path;
    return true;
}

void RunLog::Append(const std::string& utf8) {
    if (m_path.IsEmpty()) return;
    FolderAnchor anchor(ParentFolder(m_path));
    // Opened for each line: two runs from one distribution folder (two game
    // folders) take turns; a line that cannot be written is dropped, and so
    // is one for a log that has got another name meanwhile.
    for (int attempt = 0; attempt < 20; ++attempt) {
        try {
            CFile file;
            if (!file.Open(m_path, CFile::modeReadWrite | CFile::shareExclusive)) {
                SleepMilliseconds(5);
                continue;
            }
            if (file.GetLinkCount() > 1) return;
            file.Seek(0, CFile::end);
            file.Write(utf8.data(), static_cast<std::uint32_t>(utf8.size()));
            file.Close();
            return;
        } catch (const CFileException&) {
            return;
        }
    }
}

void RunLog::BeginRun(const wchar_t* program, const wchar_t* what, const CString& gameFolder) {
    // The patch set's identity: its manifest's digest.
    FileDigest digest;
    const CString patchSet = FileExists(kManifestPath) && DigestFile(kManifestPath, digest)
                                 ? FromUtf8(Sha256::Hex(digest.sha))
                                 : CString(msg::kLogNoManifest);
    std::lock_guard<std::mutex> hold(m_lock);
    m_phase = CString();
    Append("\r\n" + ToUtf8(CString::Formatted(msg::kLogRun, Now(), program, kProgramVersion, what)) + "\r\n" +
           ToUtf8(CString::Formatted(msg::kLogPatchSet, patchSet)) + "\r\n" +
           ToUtf8(CString::Formatted(msg::kLogGameFolder, gameFolder)) + "\r\n");
}

namespace {

// A text of several lines as lines of the file: CR LF, none at the end.
std::string AsLines(const CString& text) {
    std::string out;
    for (char c : ToUtf8(text)) {
        if (c == '\n') out += '\r';
        out += c;
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out + "\r\n";
}

}  // namespace

void RunLog::Line(const CString& text) {
    std::lock_guard<std::mutex> hold(m_lock);
    Append(AsLines(text));
}

void RunLog::EndPhase() {
    if (m_phase.IsEmpty()) return;
    const std::uint32_t ms = GetMilliseconds() - m_phaseStart;
    const CString seconds = CString::Formatted(L"%u.%02u", ms / 1000, (ms % 1000) / 10);
    Append(ToUtf8(CString::Formatted(msg::kLogPhase, m_phase, seconds)) + "\r\n");
    m_phase = CString();
}

void RunLog::Phase(const CString& status) {
    std::lock_guard<std::mutex> hold(m_lock);
    EndPhase();
    m_phase = status;
    m_phaseStart = GetMilliseconds();
}

void RunLog::EndRun(const wchar_t* outcome, const CString& message) {
    std::lock_guard<std::mutex> hold(m_lock);
    EndPhase();
    std::string text = AsLines(CString::Formatted(msg::kLogOutcome, outcome));
    if (!message.IsEmpty()) text += AsLines(CString::Formatted(msg::kLogMessage, message));
    Append(text);
}

CString ShortenedPath(const CString& path, int most) {
    if (path.GetLength() <= most) return path;
    // The root: "C:\" or "\\server\share\".
    int root = 0;
    for (int parts = path.Left(2) == L"\\\\" ? 4 : 1; parts > 0 && root >= 0; --parts) {
        root = path.Find(L'\\', root);
        if (root >= 0) ++root;
    }
    const int name = path.ReverseFind(L'\\') + 1;
    if (root <= 0 || name <= root) return path;
    const CString ellipsis = L"…\\";
    // The last folders that still fit, then the file's name.
    int tail = name;
    while (tail > root) {
        const int before = path.Left(tail - 1).ReverseFind(L'\\') + 1;
        if (before < root || root + ellipsis.GetLength() + (path.GetLength() - before) > most) break;
        tail = before;
    }
    if (tail <= root) return path;
    return path.Left(root) + ellipsis + path.Mid(tail);
}

CString RunLog::Pointer() const {
    if (m_path.IsEmpty()) return CString();
#ifdef _WIN32
    return CString::Formatted(msg::kLogPointerBox, ShortenedPath(m_path, kShownPathLength));
#else
    return CString::Formatted(msg::kLogPointer, FromUtf8(SystemPath(m_path)));  // the player's own separators
#endif
}
