// The process-wide settings store: an in-memory mirror that serves every read, and the file
// that every write is committed to before the call returns. Changes that could not be
// committed are remembered and written with the next write that succeeds. A transaction
// keeps its writes in the mirror (with an undo log) and commits them together at its end; a
// background thread folds the write-ahead journal back into the main file shortly after the
// last commit.
#include "platform/settings.h"

#include "engine/store/checkpointer.h"
#include "engine/store/database.h"
#include "engine/store/store_open.h"
#include "platform/system.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

namespace bw {
namespace {

using store::Backing;
using store::Mirror;
using store::Value;

// One change made inside a transaction, as it can be undone.
struct Undo {
    std::string key;
    std::optional<Value> before;  // the key's value before the change (none: absent)
    bool clear = false;           // a DeleteAll: `all` holds the mirror before it
    bool clearBefore = false;     // the transaction's clear flag before it
    Mirror all;
};

struct Store {
    std::recursive_mutex mutex;   // recursive: a transaction holds it from begin to end
    Mirror mirror;
    store::Database db;
    Backing backing = Backing::Memory;
    store::KeySet pendingKeys;    // changed in memory, not yet in the file
    bool pendingClear = false;    // a DeleteAll that has not reached the file
    bool failing = false;         // inside a run of failed writes (logged once)
    bool lastWriteFailed = false;
    bool wantsFile = false;       // Open was called: changes are meant to reach a file
    bool changed = false;         // a value changed since Open

    // The open transaction (depth 0: none).
    int depth = 0;
    std::vector<Undo> undo;
    store::KeySet txKeys;         // keys written inside it
    bool txClear = false;         // a DeleteAll inside it
    unsigned long generation = 1; // changes with every Open and Close

    store::Checkpointer checkpointer{[this] { return CheckpointIfIdle(); }};

    bool hasPending() const { return pendingClear || !pendingKeys.empty(); }
    bool inTransaction() const { return depth > 0; }

    void Reset() {
        mirror.clear();
        pendingKeys.clear();
        pendingClear = false;
        failing = false;
        lastWriteFailed = false;
        changed = false;
        backing = Backing::Memory;
        DropTransaction();
        ++generation;
    }

    void DropTransaction() {
        depth = 0;
        undo.clear();
        txKeys.clear();
        txClear = false;
    }

    // Called by the checkpointer thread: it never waits for the store, so that closing (which
    // stops that thread under the lock) cannot deadlock. False: try again a little later.
    bool CheckpointIfIdle() {
        std::unique_lock lock(mutex, std::try_to_lock);
        if (!lock.owns_lock() || inTransaction()) return false;
        if (backing != Backing::File || !db.isOpen()) return true;
        return db.Checkpoint(true);
    }

    // After a commit reached the file.
    void Committed() { checkpointer.Schedule(); }

    // Inside a transaction a change only goes to the mirror, remembered for its undo.
    void Remember(std::string_view key) {
        Undo entry;
        entry.key = std::string(key);
        if (auto it = mirror.find(key); it != mirror.end()) entry.before = it->second;
        undo.push_back(std::move(entry));
        txKeys.emplace(key);
    }

    // Undoes the transaction's changes back to the undo log's length `mark`.
    void RollBackTo(size_t mark) {
        while (undo.size() > mark) {
            Undo& entry = undo.back();
            if (entry.clear) {
                mirror = std::move(entry.all);
                txClear = entry.clearBefore;
            } else if (entry.before) {
                mirror.insert_or_assign(std::move(entry.key), std::move(*entry.before));
            } else if (auto it = mirror.find(entry.key); it != mirror.end()) {
                mirror.erase(it);
            }
            undo.pop_back();
        }
    }

    // The outermost transaction's end: its writes (and what earlier failures kept back) in
    // one SQLite transaction.
    bool CommitTransaction() {
        bool any = txClear || !txKeys.empty();
        if (txClear) {
            pendingClear = true;
            pendingKeys.clear();
        } else {
            pendingKeys.merge(txKeys);
        }
        DropTransaction();
        if (!any && !hasPending()) return true;
        if (!db.isOpen()) {
            if (backing == Backing::Memory) {
                // No file to write (as for single writes in memory).
                pendingKeys.clear();
                pendingClear = false;
                return true;
            }
        }
        if (db.isOpen() && FlushPending()) {
            lastWriteFailed = false;
            Committed();
            if (failing) {
                failing = false;
                Log::Info("Settings store: saving again; earlier changes are saved");
            }
            return true;
        }
        ReportFailure("a transaction");
        return false;
    }

    // Writes every remembered change in one transaction.
    bool FlushPending() {
        if (!db.Begin()) return false;
        bool ok = true;
        if (pendingClear) {
            ok = db.RemoveAll();
            for (auto it = mirror.begin(); ok && it != mirror.end(); ++it) ok = db.Put(it->first, it->second);
        } else {
            for (auto it = pendingKeys.begin(); ok && it != pendingKeys.end(); ++it) {
                auto found = mirror.find(*it);
                ok = found != mirror.end() ? db.Put(found->first, found->second) : db.Remove(*it);
            }
        }
        if (ok) ok = db.Commit();
        if (!ok) {
            db.Rollback();
            return false;
        }
        pendingKeys.clear();
        pendingClear = false;
        return true;
    }

    void ReportFailure(std::string_view what) {
        lastWriteFailed = true;
        if (failing) return;
        failing = true;
        Log::Error("Settings store: cannot save " + std::string(what) + " (" + db.lastError() +
                   "); keeping changes in memory");
    }

    // After the change itself reached the file: also write what earlier failures kept back.
    void ReportSuccess() {
        lastWriteFailed = false;
        Committed();
        if (hasPending() && !FlushPending()) return;
        if (!failing) return;
        failing = false;
        Log::Info("Settings store: saving again; earlier changes are saved");
    }

    void Commit(std::string_view key, bool written) {
        if (!written) {
            pendingKeys.emplace(key);
            ReportFailure("\"" + std::string(key) + "\"");
            return;
        }
        if (auto it = pendingKeys.find(key); it != pendingKeys.end()) pendingKeys.erase(it);
        ReportSuccess();
    }

    void Set(std::string_view key, Value value) {
        auto it = mirror.find(key);
        if (it != mirror.end() && store::SameValue(it->second, value) && !pendingKeys.contains(key) && !pendingClear) {
            if (!inTransaction()) lastWriteFailed = false;  // the file already holds exactly this
            return;
        }
        changed = true;
        if (inTransaction()) {
            Remember(key);
            mirror.insert_or_assign(std::string(key), std::move(value));
            return;
        }
        if (it == mirror.end()) it = mirror.emplace(std::string(key), std::move(value)).first;
        else it->second = std::move(value);
        if (!db.isOpen()) return;
        Commit(key, db.Put(key, it->second));
    }

    void Delete(std::string_view key) {
        auto it = mirror.find(key);
        if (it == mirror.end() && !pendingKeys.contains(key) && !pendingClear) {
            if (!inTransaction()) lastWriteFailed = false;
            return;
        }
        changed = true;
        if (inTransaction()) {
            if (it != mirror.end()) {
                Remember(key);
                mirror.erase(it);
            }
            return;
        }
        if (it != mirror.end()) mirror.erase(it);
        if (!db.isOpen()) return;
        Commit(key, db.Remove(key));
    }

    void Clear() {
        changed = true;
        if (inTransaction()) {
            Undo entry;
            entry.clear = true;
            entry.clearBefore = txClear;
            entry.all = mirror;
            undo.push_back(std::move(entry));
            mirror.clear();
            txClear = true;
            return;
        }
        mirror.clear();
        pendingKeys.clear();
        if (!db.isOpen()) return;
        if (!db.RemoveAll()) {
            pendingClear = true;
            ReportFailure("the deletion of every key");
            return;
        }
        pendingClear = false;
        ReportSuccess();
    }

    void Close() {
        // An open transaction is dropped: what it wrote was never committed.
        if (inTransaction()) {
            RollBackTo(0);
            DropTransaction();
        }
        // A read-only store said at opening that changes stay in memory.
        if (backing == Backing::File && hasPending() && !FlushPending())
            Log::Error("Settings store: closing with " + std::to_string(pendingKeys.size() + (pendingClear ? 1 : 0)) +
                       " unsaved changes (" + db.lastError() + ")");
        checkpointer.Stop();
        if (backing == Backing::File && db.isOpen()) db.Checkpoint(false);
        db.Close();
        Reset();
        wantsFile = false;
    }
};

Store& TheStore() {
    static auto* store = new Store;  // outlives every static that might read settings at exit
    return *store;
}

// Closing at exit folds the journal into the main file and removes the side files.
void CloseAtExit() { Settings::Close(); }

template <typename T, typename D>
T Read(std::string_view key, D&& defaultValue) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    auto it = s.mirror.find(key);
    if (it == s.mirror.end()) return T(std::forward<D>(defaultValue));
    if (const T* value = std::get_if<T>(&it->second)) return *value;
    return T(std::forward<D>(defaultValue));
}

}  // namespace

bool Settings::HasKey(std::string_view key) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    return s.mirror.find(key) != s.mirror.end();
}

int Settings::GetInt(std::string_view key, int defaultValue) { return Read<int>(key, defaultValue); }

std::string Settings::GetString(std::string_view key, std::string_view defaultValue) {
    return Read<std::string>(key, defaultValue);
}

float Settings::GetFloat(std::string_view key, float defaultValue) { return Read<float>(key, defaultValue); }

void Settings::SetInt(std::string_view key, int value) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.Set(key, value);
}

void Settings::SetString(std::string_view key, std::string_view value) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.Set(key, std::string(value));
}

void Settings::SetFloat(std::string_view key, float value) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.Set(key, value);
}

void Settings::DeleteKey(std::string_view key) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.Delete(key);
}

void Settings::DeleteAll() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.Clear();
}

void Settings::Save() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    // Inside a transaction the pending keys may hold its uncommitted values: its end saves them.
    if (!s.db.isOpen() || !s.hasPending() || s.inTransaction()) return;
    if (s.FlushPending()) s.ReportSuccess();
    else s.ReportFailure("earlier changes");
}

bool Settings::Open(const std::string& path) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.Close();
    static std::once_flag atExit;
    std::call_once(atExit, [] { std::atexit(CloseAtExit); });
    s.backing = store::OpenStore(path, s.db, s.mirror);
    s.wantsFile = true;
    // Opening already said that changes stay in memory; writes need not repeat it.
    s.failing = s.backing == Backing::ReadOnly;
    return s.backing == Backing::File;
}

void Settings::OpenInMemory() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.Close();
}

void Settings::Close() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.Close();
}

bool Settings::lastWriteFailed() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    return s.lastWriteFailed;
}

bool Settings::hasUnsavedChanges() {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    return s.hasPending() || (s.wantsFile && s.backing != Backing::File && s.changed);
}

Settings::Transaction::Transaction() {
    Store& s = TheStore();
    s.mutex.lock();  // held until the transaction ends
    mark_ = s.undo.size();
    generation_ = s.generation;
    ++s.depth;
}

bool Settings::Transaction::Commit() {
    if (!open_) return false;
    open_ = false;
    Store& s = TheStore();
    bool ok = false;
    if (s.generation == generation_ && s.inTransaction()) ok = --s.depth > 0 || s.CommitTransaction();
    s.mutex.unlock();
    return ok;
}

Settings::Transaction::~Transaction() {
    if (!open_) return;
    Store& s = TheStore();
    if (s.generation == generation_ && s.inTransaction()) {
        s.RollBackTo(mark_);
        if (--s.depth == 0) s.DropTransaction();
    }
    s.mutex.unlock();
}

}  // namespace bw
