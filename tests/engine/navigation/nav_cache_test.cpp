// Hostile navigation caches: a folder in the file's place, and files whose checksum was
// recomputed over wrong counts or indices. Each is refused before Detour sees it, moved aside
// to "<file>.bad", logged once with the reason, and the mesh is rebuilt and cached again.
#include "engine/navigation/nav_cache.h"
#include "nav_fixture.h"
#include "platform/system.h"

#include <DetourCommon.h>
#include <DetourNavMesh.h>
#include <DetourTileCacheBuilder.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace bw::navtest {
namespace {

namespace fs = std::filesystem;

// The default-constructed second iterator marks end of stream, and reading through stream buffer
// iterators keeps whitespace bytes. A file that cannot be opened gives an empty vector.
std::vector<unsigned char> ReadBytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const std::string& file, const std::vector<unsigned char>& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a following build opens the file.
    std::ofstream(file, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Copies through memcpy because an offset into a byte buffer need not be aligned for T. Nothing
// checks the range: offset + sizeof(T) must stay within the blob.
template <class T> T Get(const nav::Blob& b, size_t offset) {
    T v;
    std::memcpy(&v, b.data() + offset, sizeof v);
    return v;
}
template <class T> void Put(nav::Blob& b, size_t offset, const T& v) { std::memcpy(b.data() + offset, &v, sizeof v); }

// The reference points into the tile's own bytes, so assigning to a field edits the tile in place.
// Resizing the blob can leave it dangling.
dtMeshHeader& Header(nav::Blob& tile) { return *reinterpret_cast<dtMeshHeader*>(tile.data()); }
// Polygons follow the header and the vertices, three 4-byte floats each: 10 vertices put them 120
// bytes after the padded header. The count is read from the tile at the time of the call, so
// changing vertCount first would shift the result.
size_t PolysAt(nav::Blob& tile) {
    return size_t(dtAlign4(int(sizeof(dtMeshHeader)))) + size_t(dtAlign4(int(12 * Header(tile).vertCount)));
}
// Detail meshes, one per polygon, come after the polygon and link arrays. The link array is sized
// by maxLinkCount, the room reserved, not by the links in use.
size_t DetailsAt(nav::Blob& tile) {
    const dtMeshHeader& h = Header(tile);
    return PolysAt(tile) + size_t(dtAlign4(int(sizeof(dtPoly)) * h.polyCount)) +
           size_t(dtAlign4(int(sizeof(dtLink)) * h.maxLinkCount));
}
size_t LayerCellsAt() { return size_t(dtAlign4(int(sizeof(dtTileCacheLayerHeader)))); }
dtTileCacheLayerHeader& LayerHeader(nav::Blob& layer) { return *reinterpret_cast<dtTileCacheLayerHeader*>(layer.data()); }

// The first mesh tile that has polygons.
nav::Blob& BusyTile(nav::CacheContent& c) {
    // Empty tiles are passed over because several crafts edit polygon 0 or its detail mesh, which
    // must exist.
    for (nav::Blob& t : c.meshTiles)
        if (Header(t).polyCount > 0) return t;
    return c.meshTiles.front();
}

// One way to spoil a decoded cache. The reason must match the logged text exactly, since the whole
// log line is compared; apply is a plain function pointer, so its lambdas cannot capture.
struct Craft {
    const char* name;
    const char* reason;  // what the log gives as the reason
    void (*apply)(nav::CacheContent& c);
};

const Craft kCrafts[] = {
    {"a mesh tile claims more polygons", "a mesh tile's polygon counts disagree",
     [](nav::CacheContent& c) { Header(BusyTile(c)).polyCount += 5; }},
    {"a mesh tile claims more vertices", "a mesh tile's size does not match its counts",
     [](nav::CacheContent& c) { Header(BusyTile(c)).vertCount += 1; }},
    {"a polygon corner past the vertices", "a mesh tile has a polygon corner out of range", [](nav::CacheContent& c) {
         nav::Blob& t = BusyTile(c);
         auto poly = Get<dtPoly>(t, PolysAt(t));
         // With 10 vertices the valid corners are 0 to 9, and this writes 13.
         poly.verts[1] = static_cast<unsigned short>(Header(t).vertCount + 3);
         Put(t, PolysAt(t), poly);
     }},
    {"a polygon neighbour past the polygons", "a mesh tile has a polygon neighbour out of range",
     [](nav::CacheContent& c) {
         nav::Blob& t = BusyTile(c);
         auto poly = Get<dtPoly>(t, PolysAt(t));
         // Detour stores a neighbour inside the tile as its index plus one, with 0 for none, so
         // polyCount is the largest valid value. With 6 polygons this writes 15.
         poly.neis[0] = static_cast<unsigned short>(Header(t).polyCount + 9);
         Put(t, PolysAt(t), poly);
     }},
    {"a detail mesh past the detail triangles", "a mesh tile's detail mesh is out of range", [](nav::CacheContent& c) {
         nav::Blob& t = BusyTile(c);
         auto detail = Get<dtPolyDetail>(t, DetailsAt(t));
         // With 12 detail triangles the valid bases are 0 to 11; a base of 12 starts just past the
         // last one.
         detail.triBase = unsigned(Header(t).detailTriCount);
         Put(t, DetailsAt(t), detail);
     }},
    {"a polygon without detail triangles", "a mesh tile has a polygon without detail triangles",
     [](nav::CacheContent& c) {
         nav::Blob& t = BusyTile(c);
         auto detail = Get<dtPolyDetail>(t, DetailsAt(t));
         detail.triCount = 0;
         Put(t, DetailsAt(t), detail);
     }},
    {"a mesh tile outside the grid", "a mesh tile lies outside the grid",
     [](nav::CacheContent& c) { Header(BusyTile(c)).x = 4000; }},
    {"more mesh tiles than layers", "tile counts do not fit the grid",
     [](nav::CacheContent& c) { c.meshTiles.insert(c.meshTiles.end(), c.layers.size() + 1, c.meshTiles.front()); }},
    {"a layer wider than its tiles", "a tile layer has another size than its tiles",
     [](nav::CacheContent& c) { LayerHeader(c.layers.front()).width += 1; }},
    {"a layer connected off its edge", "a tile layer connects off its edge", [](nav::CacheContent& c) {
         nav::Blob& layer = c.layers.front();
         // The cell data is three byte arrays of this length: heights, areas, then connections.
         // For 48 x 48 cells that is 2304 bytes each, so the connections start 4608 bytes after
         // the padded header.
         const size_t cells = size_t(LayerHeader(layer).width) * LayerHeader(layer).height;
         layer[LayerCellsAt() + cells * 2] |= 1;  // cell (0, 0) connected towards -x
     }},
    {"a layer cut short", "a tile layer's size does not match its cells",
     [](nav::CacheContent& c) { c.layers.front().resize(c.layers.front().size() - 10); }},
    {"huge tiles", "bad settings", [](nav::CacheContent& c) { c.settings.tileSize = 100000; }},
    {"a grid too large to address", "bad settings", [](nav::CacheContent& c) { c.grid.tilesX = 1 << 20; }},
};

class NavCacheHostile : public NavTest {
protected:
    // Builds once from an empty cache folder to get a good file and a reference mesh for the later
    // comparisons. A fatal failure here keeps the test body from running.
    void SetUp() override {
        // An 80 m city has a pitch of 28 m and int(72 / 28) = 2 blocks a side: four buildings, 8,
        // 15, 21 and 28 m tall.
        City(80);
        const NavMeshBuildInfo first = nav->Build();
        file = first.cacheFile;
        ASSERT_FALSE(file.empty());
        fresh = NavMesh::CalculateTriangulation();
    }

    // The next build must refuse the file with `reason`, move it aside and rebuild it.
    void ExpectRefusedAndRebuilt(const std::string& reason) {
        // Has to exist before the build whose warning it captures.
        LogCapture log;
        const NavMeshBuildInfo again = nav->Build();
        EXPECT_FALSE(again.fromCache);
        // Fatal, because the next line takes the first captured line. It leaves only this helper;
        // the calling test goes on.
        ASSERT_EQ(log.CountLevel(LogLevel::Warning), 1u);
        const std::string& line = log.lines().front().second;
        EXPECT_EQ(line, "Navigation mesh cache " + file + " is unusable (" + reason + "; moved to " + file +
                            ".bad); rebuilding");
        EXPECT_TRUE(fs::exists(file + ".bad"));
        const NavMeshTriangulation rebuilt = NavMesh::CalculateTriangulation();
        // Vertices are compared by number only, indices value by value.
        EXPECT_EQ(rebuilt.vertices.size(), fresh.vertices.size());
        EXPECT_EQ(rebuilt.indices, fresh.indices);
        EXPECT_TRUE(nav->Build().fromCache) << "the rebuild wrote the cache again";
    }

    std::string file;
    NavMeshTriangulation fresh;
};

TEST_F(NavCacheHostile, AFolderInPlaceOfTheFileIsMovedAsideAndTheCacheRebuilt) {
    // The regular file must go first, as a directory cannot be created under a name it holds. The
    // inner folder shows that the contents move along.
    fs::remove(file);
    fs::create_directories(file + "/inside");
    ExpectRefusedAndRebuilt("the file: is a folder, not a file");
    EXPECT_TRUE(fs::is_directory(file + ".bad/inside")) << "kept as it was";
}

TEST_F(NavCacheHostile, CraftedCountsAndIndicesWithARecomputedChecksumAreRefused) {
    const std::vector<unsigned char> good = ReadBytes(file);
    for (const Craft& craft : kCrafts) {
        SCOPED_TRACE(craft.name);
        nav::CacheContent c;
        std::string why;
        // Decoding the good bytes anew for each craft keeps the edits from adding up.
        ASSERT_TRUE(nav::DecodeCache(good.data(), good.size(), nav->lastBuild().key, c, &why)) << why;
        craft.apply(c);
        WriteBytes(file, nav::EncodeCache(c));
        ExpectRefusedAndRebuilt(craft.reason);
        WriteBytes(file, good);
    }
}

TEST_F(NavCacheHostile, AnUntouchedFileStillLoads) {
    const std::vector<unsigned char> good = ReadBytes(file);
    nav::CacheContent c;
    std::string why;
    ASSERT_TRUE(nav::DecodeCache(good.data(), good.size(), nav->lastBuild().key, c, &why)) << why;
    // Encoding the decoded content gives back the same bytes, so in the crafted files any
    // difference comes from the craft's edit and what is computed from it.
    EXPECT_EQ(nav::EncodeCache(c), good);
    EXPECT_TRUE(nav->Build().fromCache);
    EXPECT_FALSE(fs::exists(file + ".bad"));
}

}  // namespace
}  // namespace bw::navtest
