/*
 * A registry where every read fails and every key list is empty, so code using RegistrySource runs
 * without a system registry.
 */
#include "search/registry.h"

namespace {

class NoRegistry : public RegistrySource {
public:
    bool ReadString(RegistryRoot, RegistryView, const CString&, const CString&, CString&) const override { return false; }
    std::vector<CString> SubKeys(RegistryRoot, RegistryView, const CString&) const override { return {}; }
};

}  // namespace

std::unique_ptr<RegistrySource> SystemRegistry() { return std::make_unique<NoRegistry>(); }
