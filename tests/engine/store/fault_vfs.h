#pragma once
// A SQLite VFS that passes everything to the default one until told to fail: writes, syncs,
// or read-write opens (which it turns into read-only opens, as the unix VFS does for a file
// it may not write). Installed as the default VFS so the store under test uses it unawares.
#include <atomic>
#include <csignal>

namespace bw::test {

struct FaultPlan {
    std::atomic<int> writeError{0};  ///< SQLite code returned by xWrite when non-zero
    std::atomic<int> syncError{0};   ///< SQLite code returned by xSync when non-zero
    std::atomic<bool> readOnlyFiles{false};
    /// When non-zero: the process kills itself (SIGKILL) at that write, sync or truncate call,
    /// counted from 1 over every file since the last Reset (0: never).
    std::atomic<int> killAtCall{0};
    std::atomic<int> calls{0};  ///< writes, syncs and truncates since the last Reset
    void Reset() {
        writeError = 0;
        syncError = 0;
        readOnlyFiles = false;
        killAtCall = 0;
        calls = 0;
    }
};

/// Registers the VFS as the default (once) and returns its plan.
FaultPlan& InstallFaultVfs();

}  // namespace bw::test
