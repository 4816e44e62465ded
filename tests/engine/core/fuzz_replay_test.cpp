// Replays the scene loader's fuzz corpus (and known crashers) as ordinary tests: each input
// gives the answer recorded for it.
#include "engine/fuzz_corpus.h"
#include "scene_loader_fuzz.h"

namespace bw::test {
namespace {

TEST(SceneLoaderFuzzCorpus, EveryInputGivesItsRecordedAnswer) {
    ReplayCorpus(std::filesystem::path(BULWARK_TEST_DIR) / "fuzz_corpus", SceneLoaderAnswer);
}

}  // namespace
}  // namespace bw::test
