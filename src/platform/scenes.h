#pragma once
// Scene loading by name or build index, at once or in the background with activation held
// back. Scenes are JSON files under data/scenes/, registered with their build index in
// data/scenes/index.json. Loading a scene replaces the loaded one: every object that was not
// kept across loads (DontDestroyOnLoad) is destroyed when the new scene activates.
//
// A background load reports progress in [0, 0.9] while it reads and prepares the scene and
// stops at 0.9 until allowSceneActivation is set; the scene then activates in the next frame
// and progress becomes 1 with isDone.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace bw {

class AsyncOperation {
public:
    float progress() const { return progress_; }
    bool isDone() const { return done_; }
    bool allowSceneActivation = true;
    bool failed() const { return failed_; }
    const std::string& error() const { return error_; }

private:
    friend struct SceneLoader;
    float progress_ = 0;
    bool done_ = false;
    bool failed_ = false;
    std::string error_;
};

struct SceneInfo {
    std::string name;
    int buildIndex = -1;
    std::string path;   ///< relative to data/
};

namespace SceneManager {
/// Reads data/scenes/index.json (called at start-up; tests may point elsewhere).
bool LoadIndex(std::string* error = nullptr);
const std::vector<SceneInfo>& Scenes();
/// Loads a scene at once (its objects are live, awake and enabled when this returns).
bool LoadScene(std::string_view name, std::string* error = nullptr);
bool LoadScene(int buildIndex, std::string* error = nullptr);
/// Loads a scene file given by path under data/ (tests, sandboxes).
bool LoadSceneFile(std::string_view path, std::string* error = nullptr);
/// Starts a background load; the returned operation is owned by the scene manager and valid
/// until it is done and one more frame has passed (hold the shared pointer to keep it).
std::shared_ptr<AsyncOperation> LoadSceneAsync(std::string_view name);
std::shared_ptr<AsyncOperation> LoadSceneAsync(int buildIndex);
/// The active scene's name and build index ("" and -1 before any load).
const std::string& ActiveSceneName();
int ActiveSceneBuildIndex();
int ActiveSceneId();
}  // namespace SceneManager

/// Where data files live (BULWARK_DATA env var, else the source tree's data/).
const std::string& DataDirectory();
void SetDataDirectory(std::string path);

}  // namespace bw
