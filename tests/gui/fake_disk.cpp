// The installer with a made-up disk: the free-space check sees the number of
// bytes in the environment variable FAKE_FREE_BYTES (5 x 2^30 when unset), or
// a failed measurement when it says "fail". Everything else is Setup.exe.
#include <cstdlib>
#include <string>

#include "install/game_folder.h"
#include "shell/setup_app.h"

namespace {

bool FakeFreeSpace(const CString&, std::uint64_t& bytes) {
    const char* value = std::getenv("FAKE_FREE_BYTES");
    if (!value) {
        bytes = 5ull << 30;
        return true;
    }
    if (std::string(value) == "fail") return false;
    bytes = std::strtoull(value, nullptr, 10);
    return true;
}

class CFakeDiskApp : public CSetupApp {
public:
    BOOL InitInstance() override {
        SetFreeSpaceQuery(&FakeFreeSpace);
        return CSetupApp::InitInstance();
    }
};

CFakeDiskApp theApp;

}  // namespace
