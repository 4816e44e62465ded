#pragma once
// Object templates kept as data: a compiled, validated tree of objects and component field
// values that can be built into live objects any number of times.
#include "platform/scene.h"

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

namespace bw {

struct CompiledComponent {
    const TypeInfo* type = nullptr;
    bool enabled = true;
    /// Field values in compiled form: references inside the tree are node indices
    /// (objects) or [node, component] pairs; templates are indices into Template::deps.
    std::vector<std::pair<const FieldInfo*, nlohmann::json>> values;
};

struct CompiledNode {
    std::string name;
    std::string tag = "Untagged";
    int layer = 0;
    bool active = true;
    int parent = -1;  // index of the parent node; parents come before their children
    Vector3 position{0, 0, 0};
    Quaternion rotation{0, 0, 0, 1};
    Vector3 scale{1, 1, 1};
    std::vector<CompiledComponent> components;
};

class Template {
public:
    std::string name;   // the root object's name
    std::string path;   // file it came from ("" for a copy of a live object)
    std::vector<CompiledNode> nodes;
    std::vector<TemplateRef> deps;  // templates referenced by fields
};

/// Compiles a scene ("objects": [...]) or template (a single object) from JSON text.
/// On failure returns nullptr and sets `error` to a message naming the file, the object path
/// and the field.
std::shared_ptr<Template> CompileTemplate(std::string_view text, const std::string& file, bool isScene,
                                          std::string* error);
/// Reads and compiles a file under the data directory (templates are cached by path).
std::shared_ptr<Template> LoadTemplateFile(std::string_view path, bool isScene, std::string* error);
/// Builds live objects. Returns the new root objects (one for a template).
std::vector<GameObject*> BuildTemplate(const Template& t, Transform* parent, const Vector3* position,
                                       const Quaternion* rotation, int sceneId, bool cloneName);
/// Captures a live object tree as a template (references into the tree become internal).
std::shared_ptr<Template> CaptureLive(const GameObject& root);
/// Drops the template cache (tests, reloads).
void ClearTemplateCache();

}  // namespace bw
