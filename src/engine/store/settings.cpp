// The process-wide settings store: an in-memory mirror that serves every read, and the file
// that every write is committed to before the call returns. Changes that could not be
// committed are remembered and written with the next write that succeeds.
#include "platform/settings.h"

#include "engine/store/database.h"
#include "engine/store/store_open.h"
#include "platform/system.h"

#include <mutex>

namespace bw {
namespace {

using store::Backing;
using store::Mirror;
using store::Value;

struct Store {
    std::mutex mutex;
    Mirror mirror;
    store::Database db;
    Backing backing = Backing::Memory;
    store::KeySet pendingKeys;    // changed in memory, not yet in the file
    bool pendingClear = false;    // a DeleteAll that has not reached the file
    bool failing = false;         // inside a run of failed writes (logged once)
    bool lastWriteFailed = false;

    bool hasPending() const { return pendingClear || !pendingKeys.empty(); }

    void Reset() {
        mirror.clear();
        pendingKeys.clear();
        pendingClear = false;
        failing = false;
        lastWriteFailed = false;
        backing = Backing::Memory;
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
            lastWriteFailed = false;  // the file already holds exactly this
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
            lastWriteFailed = false;
            return;
        }
        if (it != mirror.end()) mirror.erase(it);
        if (!db.isOpen()) return;
        Commit(key, db.Remove(key));
    }

    void Clear() {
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
        // A read-only store said at opening that changes stay in memory.
        if (backing == Backing::File && hasPending() && !FlushPending())
            Log::Error("Settings store: closing with " + std::to_string(pendingKeys.size() + (pendingClear ? 1 : 0)) +
                       " unsaved changes (" + db.lastError() + ")");
        db.Close();
        Reset();
    }
};

Store& TheStore() {
    static auto* store = new Store;  // outlives every static that might read settings at exit
    return *store;
}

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
    if (!s.db.isOpen() || !s.hasPending()) return;
    if (s.FlushPending()) s.ReportSuccess();
    else s.ReportFailure("earlier changes");
}

bool Settings::Open(const std::string& path) {
    Store& s = TheStore();
    std::lock_guard lock(s.mutex);
    s.Close();
    s.backing = store::OpenStore(path, s.db, s.mirror);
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

}  // namespace bw
