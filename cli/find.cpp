/*
 * Prints each game folder found, one per line in the search's order; the shorter overload supplies
 * the system's places and the manifest's sizes.
 */
#include "cli/find.h"

#include "framework/fs.h"

int RunFind(const SearchPlaces& places, const ArchiveSizes& sizes, std::FILE* out) {
    const std::vector<FoundGame> found = FindGameFolders(places, sizes);
    for (const FoundGame& game : found) {
#ifdef _WIN32
        const std::string path = ToUtf8(game.folder);
#else
        const std::string path = SystemPath(game.folder);
#endif
        std::fprintf(out, "%s\n", path.c_str());
    }
    std::fflush(out);
    // No game found gives status 1.
    return found.empty() ? 1 : 0;
}

int RunFind(std::FILE* out) {
    // Without a manifest (an older patch set) the sizes do not rank.
    PatchManifest manifest;
    // Any status but ok discards whatever the read put in the manifest.
    if (ReadManifest(kManifestPath, manifest) != ManifestStatus::ok) manifest = PatchManifest();
    // Held in a local so the raw pointer passed below stays valid throughout the search.
    const auto registry = SystemRegistry();
    return RunFind(SystemSearchPlaces(registry.get()), KnownArchiveSizes(manifest), out);
}
