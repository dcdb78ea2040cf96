// The three exports of the library.
#include <atomic>
#include <memory>
#include <new>
#include <type_traits>

#include "xdelta/decoder.h"
#include "xdelta/file_io.h"
#include "xdelta/xdelta.h"

namespace {

// Callers read the counter through a plain uint32_t*, so it must be a bare,
// naturally aligned, lock-free 32-bit cell.
std::atomic<std::uint32_t> g_windowsDone{0};
static_assert(sizeof(g_windowsDone) == sizeof(std::uint32_t) && alignof(std::atomic<std::uint32_t>) >= 4);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(std::is_standard_layout<std::atomic<std::uint32_t>>::value);

xdelta::Result DecodeFiles(const char* sourcePath, const char* patchPath, const char* targetPath) {
    using namespace xdelta;
    FilePatch patch;
    XD_TRY(patch.Open(patchPath));
    FileSource source;
    if (sourcePath) XD_TRY(source.Open(sourcePath));
    SourceInput* sourceInput = sourcePath ? &source : nullptr;

    // Some 30 KiB of buffers and tables: on the heap, not the caller's stack.
    std::unique_ptr<PatchDecoder> decoder(new (std::nothrow) PatchDecoder(patch, sourceInput));
    if (!decoder) return XDELTA_OUT_OF_MEMORY;
    XD_TRY(decoder->ReadHeader());
    FileTarget target;  // removes the file unless committed
    XD_TRY(target.Create(targetPath, sourcePath ? &source : nullptr, patch));
    XD_TRY(decoder->DecodeWindows(target, &g_windowsDone));
    return target.Commit();
}

}  // namespace

extern "C" XDELTA_API int decode(const char* source, const char* patch, const char* target) {
    g_windowsDone.store(0, std::memory_order_release);
    try {
        return DecodeFiles(source, patch, target);
    } catch (const std::bad_alloc&) {
        return XDELTA_OUT_OF_MEMORY;
    }
}

extern "C" XDELTA_API std::uint32_t GetTotalWindowsNum(const char* patchPath) {
    try {
        xdelta::FilePatch patch;
        std::uint32_t count = 0;
        if (patch.Open(patchPath) != XDELTA_OK || xdelta::CountWindows(patch, &count) != XDELTA_OK) return 0;
        return count;
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

extern "C" XDELTA_API std::uint32_t* GetCurrWindowsNum(void) {
    return reinterpret_cast<std::uint32_t*>(&g_windowsDone);
}
