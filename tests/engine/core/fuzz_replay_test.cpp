// Replays the loader's fuzz corpus (and known crashers) as ordinary tests.
#include "scene_loader_fuzz.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace bw::test {
namespace {

TEST(SceneLoaderFuzzCorpus, EveryInputLoadsOrFailsCleanly) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(BULWARK_TEST_DIR) / "fuzz_corpus";
    int files = 0;
    for (const auto& e : fs::directory_iterator(dir)) {
        std::ifstream in(e.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SCOPED_TRACE(e.path().string());
        FuzzSceneLoader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        files++;
    }
    EXPECT_GT(files, 5);
}

}  // namespace
}  // namespace bw::test
