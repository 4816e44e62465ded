// The navigation mesh cache on disk.
//
// File layout (native byte order, checked by a marker): magic "BWNAVMSH", format version,
// byte-order marker, key, settings, grid, layer count and layers (size + bytes), mesh tile
// count and tiles, then a checksum of everything before it.
#include "engine/navigation/nav_cache.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace bw::nav {

namespace {

constexpr char kMagic[8] = {'B', 'W', 'N', 'A', 'V', 'M', 'S', 'H'};
constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kByteOrder = 0x01020304;
constexpr size_t kMaxBlobs = 1u << 20;
constexpr size_t kKeptFiles = 16;
const char* const kExtension = ".navmesh";

uint64_t Checksum(const unsigned char* data, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, data + i, 8);
        h = (h ^ w) * 0x100000001b3ull;
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
    return h ^ (h >> 32);
}

class Writer {
public:
    template <class T> void Put(const T& v) { Raw(&v, sizeof v); }
    void Raw(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    void Blobs(const std::vector<Blob>& blobs) {
        Put(uint32_t(blobs.size()));
        for (const Blob& b : blobs) {
            Put(uint32_t(b.size()));
            Raw(b.data(), b.size());
        }
    }
    std::vector<unsigned char> bytes;
};

class Reader {
public:
    Reader(const unsigned char* p, size_t n) : p_(p), end_(p + n) {}
    template <class T> bool Get(T& v) { return Raw(&v, sizeof v); }
    bool Raw(void* out, size_t n) {
        if (size_t(end_ - p_) < n) return false;
        std::memcpy(out, p_, n);
        p_ += n;
        return true;
    }
    bool Blobs(std::vector<Blob>& out) {
        uint32_t count = 0;
        if (!Get(count) || count > kMaxBlobs) return false;
        out.resize(count);
        for (Blob& b : out) {
            uint32_t size = 0;
            if (!Get(size) || size_t(end_ - p_) < size) return false;
            b.assign(p_, p_ + size);
            p_ += size;
        }
        return true;
    }
    bool atEnd() const { return p_ == end_; }

private:
    const unsigned char* p_;
    const unsigned char* end_;
};

void PutSettings(Writer& w, const BakeSettings& s, const TileGrid& g) {
    for (float f : {s.radius, s.height, s.climb, s.slope, s.cellSize, s.cellHeight}) w.Put(f);
    w.Put(int32_t(s.tileSize));
    for (float f : g.orig) w.Put(f);
    w.Put(int32_t(g.tilesX));
    w.Put(int32_t(g.tilesZ));
}

bool GetSettings(Reader& r, BakeSettings& s, TileGrid& g) {
    int32_t tileSize = 0, tx = 0, tz = 0;
    bool ok = r.Get(s.radius) && r.Get(s.height) && r.Get(s.climb) && r.Get(s.slope) && r.Get(s.cellSize) &&
              r.Get(s.cellHeight) && r.Get(tileSize) && r.Get(g.orig[0]) && r.Get(g.orig[1]) && r.Get(g.orig[2]) &&
              r.Get(tx) && r.Get(tz);
    s.tileSize = tileSize;
    g.tilesX = tx;
    g.tilesZ = tz;
    return ok && tileSize > 0 && tx > 0 && tz > 0;
}

bool ReadFile(const std::string& path, std::vector<unsigned char>& out) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    bool ok = std::fseek(f, 0, SEEK_END) == 0;
    long size = ok ? std::ftell(f) : -1;
    ok = ok && size >= 0 && std::fseek(f, 0, SEEK_SET) == 0;
    if (ok) {
        out.resize(size_t(size));
        ok = std::fread(out.data(), 1, out.size(), f) == out.size();
    }
    std::fclose(f);
    return ok;
}

/// Keeps the newest few cache files of the folder.
void Prune(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == kExtension) files.emplace_back(e.last_write_time(ec), e.path());
    if (files.size() <= kKeptFiles) return;
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = kKeptFiles; i < files.size(); ++i) fs::remove(files[i].second, ec);
}

}  // namespace

std::string CacheDirectory() {
    if (const char* dir = std::getenv("BULWARK_NAV_CACHE"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return std::string(xdg) + "/bulwark/navmesh";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.cache/bulwark/navmesh";
    return {};
}

std::string CacheFile(uint64_t key) {
    std::string dir = CacheDirectory();
    if (dir.empty()) return {};
    char name[32];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(key));
    return dir + "/" + name + kExtension;
}

bool ReadCache(const std::string& path, uint64_t key, CacheContent& out, std::string* reason) {
    auto fail = [reason](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    std::vector<unsigned char> bytes;
    if (!ReadFile(path, bytes)) return fail("missing");
    if (bytes.size() < sizeof kMagic + sizeof(uint64_t)) return fail("truncated");
    const size_t body = bytes.size() - sizeof(uint64_t);
    uint64_t sum = 0;
    std::memcpy(&sum, bytes.data() + body, sizeof sum);
    if (sum != Checksum(bytes.data(), body)) return fail("checksum mismatch");

    Reader r(bytes.data(), body);
    char magic[8];
    uint32_t version = 0, order = 0;
    if (!r.Raw(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return fail("not a cache file");
    if (!r.Get(version) || version != kFormatVersion) return fail("other format version");
    if (!r.Get(order) || order != kByteOrder) return fail("other byte order");
    if (!r.Get(out.key) || out.key != key) return fail("other geometry");
    if (!GetSettings(r, out.settings, out.grid)) return fail("bad settings");
    if (!r.Blobs(out.layers) || !r.Blobs(out.meshTiles) || !r.atEnd()) return fail("truncated");
    return true;
}

bool WriteCache(const std::string& path, const CacheContent& c, std::string* reason) {
    namespace fs = std::filesystem;
    Writer w;
    w.Raw(kMagic, sizeof kMagic);
    w.Put(kFormatVersion);
    w.Put(kByteOrder);
    w.Put(c.key);
    PutSettings(w, c.settings, c.grid);
    w.Blobs(c.layers);
    w.Blobs(c.meshTiles);
    w.Put(Checksum(w.bytes.data(), w.bytes.size()));

    std::error_code ec;
    fs::path target(path);
    fs::create_directories(target.parent_path(), ec);
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        if (reason) *reason = "cannot create " + temp;
        return false;
    }
    bool ok = std::fwrite(w.bytes.data(), 1, w.bytes.size(), f) == w.bytes.size();
    ok = (std::fclose(f) == 0) && ok;
    if (ok) {
        fs::rename(temp, target, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(temp, ec);
        if (reason) *reason = "cannot write " + path;
        return false;
    }
    Prune(target.parent_path());
    return true;
}

}  // namespace bw::nav
