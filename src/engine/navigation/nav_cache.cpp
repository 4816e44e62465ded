// The navigation mesh cache on disk.
//
// File layout (native byte order, checked by a marker): magic "BWNAVMSH", format version,
// byte-order marker, key, settings, grid, layer count and layers (size + bytes), mesh tile
// count and tiles, then a checksum of everything before it.
#include "engine/navigation/nav_cache.h"

#include "engine/system/data_file.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourTileCacheBuilder.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace bw::nav {

namespace {

// Turns a CacheContent into one flat byte buffer and back, and keeps such buffers on disk under a
// name made from the key. Writing goes through EncodeCache, which fills a Writer and seals it,
// then a temporary file, a rename and a prune of older files. Reading goes through DecodeCache,
// which compares the checksum, takes the fields in order from a Reader, and then inspects the
// layers and mesh tiles. The stream does not name its fields, so the writing and reading order
// must change together. A failed check comes back as false with a reason text.
constexpr char kMagic[8] = {'B', 'W', 'N', 'A', 'V', 'M', 'S', 'H'};
// Compared for equality on reading, so raising it turns files of the previous layout away. Raise
// it when the order, width or meaning of a stored field changes.
constexpr uint32_t kFormatVersion = 1;
constexpr uint32_t kByteOrder = 0x01020304;
// Limits a count read from the file before a vector is resized to it.
constexpr size_t kMaxBlobs = 1u << 20;
constexpr size_t kKeptFiles = 16;
constexpr size_t kMaxCacheBytes = size_t(256) << 20;
constexpr int64_t kMaxGridTiles = int64_t(1) << 16;  // as many as the mesh can address
// Layer indices run from 0 to 254. DecodeCache also multiplies the tile count by this to bound the
// number of layers.
constexpr int kMaxLayersPerTile = 255;
const char* const kExtension = ".navmesh";

// The length is part of the starting state, then whole 8-byte words are folded in, then the tail
// byte by byte: 21 bytes make two words and five single steps. Changing anything here makes
// existing files fail with a checksum mismatch.
uint64_t Checksum(const unsigned char* data, size_t n) {
    uint64_t h = 0xcbf29ce484222325ull ^ n;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        // Copied rather than cast, as data + i need not be aligned for a uint64_t.
        std::memcpy(&w, data + i, 8);
        h = (h ^ w) * 0x100000001b3ull;
        // Multiplication carries changes only towards the high bits; the shift brings them back
        // down.
        h ^= h >> 29;
    }
    for (; i < n; ++i) h = (h ^ data[i]) * 0x100000001b3ull;
    return h ^ (h >> 32);
}

class Writer {
public:
    // Stores the bytes of the object as they lie in memory, so T must be trivially copyable.
    // Callers cast int values to a fixed width first.
    template <class T> void Put(const T& v) { Raw(&v, sizeof v); }
    void Raw(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        bytes.insert(bytes.end(), b, b + n);
    }
    // Writes a 32-bit count, then a 32-bit size and the bytes for each blob, which is what
    // Reader::Blobs expects.
    void Blobs(const std::vector<Blob>& blobs) {
        Put(uint32_t(blobs.size()));
        for (const Blob& b : blobs) {
            Put(uint32_t(b.size()));
            Raw(b.data(), b.size());
        }
    }
    std::vector<unsigned char> bytes;
};

// A cursor over borrowed bytes, which must outlive it. A read that does not fit returns false and
// leaves the cursor and the output alone, so reads can be chained with && and stop at the first
// short field.
class Reader {
public:
    Reader(const unsigned char* p, size_t n) : p_(p), end_(p + n) {}
    template <class T> bool Get(T& v) { return Raw(&v, sizeof v); }
    bool Raw(void* out, size_t n) {
        // Compares against the bytes left instead of forming p_ + n, which could point past the
        // buffer.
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
            // The size is compared with the rest of the buffer before the copy. A size of 0 passes
            // and gives an empty blob, which the layer and tile checks then refuse as truncated.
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

// Field order and widths must match GetSettings, which reads them back one by one.
void PutSettings(Writer& w, const BakeSettings& s, const TileGrid& g) {
    for (float f : {s.radius, s.height, s.climb, s.slope, s.cellSize, s.cellHeight}) w.Put(f);
    w.Put(int32_t(s.tileSize));
    for (float f : g.orig) w.Put(f);
    w.Put(int32_t(g.tilesX));
    w.Put(int32_t(g.tilesZ));
}

// Overwrites s and g even when it returns false, so the caller must not use them then.
bool GetSettings(Reader& r, BakeSettings& s, TileGrid& g) {
    int32_t tileSize = 0, tx = 0, tz = 0;
    bool ok = r.Get(s.radius) && r.Get(s.height) && r.Get(s.climb) && r.Get(s.slope) && r.Get(s.cellSize) &&
              r.Get(s.cellHeight) && r.Get(tileSize) && r.Get(g.orig[0]) && r.Get(g.orig[1]) && r.Get(g.orig[2]) &&
              r.Get(tx) && r.Get(tz);
    // After a short read these locals may still hold their initial 0; ok then makes the result
    // false.
    s.tileSize = tileSize;
    g.tilesX = tx;
    g.tilesZ = tz;
    // The ranges the bake settings are clamped to, and a grid the mesh can address.
    auto within = [](float v, float lo, float hi) { return v >= lo && v <= hi; };  // false for NaN
    // The product is taken in 64 bits because two large int32_t values could overflow. A grid of
    // 256 x 256 tiles reaches the limit of 65536 and passes, 257 x 256 gives 65792 and fails. The
    // origin has no natural range, so it only has to be finite.
    return ok && within(s.radius, 0, 10) && within(s.height, 0.1f, 50) && within(s.climb, 0, 10) &&
           within(s.slope, 0, 89) && within(s.cellSize, 0.05f, 2) && within(s.cellHeight, 0.02f, 1) &&
           tileSize >= 16 && tileSize <= 255 && tx > 0 && tz > 0 && int64_t(tx) * tz <= kMaxGridTiles &&
           std::isfinite(g.orig[0]) && std::isfinite(g.orig[1]) && std::isfinite(g.orig[2]);
}

bool Finite(const float* v, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (!std::isfinite(v[i])) return false;
    return true;
}

// Copies element `index` of an array of T that starts `offset` bytes into the blob, whatever its
// alignment. It does not check bounds: callers must compare the blob's size first.
template <class T> T At(const unsigned char* base, size_t offset, size_t index) {
    T value;
    std::memcpy(&value, base + offset + index * sizeof(T), sizeof(T));
    return value;
}

// A tile-cache layer as the tile cache reads it: its header, then heights, areas and
// connections of width x height cells, stored as they are. Connections must not lead off the
// layer (the region builder follows them without looking).
const char* CheckLayer(const Blob& b, const BakeSettings& s, const TileGrid& g) {
    const size_t headerSize = size_t(dtAlign4(int(sizeof(dtTileCacheLayerHeader))));
    // Must come before At, which reads a whole header.
    if (b.size() < headerSize) return "a tile layer is truncated";
    const auto h = At<dtTileCacheLayerHeader>(b.data(), 0, 0);
    if (h.magic != DT_TILECACHE_MAGIC || h.version != DT_TILECACHE_VERSION) return "a tile layer has another format";
    if (h.tx < 0 || h.tx >= g.tilesX || h.ty < 0 || h.ty >= g.tilesZ || h.tlayer < 0 || h.tlayer >= kMaxLayersPerTile)
        return "a tile layer lies outside the grid";
    const int w = h.width, d = h.height;
    // The width becomes the row stride below, and the size comparison further down relies on both
    // values.
    if (w != s.tileSize || d != s.tileSize) return "a tile layer has another size than its tiles";
    if (h.minx > h.maxx || h.maxx >= w || h.miny > h.maxy || h.maxy >= d || h.hmin > h.hmax)
        return "a tile layer's bounds are out of range";
    if (!Finite(h.bmin, 3) || !Finite(h.bmax, 3)) return "a tile layer's bounds are not finite";
    const size_t cells = size_t(w) * size_t(d);
    // Three bytes per cell follow the padded header: a tile size of 48 gives 2304 cells and 6912
    // bytes. Exact equality keeps the cell reads below inside the blob.
    if (b.size() != headerSize + cells * 3) return "a tile layer's size does not match its cells";
    // Skips the heights and the areas, one byte per cell each.
    const unsigned char* cons = b.data() + headerSize + cells * 2;
    // Bit 0 leads to x - 1, bit 1 to z + 1, bit 2 to x + 1 and bit 3 to z - 1. A cell at x = 0
    // with bit 0 set gives nx = -1 and rejects the layer.
    static const int dx[4] = {-1, 0, 1, 0}, dz[4] = {0, 1, 0, -1};
    for (int z = 0; z < d; ++z)
        for (int x = 0; x < w; ++x) {
            const unsigned char c = cons[size_t(x) + size_t(z) * size_t(w)];
            for (int dir = 0; dir < 4; ++dir) {
                // Only the low four bits are directions; the upper four are not looked at here.
                if (!(c & (1 << dir))) continue;
                const int nx = x + dx[dir], nz = z + dz[dir];
                if (nx < 0 || nz < 0 || nx >= w || nz >= d) return "a tile layer connects off its edge";
            }
        }
    return nullptr;
}

// A finished mesh tile as the navigation mesh lays it out: the header's counts give the size
// of every part, and every index inside must stay within the part it points into.
const char* CheckMeshTile(const Blob& b, const TileGrid& g, size_t layerCount) {
    if (b.size() < sizeof(dtMeshHeader)) return "a mesh tile is truncated";
    const auto h = At<dtMeshHeader>(b.data(), 0, 0);
    if (h.magic != DT_NAVMESH_MAGIC || h.version != DT_NAVMESH_VERSION) return "a mesh tile has another format";
    if (h.x < 0 || h.x >= g.tilesX || h.y < 0 || h.y >= g.tilesZ || h.layer < 0 || h.layer >= kMaxLayersPerTile)
        return "a mesh tile lies outside the grid";
    // As the mesh is set up: poly references keep 22 bits for the tile and polygon indices.
    const int tileBits = int(dtIlog2(dtNextPow2(unsigned(std::max<size_t>(layerCount, 1)))));
    // 100 layers round up to 128 and take 7 bits, which leaves 15 bits or 32768 polygons. One
    // layer takes 0 bits and is held at 16, or 65536 polygons; 65536 layers leave only 6 bits, or
    // 64.
    const int maxPolys = 1 << std::max(0, std::min(16, 22 - tileBits));
    // The ceiling also protects the arithmetic below: 100 bytes times 1 << 24 is 1677721600, which
    // still fits the int that dtAlign4 takes.
    for (int count : {h.polyCount, h.vertCount, h.maxLinkCount, h.detailMeshCount, h.detailVertCount,
                      h.detailTriCount, h.bvNodeCount, h.offMeshConCount, h.offMeshBase})
        if (count < 0 || count > (1 << 24)) return "a mesh tile has a count out of range";
    // Polygon corners are stored as unsigned short vertex indices, hence the limit on vertices.
    if (h.polyCount > maxPolys || h.vertCount > 0xffff) return "a mesh tile has more polygons or vertices than fit";
    // Ground polygons come first, with one detail mesh each, then one polygon per off-mesh
    // connection. With 40 ground polygons and 2 connections, offMeshBase is 40 and polyCount 42.
    if (h.offMeshBase != h.detailMeshCount || int64_t(h.offMeshBase) + h.offMeshConCount != h.polyCount)
        return "a mesh tile's polygon counts disagree";
    // A binary tree over n leaves has 2n - 1 nodes, so this bound leaves a little room.
    if (h.bvNodeCount > 2 * h.polyCount + 1) return "a mesh tile has too many tree nodes";
    if (!Finite(h.bmin, 3) || !Finite(h.bmax, 3) || !std::isfinite(h.bvQuantFactor) || !std::isfinite(h.walkableHeight) ||
        !std::isfinite(h.walkableRadius) || !std::isfinite(h.walkableClimb))
        return "a mesh tile has numbers that are not finite";
    // Detour pads each part to a multiple of four bytes, so the padded size gives the start of the
    // next part.
    auto part = [](size_t unit, int count) { return size_t(dtAlign4(int(unit * size_t(count)))); };
    const size_t header = size_t(dtAlign4(int(sizeof(dtMeshHeader))));
    // Each offset is the previous one plus that part's padded size. The sequence must be the one
    // in which Detour's addTile walks the data.
    const size_t verts = header, polys = verts + part(sizeof(float) * 3, h.vertCount);
    const size_t links = polys + part(sizeof(dtPoly), h.polyCount);
    const size_t details = links + part(sizeof(dtLink), h.maxLinkCount);
    const size_t detailVerts = details + part(sizeof(dtPolyDetail), h.detailMeshCount);
    const size_t detailTris = detailVerts + part(sizeof(float) * 3, h.detailVertCount);
    const size_t tree = detailTris + part(4, h.detailTriCount);
    const size_t offMesh = tree + part(sizeof(dtBVNode), h.bvNodeCount);
    const size_t end = offMesh + part(sizeof(dtOffMeshConnection), h.offMeshConCount);
    // With the total equal to the blob's size, the At calls below stay in bounds as long as their
    // index is under its count.
    if (end != b.size()) return "a mesh tile's size does not match its counts";
    const unsigned char* p = b.data();
    for (int i = 0; i < h.vertCount; ++i) {
        const float v[3] = {At<float>(p, verts, size_t(i) * 3), At<float>(p, verts, size_t(i) * 3 + 1),
                            At<float>(p, verts, size_t(i) * 3 + 2)};
        if (!Finite(v, 3)) return "a mesh tile has a vertex that is not finite";
    }
    for (int i = 0; i < h.polyCount; ++i) {
        const auto poly = At<dtPoly>(p, polys, size_t(i));
        const bool offMeshPoly = i >= h.offMeshBase;
        if (poly.getType() != (offMeshPoly ? DT_POLYTYPE_OFFMESH_CONNECTION : DT_POLYTYPE_GROUND))
            return "a mesh tile has a polygon of the wrong type";
        if (offMeshPoly ? poly.vertCount != 2 : (poly.vertCount < 3 || poly.vertCount > DT_VERTS_PER_POLYGON))
            return "a mesh tile has a polygon with a wrong number of corners";
        for (int j = 0; j < poly.vertCount; ++j) {
            if (poly.verts[j] >= h.vertCount) return "a mesh tile has a polygon corner out of range";
            // 0 means no neighbour, DT_EXT_LINK marks an edge on the tile border, and other values
            // are a polygon index plus one. A value of 5 names polygon 4, which must be a ground
            // polygon.
            const unsigned short nei = poly.neis[j];
            if (nei != 0 && !(nei & DT_EXT_LINK) && int(nei) - 1 >= h.offMeshBase)
                return "a mesh tile has a polygon neighbour out of range";
        }
        // Off-mesh polygons have no detail entry, so reading one would run past that table.
        if (offMeshPoly) continue;
        const auto pd = At<dtPolyDetail>(p, details, size_t(i));
        // Added in 64 bits, since a 32-bit base near its maximum would wrap to a small sum and
        // pass.
        if (uint64_t(pd.vertBase) + pd.vertCount > uint64_t(h.detailVertCount) ||
            uint64_t(pd.triBase) + pd.triCount > uint64_t(h.detailTriCount))
            return "a mesh tile's detail mesh is out of range";
        // Detour finds the nearest point on a polygon among its detail triangles: it needs one.
        if (pd.triCount == 0) return "a mesh tile has a polygon without detail triangles";
        // A detail triangle is four bytes, three corners and a flag byte. Corner numbers count the
        // polygon's own vertices first and then its detail vertices: 5 corners and 2 detail
        // vertices allow 0 to 6.
        for (unsigned t = 0; t < pd.triCount; ++t)
            for (int k = 0; k < 3; ++k)
                if (p[detailTris + (size_t(pd.triBase) + t) * 4 + size_t(k)] >= poly.vertCount + pd.vertCount)
                    return "a mesh tile's detail triangle is out of range";
    }
    for (int i = 0; i < h.detailVertCount * 3; ++i)
        if (!std::isfinite(At<float>(p, detailVerts, size_t(i)))) return "a mesh tile has a detail vertex that is not finite";
    for (int i = 0; i < h.bvNodeCount; ++i) {
        const auto node = At<dtBVNode>(p, tree, size_t(i));
        // In Detour a negative i marks an inner node and holds a skip distance, so this comparison
        // concerns leaves.
        if (node.i >= h.polyCount) return "a mesh tile's tree names a polygon out of range";
    }
    for (int i = 0; i < h.offMeshConCount; ++i) {
        const auto con = At<dtOffMeshConnection>(p, offMesh, size_t(i));
        // A connection must name one of the off-mesh polygons, which start at offMeshBase.
        if (con.poly < h.offMeshBase || con.poly >= h.polyCount) return "a mesh tile's link names a polygon out of range";
        // pos holds both end points, three floats each.
        if (!Finite(con.pos, 6) || !std::isfinite(con.rad)) return "a mesh tile's link is not finite";
    }
    return nullptr;
}

/// Keeps the newest few cache files of the folder.
void Prune(const std::filesystem::path& dir) {
    namespace fs = std::filesystem;
    // With an error code, a folder that cannot be opened gives an empty loop instead of an
    // exception.
    std::error_code ec;
    std::vector<std::pair<fs::file_time_type, fs::path>> files;
    // Names ending in ".bad" or ".tmp" plus a process id have another extension, so they are
    // neither counted nor removed.
    for (const auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == kExtension) files.emplace_back(e.last_write_time(ec), e.path());
    if (files.size() <= kKeptFiles) return;
    // Newest first, so with 20 files the entries 16 to 19 are the oldest and go.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (size_t i = kKeptFiles; i < files.size(); ++i) fs::remove(files[i].second, ec);
}

}  // namespace

std::string CacheDirectory() {
    // A variable that is set but empty counts as unset here and below, and the next choice is
    // tried.
    if (const char* dir = std::getenv("BULWARK_NAV_CACHE"); dir && *dir) return dir;
    if (const char* xdg = std::getenv("XDG_CACHE_HOME"); xdg && *xdg) return std::string(xdg) + "/bulwark/navmesh";
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.cache/bulwark/navmesh";
    // Empty means there is no place for a cache; CacheFile passes that on as an empty path.
    return {};
}

std::string CacheFile(uint64_t key) {
    std::string dir = CacheDirectory();
    if (dir.empty()) return {};
    char name[32];
    // Zero-padded to 16 hex digits, so a key of 0x2a gives "000000000000002a.navmesh".
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(key));
    return dir + "/" + name + kExtension;
}

// Fills out while it reads, so after a false result its content is partial and must be dropped.
bool DecodeCache(const unsigned char* data, size_t size, uint64_t key, CacheContent& out, std::string* reason) {
    auto fail = [reason](const char* why) {
        if (reason) *reason = why;
        return false;
    };
    // Keeps the subtraction on the next line from wrapping below zero.
    if (size < sizeof kMagic + sizeof(uint64_t)) return fail("truncated");
    const size_t body = size - sizeof(uint64_t);
    uint64_t sum = 0;
    std::memcpy(&sum, data + body, sizeof sum);
    if (sum != Checksum(data, body)) return fail("checksum mismatch");

    // The reader ends where the checksum starts, so atEnd() below means the body was used up
    // exactly.
    Reader r(data, body);
    char magic[8];
    uint32_t version = 0, order = 0;
    if (!r.Raw(magic, sizeof magic) || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return fail("not a cache file");
    if (!r.Get(version) || version != kFormatVersion) return fail("other format version");
    if (!r.Get(order) || order != kByteOrder) return fail("other byte order");
    // The key is stored inside as well, so a file copied or renamed to another key's name is
    // refused.
    if (!r.Get(out.key) || out.key != key) return fail("other geometry");
    if (!GetSettings(r, out.settings, out.grid)) return fail("bad settings");
    if (!r.Blobs(out.layers) || !r.Blobs(out.meshTiles) || !r.atEnd()) return fail("truncated");
    // Everything the navigation mesh will trust, checked before it sees any of it.
    const int64_t tiles = int64_t(out.grid.tilesX) * out.grid.tilesZ;
    // A 2 x 2 grid allows 4 * 255 = 1020 layers. There may be fewer mesh tiles than layers, but
    // not more. CheckMeshTile relies on this bound on the layer count.
    if (out.layers.empty() || int64_t(out.layers.size()) > std::min(tiles * kMaxLayersPerTile, kMaxGridTiles) ||
        out.meshTiles.size() > out.layers.size())
        return fail("tile counts do not fit the grid");
    for (const Blob& layer : out.layers)
        if (const char* why = CheckLayer(layer, out.settings, out.grid)) return fail(why);
    for (const Blob& tile : out.meshTiles)
        if (const char* why = CheckMeshTile(tile, out.grid, out.layers.size())) return fail(why);
    return true;
}

std::vector<unsigned char> EncodeCache(const CacheContent& c) {
    Writer w;
    w.Raw(kMagic, sizeof kMagic);
    w.Put(kFormatVersion);
    w.Put(kByteOrder);
    w.Put(c.key);
    PutSettings(w, c.settings, c.grid);
    w.Blobs(c.layers);
    w.Blobs(c.meshTiles);
    // Must stay last, as the checksum covers what has been written so far.
    SealCache(w.bytes);
    // bytes is a member, so without the move the whole buffer would be copied.
    return std::move(w.bytes);
}

void SealCache(std::vector<unsigned char>& body) {
    uint64_t sum = Checksum(body.data(), body.size());
    const auto* b = reinterpret_cast<const unsigned char*>(&sum);
    body.insert(body.end(), b, b + sizeof sum);
}

bool ReadCache(const std::string& path, uint64_t key, CacheContent& out, std::string* reason) {
    std::string bytes, error;
    // symlink_status does not follow links, so a dangling link is not reported as missing but goes
    // on to the read.
    if (!std::filesystem::exists(std::filesystem::symlink_status(path))) {
        if (reason) *reason = "missing";
        return false;
    }
    bool ok = ReadRegularFile(path, bytes, &error, "the file", kMaxCacheBytes);
    std::string why = ok ? "" : error;
    if (ok) ok = DecodeCache(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), key, out, &why);
    if (ok) return true;
    // A bad cache is kept for a look, out of the way of the rebuilt one.
    namespace fs = std::filesystem;
    std::error_code ec;
    const std::string aside = path + ".bad";
    // Clears an earlier ".bad" entry, even a folder, so that the rename can succeed. The rename
    // then sets ec anew, so the message below reports only its result.
    fs::remove_all(aside, ec);
    fs::rename(path, aside, ec);
    if (reason) *reason = why + (ec ? "; cannot move it aside: " + ec.message() : "; moved to " + aside);
    return false;
}

bool WriteCache(const std::string& path, const CacheContent& c, std::string* reason) {
    namespace fs = std::filesystem;
    const std::vector<unsigned char> bytes = EncodeCache(c);

    std::error_code ec;
    fs::path target(path);
    // The error is not examined here: if the folder is not there, fopen fails and reports it.
    fs::create_directories(target.parent_path(), ec);
    // The process id keeps two processes that write the same key out of each other's file. The
    // same folder keeps the rename within one file system.
    const std::string temp = path + ".tmp" + std::to_string(::getpid());
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) {
        if (reason) *reason = "cannot create " + temp;
        return false;
    }
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose stands first so that it runs even after a short write. Buffered data may fail to
    // reach the disk only at this point.
    ok = (std::fclose(f) == 0) && ok;
    if (ok) {
        // Replaces the target in one step, so a reader finds the old file or the complete new one.
        fs::rename(temp, target, ec);
        ok = !ec;
    }
    if (!ok) {
        fs::remove(temp, ec);
        if (reason) *reason = "cannot write " + path;
        return false;
    }
    // Runs after the rename, so the new file is counted among those kept.
    Prune(target.parent_path());
    return true;
}

}  // namespace bw::nav
