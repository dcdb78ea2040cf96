// libFuzzer target: arbitrary bytes as the run record ("setup.record")
// through RunRecord::Parse with the renames and deletions a commit of this
// program may make. Built as the target record-fuzz (scripts/build.sh fuzz)
// and run by tools/fuzz-parsers.sh. What must hold whatever the bytes are:
//   - a committing record names only allowed pairs and deletions, each name
//     once, the pairs before the deletions;
//   - a record of the current format binds every name to a size no manifest
//     would refuse, and reads back from what Format writes of it, line for
//     line the same.
// A broken rule aborts, so libFuzzer keeps the input like a crash.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "install/commit_protocol.h"
#include "install/run_record.h"

namespace {

void Require(bool holds, const char* rule) {
    if (holds) return;
    std::fprintf(stderr, "record_fuzz: broken rule: %s\n", rule);
    std::abort();
}

bool Allowed(const RunRecord::Commit& allowed, const RunRecord::Move& m) {
    for (const RunRecord::Move& a : allowed.moves)
        if (a.from == m.from && a.to == m.to) return true;
    return false;
}

bool Allowed(const RunRecord::Commit& allowed, const CString& name) {
    for (const CString& a : allowed.deletes)
        if (a == name) return true;
    return false;
}

bool Same(const RunRecord::Commit& a, const RunRecord::Commit& b) {
    if (a.run != b.run || a.moves.size() != b.moves.size() || a.deletes.size() != b.deletes.size() ||
        a.digests.size() != b.digests.size())
        return false;
    for (std::size_t i = 0; i < a.moves.size(); ++i)
        if (a.moves[i].from != b.moves[i].from || a.moves[i].to != b.moves[i].to) return false;
    for (std::size_t i = 0; i < a.deletes.size(); ++i)
        if (a.deletes[i] != b.deletes[i]) return false;
    for (const auto& d : a.digests) {
        const FileDigest* other = b.DigestOf(d.first);
        if (!other || *other != d.second) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const RunRecord::Commit allowed = CommitProtocol::AllowedCommit();
    const std::string text(reinterpret_cast<const char*>(data), size);
    RunRecord::Commit commit;
    const RunRecord::State state = RunRecord::Parse(text, allowed, commit);
    if (state != RunRecord::State::committing) return 0;
    std::size_t names = 0;
    for (const RunRecord::Move& m : commit.moves) {
        Require(Allowed(allowed, m), "only allowed pairs");
        names += 1;
    }
    for (const CString& d : commit.deletes) {
        Require(Allowed(allowed, d), "only allowed deletions");
        names += 1;
    }
    if (commit.digests.empty()) return 0;  // the earlier format
    Require(commit.digests.size() == names, "every name bound, once");
    for (const RunRecord::Move& m : commit.moves) Require(commit.DigestOf(m.from) != nullptr, "every pair bound");
    for (const CString& d : commit.deletes) Require(commit.DigestOf(d) != nullptr, "every deletion bound");
    for (const auto& d : commit.digests) Require(d.second.size <= kLargestStatedSize, "sizes a manifest accepts");
    const std::string written = RunRecord::Format(commit);
    RunRecord::Commit again;
    Require(RunRecord::Parse(written, allowed, again) == RunRecord::State::committing, "what is written reads back");
    Require(Same(commit, again), "to the same commit");
    Require(RunRecord::Format(again) == written, "and the same text");
    return 0;
}
