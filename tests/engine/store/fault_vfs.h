#pragma once
// A SQLite VFS that passes everything to the default one until told to fail: writes, syncs,
// or read-write opens (which it turns into read-only opens, as the unix VFS does for a file
// it may not write). Installed as the default VFS so the store under test uses it unawares.
#include <atomic>

namespace bw::test {

struct FaultPlan {
    std::atomic<int> writeError{0};  ///< SQLite code returned by xWrite when non-zero
    std::atomic<int> syncError{0};   ///< SQLite code returned by xSync when non-zero
    std::atomic<bool> readOnlyFiles{false};
    void Reset() {
        writeError = 0;
        syncError = 0;
        readOnlyFiles = false;
    }
};

/// Registers the VFS as the default (once) and returns its plan.
FaultPlan& InstallFaultVfs();

}  // namespace bw::test
