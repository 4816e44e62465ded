// Scene and template files: parsing, validation, compilation, building live copies.
#include "engine/core/template.h"

#include "engine/core/world.h"
#include "engine/system/data_file.h"
#include "platform/system.h"

#include <unordered_map>
#include <unordered_set>

namespace bw {

using json = nlohmann::json;

namespace {

// 32 shifted by 20 bits is 32 MiB. The limit is applied when a file is read and again in
// CompileTemplate, which also accepts text from elsewhere.
constexpr size_t kMaxFileBytes = 32u << 20;
// In a scene file a top object opens the third bracket, and each child level adds two, one for the
// list and one for the object. A bare object can thus sit 46 levels below the top, at bracket 95.
constexpr int kMaxDepth = 96;
// Objects inlined from other templates count too, since they also pass through AddNode.
constexpr size_t kMaxNodes = 200000;

/// Rejects text nested deeper than kMaxDepth before the parser sees it.
bool DepthWithinBounds(std::string_view text) {
    int depth = 0;
    // Brackets inside texts must not count. The escape flag keeps an escaped quote from ending the
    // text too early, and an escaped backslash from hiding the quote that follows it.
    bool inString = false, escape = false;
    for (char ch : text) {
        if (inString) {
            if (escape) escape = false;
            else if (ch == '\\') escape = true;
            else if (ch == '"') inString = false;
            continue;
        }
        if (ch == '"') inString = true;
        else if (ch == '[' || ch == '{') {
            // The 97th open bracket is refused. This also bounds the recursion of Node,
            // ConvertValue, Shift and Apply, which follow the nesting of the file.
            if (++depth > kMaxDepth) return false;
        } else if (ch == ']' || ch == '}') --depth;
    }
    return true;
}

// Thrown from anywhere in the compiler and turned into the error text of CompileTemplate. It does
// not derive from std::exception, so it needs a catch of its own.
struct Fail {
    std::string message;
};

// ---------------------------------------------------------------------------------------
// Compilation
// ---------------------------------------------------------------------------------------

struct Compiler {
    std::string file;
    Template& out;
    // Full paths such as "Tank/Turret" to node indices; references are resolved against this map
    // once all nodes are known.
    std::unordered_map<std::string, int> pathToNode;
    // Runs parallel to out.nodes and gives error messages the place of a node.
    std::vector<std::string> nodePaths;
    // Raw component values awaiting the second pass.
    struct RawValue {
        // Indices rather than pointers, because the node and component vectors still grow while
        // values are collected.
        int node;
        int component;
        const FieldInfo* field;
        // Points into the parsed document, so the document has to live until SecondPass has run.
        const json* value;
    };
    std::vector<RawValue> raw;
    std::vector<std::unique_ptr<json>> keep;  // raw values copied from instanced templates
    std::unordered_set<std::string>* loading = nullptr;

    // Builds messages such as "a.json: Tank/Turret: Gun.speed: expected a number". A node of -1 or
    // an empty where leaves that part out.
    [[noreturn]] void Error(int node, const std::string& where, const std::string& what) const {
        std::string msg = file;
        if (node >= 0) msg += ": " + nodePaths[size_t(node)];
        if (!where.empty()) msg += ": " + where;
        throw Fail{msg + ": " + what};
    }

    static bool ReadFloats(const json& j, float* dst, size_t n) {
        // The length is tested before anything is written. Callers use this to try one length
        // after another on the same buffer.
        if (!j.is_array() || j.size() != n) return false;
        for (size_t i = 0; i < n; ++i) {
            if (!j[i].is_number()) return false;
            double d = j[i].get<double>();
            if (!std::isfinite(d)) return false;
            dst[i] = float(d);
        }
        return true;
    }

    void ReadPose(int n, const json& j, CompiledNode& node) {
        // Keys that are absent leave the node as it is. For a new node that keeps the default
        // pose, for a template instance the pose of the template.
        if (auto it = j.find("position"); it != j.end()) {
            float v[3];
            if (!ReadFloats(*it, v, 3)) Error(n, "position", "expected [x, y, z]");
            node.position = {v[0], v[1], v[2]};
        }
        if (auto it = j.find("rotation"); it != j.end()) {
            float v[4];
            // The length decides the meaning: three numbers are Euler degrees, four are a
            // quaternion, which is normalised.
            if (ReadFloats(*it, v, 3)) node.rotation = Quaternion::Euler(Vector3{v[0], v[1], v[2]});
            else if (ReadFloats(*it, v, 4)) node.rotation = Quaternion::Normalize(Quaternion{v[0], v[1], v[2], v[3]});
            else Error(n, "rotation", "expected Euler degrees [x, y, z] or a quaternion [x, y, z, w]");
        }
        if (auto it = j.find("scale"); it != j.end()) {
            float v[3];
            // A single number scales all axes alike: 2 becomes (2, 2, 2).
            if (it->is_number()) node.scale = Vector3{1, 1, 1} * it->get<float>();
            else if (ReadFloats(*it, v, 3)) node.scale = {v[0], v[1], v[2]};
            else Error(n, "scale", "expected a number or [x, y, z]");
        }
    }

    void ReadHeader(int n, const json& j, CompiledNode& node) {
        if (auto it = j.find("tag"); it != j.end()) {
            if (!it->is_string()) Error(n, "tag", "expected a text");
            node.tag = it->get<std::string>();
        }
        if (auto it = j.find("layer"); it != j.end()) {
            // The range is tested on the 64-bit value, before the conversion to int could cut it
            // down.
            if (!it->is_number_integer() || it->get<int64_t>() < 0 || it->get<int64_t>() > 31)
                Error(n, "layer", "expected an integer 0..31");
            node.layer = it->get<int>();
        }
        if (auto it = j.find("active"); it != j.end()) {
            if (!it->is_boolean()) Error(n, "active", "expected true or false");
            node.active = it->get<bool>();
        }
        ReadPose(n, j, node);
    }

    int AddNode(std::string name, int parent) {
        if (out.nodes.size() >= kMaxNodes) throw Fail{file + ": too many objects"};
        CompiledNode node;
        node.name = std::move(name);
        node.parent = parent;
        out.nodes.push_back(std::move(node));
        int idx = int(out.nodes.size()) - 1;
        // The parent path is already there because a parent is added before its children. A node
        // "Turret" under "Tank" gets "Tank/Turret".
        std::string path = parent >= 0 ? nodePaths[size_t(parent)] + "/" + out.nodes.back().name : out.nodes.back().name;
        nodePaths.push_back(path);
        pathToNode.emplace(path, idx);  // the first object of a path wins
        return idx;
    }

    void Node(const json& j, int parent, int depth) {
        if (depth > kMaxDepth) throw Fail{file + ": objects nested too deep"};
        if (!j.is_object()) {
            std::string where = parent >= 0 ? ": " + nodePaths[size_t(parent)] : "";
            throw Fail{file + where + ": expected an object description"};
        }
        static const std::unordered_set<std::string> keys = {"name", "tag", "layer", "active", "position", "rotation",
                                                              "scale", "components", "children", "template"};
        std::string name = "GameObject";
        if (auto it = j.find("name"); it != j.end()) {
            if (!it->is_string()) throw Fail{file + ": an object name must be a text"};
            name = it->get<std::string>();
        }
        // Handled before a node is added, because an instance brings its own nodes, including the
        // one that takes the place of this object.
        if (auto it = j.find("template"); it != j.end()) {
            InstanceNode(j, *it, parent, depth);
            return;
        }
        int n = AddNode(name, parent);
        // Unknown keys stop the compilation, so a misspelt name is not silently ignored. The node
        // is added first so that the message can name it.
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!keys.count(it.key())) Error(n, "", "unknown key \"" + it.key() + "\"");
        ReadHeader(n, j, out.nodes[size_t(n)]);
        if (auto it = j.find("components"); it != j.end()) {
            if (!it->is_array()) Error(n, "components", "expected a list");
            for (const json& c : *it) Component(n, c);
        }
        if (auto it = j.find("children"); it != j.end()) {
            if (!it->is_array()) Error(n, "children", "expected a list");
            // A node comes before its children in the list; BuildGuarded relies on this to find
            // the parent already made.
            for (const json& c : *it) Node(c, n, depth + 1);
        }
    }

    void Component(int n, const json& c) {
        if (!c.is_object()) Error(n, "components", "expected a component description");
        auto t = c.find("type");
        if (t == c.end() || !t->is_string()) Error(n, "components", "a component needs a \"type\"");
        const TypeInfo* type = TypeRegistry::Find(t->get<std::string>());
        if (!type) Error(n, t->get<std::string>(), "unknown component type");
        // Types without create cannot be built, and the prototype that ConvertValue asks for later
        // needs create too.
        if (!type->create) Error(n, type->name, "abstract component type");
        CompiledComponent cc;
        cc.type = type;
        auto& comps = out.nodes[size_t(n)].components;
        // The index this component will have once it is appended at the end; the raw values store
        // it before that happens.
        int ci = int(comps.size());
        for (auto it = c.begin(); it != c.end(); ++it) {
            if (it.key() == "type") continue;
            if (it.key() == "enabled") {
                if (!it->is_boolean()) Error(n, type->name + ".enabled", "expected true or false");
                cc.enabled = it->get<bool>();
                continue;
            }
            const FieldInfo* f = type->FindField(it.key());
            if (!f) Error(n, type->name + "." + it.key(), "unknown field");
            // The value is kept unconverted, because it may refer to objects or components that
            // come later in the file.
            raw.push_back({n, ci, f, &*it});
        }
        comps.push_back(std::move(cc));
    }

    /// An object built from another template, with its header overridden.
    void InstanceNode(const json& j, const json& pathJ, int parent, int depth) {
        static const std::unordered_set<std::string> keys = {"name", "tag", "layer", "active", "position",
                                                              "rotation", "scale", "template"};
        if (!pathJ.is_string()) throw Fail{file + ": \"template\" must be a file path"};
        std::string path = pathJ.get<std::string>();
        std::string err;
        // The other file is compiled on its own or comes from the cache, so its values are already
        // converted and need no second pass here.
        auto t = LoadTemplateFile(path, false, &err);
        if (!t) throw Fail{file + ": template " + path + ": " + err};
        // Where the copied nodes and their templates will start in this output. With 5 nodes
        // present, node 0 of the instance becomes node 5 and its node 2 becomes node 7.
        int offset = int(out.nodes.size());
        int depOffset = int(out.deps.size());
        for (auto& d : t->deps) out.deps.push_back(d);
        for (size_t i = 0; i < t->nodes.size(); ++i) {
            const CompiledNode& src = t->nodes[i];
            // Inner parents move by the offset, while the root of the instance hangs under the
            // parent given here.
            int p = src.parent >= 0 ? src.parent + offset : parent;
            std::string name = src.name;
            // The new name of the root must be known before AddNode, because it becomes part of
            // the path of all nodes below it. References in this file therefore use the new name.
            if (i == 0)
                if (auto it = j.find("name"); it != j.end() && it->is_string()) name = it->get<std::string>();
            int n = AddNode(name, p);
            CompiledNode& dst = out.nodes[size_t(n)];
            // The assignment below overwrites the whole node, so the name chosen here and the
            // shifted parent are put back after it.
            std::string keepName = dst.name;
            dst = src;
            dst.name = keepName;
            dst.parent = p;
            // References inside the copied values still count from the start of the other template
            // and have to move with the nodes.
            for (auto& comp : dst.components)
                for (auto& [field, value] : comp.values) Shift(*field->type, value, offset, depOffset);
        }
        // Children and components are not among the allowed keys: an instance can change the
        // header of its root but not add to the template.
        for (auto it = j.begin(); it != j.end(); ++it)
            if (!keys.count(it.key())) Error(offset, "", "unknown key \"" + it.key() + "\" on a template instance");
        // Applied after the copy, so keys given at the instance win over those of the template. A
        // template file has one root object, which is the first node copied.
        ReadHeader(offset, j, out.nodes[size_t(offset)]);
        (void)depth;
    }

    /// Moves compiled node and template indices by the offsets of an inlined template.
    static void Shift(const FieldType& ft, json& v, int offset, int depOffset) {
        // The kind of the field decides, not the look of the value: an Int field that holds 3
        // stays 3, while an Object field that holds 3 is a node index and moves.
        switch (ft.kind) {
            case FieldKind::Object:
                // Null references are no integers and stay null.
                if (v.is_number_integer()) v = v.get<int>() + offset;
                break;
            case FieldKind::Component:
                // The pair holds node and component index. Only the node moves, since the
                // components of a copied node keep their order.
                if (v.is_array()) v[0] = v[0].get<int>() + offset;
                break;
            case FieldKind::Template:
                if (v.is_number_integer()) v = v.get<int>() + depOffset;
                break;
            case FieldKind::List:
                for (auto& e : v) Shift(*ft.element, e, offset, depOffset);
                break;
            case FieldKind::Record:
                // A record may leave fields out, so only those present are shifted.
                for (const auto& f : ft.record->fields)
                    if (auto it = v.find(f.name); it != v.end()) Shift(*f.type, *it, offset, depOffset);
                break;
            default: break;
        }
    }

    // Paths count from the top of the compiled file and must match exactly; they are not relative
    // to the node that holds the reference.
    int ResolvePath(int node, const std::string& where, const std::string& path) {
        auto it = pathToNode.find(path);
        if (it == pathToNode.end()) Error(node, where, "reference to \"" + path + "\" names no object");
        return it->second;
    }

    // Checks a value against its field type and returns the compact form that Builder::Apply reads
    // without checking again: node indices for objects, pairs for components and positions in deps
    // for templates.
    json ConvertValue(int node, const std::string& where, const FieldType& ft, const json& v) {
        // Ends in Error, which throws, so it never returns. The code after a call depends on that,
        // for instance when it reads the text of a value just found to be no text.
        auto bad = [&](const char* expected) { Error(node, where, std::string("expected ") + expected); };
        switch (ft.kind) {
            case FieldKind::Bool:
                if (!v.is_boolean()) bad("true or false");
                return v;
            case FieldKind::Int:
                // A number written as 1.0 is refused, because the JSON library stores it as
                // floating point.
                if (!v.is_number_integer() || v.get<int64_t>() < INT32_MIN || v.get<int64_t>() > INT32_MAX)
                    bad("an integer");
                return v;
            case FieldKind::Uint8:
                if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 255) bad("an integer 0..255");
                return v;
            case FieldKind::Float:
            case FieldKind::Double:
                if (!v.is_number() || !std::isfinite(v.get<double>())) {
                    // JSON has no infinite numbers, so these two texts stand in for them;
                    // Builder::Num turns them back.
                    if (v.is_string() && (v == "Infinity" || v == "-Infinity")) return v;
                    bad("a number");
                }
                return v;
            case FieldKind::String:
                if (!v.is_string()) bad("a text");
                return v;
            case FieldKind::Vector2: { float f[2]; if (!ReadFloats(v, f, 2)) bad("[x, y]"); return v; }
            case FieldKind::Vector3: { float f[3]; if (!ReadFloats(v, f, 3)) bad("[x, y, z]"); return v; }
            case FieldKind::Vector4: { float f[4]; if (!ReadFloats(v, f, 4)) bad("[x, y, z, w]"); return v; }
            case FieldKind::Quaternion: {
                float f[4];
                if (ReadFloats(v, f, 3)) {
                    Quaternion q = Quaternion::Euler(Vector3{f[0], f[1], f[2]});
                    // Euler degrees are turned into a quaternion here, so Apply has just one form
                    // to read.
                    return json::array({q.x, q.y, q.z, q.w});
                }
                if (!ReadFloats(v, f, 4)) bad("Euler degrees [x, y, z] or a quaternion [x, y, z, w]");
                return v;
            }
            case FieldKind::Color: {
                // Alpha starts at 1 and is replaced only by an eight-digit colour or a list of
                // four. A list of three fails the first length test before anything is written.
                float f[4] = {0, 0, 0, 1};
                if (v.is_string()) {
                    std::string s = v.get<std::string>();
                    if ((s.size() != 7 && s.size() != 9) || s[0] != '#') bad("a colour \"#rrggbb\" or [r, g, b, a]");
                    for (size_t i = 1; i < s.size(); ++i)
                        if (!std::isxdigit(static_cast<unsigned char>(s[i]))) bad("a colour \"#rrggbb\"");
                    // Takes two hex digits at a time: "#ff8000" gives 1, 128/255 or about 0.5, and
                    // 0, with alpha left at 1.
                    for (size_t i = 0; i * 2 + 1 < s.size(); ++i)
                        f[i] = float(std::stoi(s.substr(1 + i * 2, 2), nullptr, 16)) / 255.0f;
                } else if (!ReadFloats(v, f, 4) && !ReadFloats(v, f, 3)) {
                    bad("a colour [r, g, b] or [r, g, b, a]");
                }
                return json::array({f[0], f[1], f[2], f[3]});
            }
            case FieldKind::Object: {
                if (v.is_null()) return v;
                // Both spellings, a plain path or an object whose only key is "ref", end up at the
                // same text.
                const json* p = &v;
                if (v.is_object()) {
                    auto it = v.find("ref");
                    if (it == v.end() || v.size() != 1) bad("a path \"A/B\" or {\"ref\": \"A/B\"}");
                    p = &*it;
                }
                if (!p->is_string()) bad("an object path");
                return ResolvePath(node, where, p->get<std::string>());
            }
            case FieldKind::Component: {
                if (v.is_null()) return v;
                std::string path, typeName;
                if (v.is_string()) {
                    path = v.get<std::string>();
                } else if (v.is_object()) {
                    auto r = v.find("ref");
                    if (r == v.end() || !r->is_string()) bad("{\"ref\": \"A/B\", \"type\": \"Name\"}");
                    path = r->get<std::string>();
                    for (auto it = v.begin(); it != v.end(); ++it) {
                        if (it.key() == "ref") continue;
                        if (it.key() != "type" || !it->is_string()) Error(node, where, "unknown key \"" + it.key() + "\"");
                        typeName = it->get<std::string>();
                    }
                } else {
                    bad("a component reference");
                }
                int target = ResolvePath(node, where, path);
                // The list is complete because this runs in the second pass, so a component may
                // refer to one declared after it, even on the same object.
                const auto& comps = out.nodes[size_t(target)].components;
                for (size_t i = 0; i < comps.size(); ++i) {
                    const TypeInfo* t = comps[i].type;
                    bool nameOk = typeName.empty();
                    // The given type name may also be that of a base type, so asking for a base
                    // finds a component derived from it.
                    for (const TypeInfo* b = t; b && !nameOk; b = b->base()) nameOk = b->name == typeName;
                    // No live component exists yet, so the prototype of the type is asked instead.
                    // The first match wins; without a type name that is the first component the
                    // field accepts.
                    if (nameOk && ft.accepts(&t->prototype())) return json::array({target, int(i)});
                }
                Error(node, where, "object \"" + path + "\" has no matching component" +
                                       (typeName.empty() ? "" : " of type " + typeName));
            }
            case FieldKind::Template: {
                if (v.is_null()) return v;
                if (!v.is_string()) bad("a template file path");
                std::string err;
                // The other template is compiled right here. If that leads back to a template
                // still being compiled, LoadTemplateFile reports an error instead of recursing
                // without end.
                auto t = LoadTemplateFile(v.get<std::string>(), false, &err);
                if (!t) Error(node, where, err);
                out.deps.push_back(TemplateRef(t));
                return int(out.deps.size()) - 1;
            }
            case FieldKind::List: {
                if (!v.is_array()) bad("a list");
                json arr = json::array();
                for (size_t i = 0; i < v.size(); ++i)
                    arr.push_back(ConvertValue(node, where + "[" + std::to_string(i) + "]", *ft.element, v[i]));
                return arr;
            }
            case FieldKind::Record: {
                if (!v.is_object()) bad("a record {\"field\": value}");
                json obj = json::object();
                // Fields left out of the record are not stored, so they keep whatever the
                // constructor of the component gave them.
                for (auto it = v.begin(); it != v.end(); ++it) {
                    const FieldInfo* f = ft.record->FindField(it.key());
                    if (!f) Error(node, where + "." + it.key(), "unknown field");
                    obj[it.key()] = ConvertValue(node, where + "." + it.key(), *f->type, *it);
                }
                return obj;
            }
        }
        bad("a value");
        return {};
    }

    // Runs after all nodes of the file and of its instances are in place, so it no longer matters
    // in which order the file lists objects that refer to each other.
    void SecondPass() {
        for (const RawValue& r : raw) {
            auto& comp = out.nodes[size_t(r.node)].components[size_t(r.component)];
            std::string where = comp.type->name + "." + r.field->name;
            comp.values.emplace_back(r.field, ConvertValue(r.node, where, *r.field->type, *r.value));
        }
    }
};

// Keyed by the path as it was given, relative to the data folder. Scenes are not kept here, so
// they are read anew for each load.
std::unordered_map<std::string, std::shared_ptr<Template>>& Cache() {
    static std::unordered_map<std::string, std::shared_ptr<Template>> c;
    return c;
}
// Paths of the templates being compiled at the moment, from the outermost to the one it needs; a
// path met again while in this set means a cycle.
std::unordered_set<std::string>& Loading() {
    static std::unordered_set<std::string> s;
    return s;
}

// A regular file of at most kMaxFileBytes: a FIFO, a device or a folder in its place is
// refused at once instead of blocking the start or reading without end.
bool ReadFile(const std::string& path, std::string& text, std::string* error) {
    return ReadRegularFile(path, text, error, path, kMaxFileBytes);
}

}  // namespace

std::shared_ptr<Template> CompileTemplate(std::string_view text, const std::string& file, bool isScene,
                                          std::string* error) {
    auto fail = [&](const std::string& m) -> std::shared_ptr<Template> {
        if (error) *error = m;
        return nullptr;
    };
    if (text.size() > kMaxFileBytes) return fail(file + ": file too large");
    // Has to come before the parse and the recursive passes, which follow the nesting of the text.
    if (!DepthWithinBounds(text)) return fail(file + ": nested too deep");
    json doc = json::parse(text.begin(), text.end(), nullptr, false);
    if (doc.is_discarded()) return fail(file + ": not valid JSON");
    auto t = std::make_shared<Template>();
    t->path = file;
    // The initialisers follow the order of the members, so a new member of Compiler has to be
    // matched here. The document above must outlive the compiler, which keeps pointers into it.
    Compiler c{file, *t, {}, {}, {}, {}, nullptr};
    try {
        if (isScene) {
            if (!doc.is_object()) return fail(file + ": a scene file holds {\"objects\": [...]}");
            for (auto it = doc.begin(); it != doc.end(); ++it)
                if (it.key() != "objects" && it.key() != "name") return fail(file + ": unknown key \"" + it.key() + "\"");
            auto objs = doc.find("objects");
            if (objs == doc.end() || !objs->is_array()) return fail(file + ": a scene needs an \"objects\" list");
            // A scene may have many top objects or none, each with parent -1. A template file
            // describes exactly one object.
            for (const json& o : *objs) c.Node(o, -1, 0);
            if (auto n = doc.find("name"); n != doc.end() && n->is_string()) t->name = n->get<std::string>();
        } else {
            c.Node(doc, -1, 0);
            if (t->nodes.empty()) return fail(file + ": empty template");
            t->name = t->nodes[0].name;
        }
        c.SecondPass();
    } catch (const Fail& f) {
        // The half-built template is dropped with its shared pointer; callers get either a
        // complete template or null.
        return fail(f.message);
    } catch (const json::exception& e) {
        return fail(file + ": " + e.what());
    } catch (const std::exception& e) {
        return fail(file + ": " + e.what());
    }
    return t;
}

std::shared_ptr<Template> LoadTemplateFile(std::string_view pathView, bool isScene, std::string* error) {
    std::string path(pathView);
    // A plain text test, so two dots anywhere in the path are refused, even inside a file name
    // such as "a..b.json".
    if (path.find("..") != std::string::npos || (!path.empty() && path[0] == '/')) {
        if (error) *error = path + ": a data path must be relative and stay inside the data folder";
        return nullptr;
    }
    if (!isScene) {
        // Shared by all users of the path. A template in the cache is complete, so this test comes
        // before the one for a cycle.
        if (auto it = Cache().find(path); it != Cache().end()) return it->second;
        if (Loading().count(path)) {
            if (error) *error = path + ": template refers to itself";
            return nullptr;
        }
    }
    std::string text;
    if (!ReadFile(DataDirectory() + "/" + path, text, error)) return nullptr;
    // Marked during the compilation, because CompileTemplate may come back here for the templates
    // this one refers to.
    if (!isScene) Loading().insert(path);
    auto t = CompileTemplate(text, path, isScene, error);
    if (!isScene) {
        // Reached after a failed compilation as well, since that returns null. Without it the path
        // would be reported as a cycle from then on. A failure is not cached, so the next request
        // reads the file again.
        Loading().erase(path);
        if (t) Cache()[path] = t;
    }
    return t;
}

// Templates still held by a TemplateRef or as a dependency of another template live on; only later
// loads read the files again.
void ClearTemplateCache() { Cache().clear(); }

// ---------------------------------------------------------------------------------------
// Building
// ---------------------------------------------------------------------------------------

namespace {

struct Builder {
    const Template& t;
    // Live objects by node index, so a reference stored as a number becomes a pointer by a simple
    // lookup.
    std::vector<GameObject*> made;

    static float Num(const json& v) {
        // The compiler and the capture let only the two infinity texts through, so any text but
        // "-Infinity" means positive infinity.
        if (v.is_string()) return v == "-Infinity" ? -Mathf::Infinity : Mathf::Infinity;
        return v.get<float>();
    }

    // Writes one value into the memory of a field. It trusts the form of the value: those from
    // files were checked by ConvertValue, those from live objects were written by Capturer::Write.
    void Apply(const FieldType& ft, void* addr, const json& v) {
        switch (ft.kind) {
            case FieldKind::Bool: *static_cast<bool*>(addr) = v.get<bool>(); break;
            case FieldKind::Int: *static_cast<int*>(addr) = v.get<int>(); break;
            case FieldKind::Uint8: *static_cast<uint8_t*>(addr) = uint8_t(v.get<int>()); break;
            case FieldKind::Float: *static_cast<float*>(addr) = Num(v); break;
            case FieldKind::Double:
                *static_cast<double*>(addr) = v.is_string() ? double(Num(v)) : v.get<double>();
                break;
            case FieldKind::String: *static_cast<std::string*>(addr) = v.get<std::string>(); break;
            case FieldKind::Vector2: *static_cast<Vector2*>(addr) = {v[0].get<float>(), v[1].get<float>()}; break;
            case FieldKind::Vector3:
                *static_cast<Vector3*>(addr) = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>()};
                break;
            case FieldKind::Vector4:
                *static_cast<Vector4*>(addr) = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>()};
                break;
            case FieldKind::Quaternion:
                *static_cast<Quaternion*>(addr) = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>()};
                break;
            case FieldKind::Color:
                *static_cast<Color*>(addr) = {v[0].get<float>(), v[1].get<float>(), v[2].get<float>(), v[3].get<float>()};
                break;
            case FieldKind::Object: {
                // An integer is a node of this template and leads to the new copy. The form with
                // "h" holds index and generation of a live object outside the captured tree, so
                // the copy refers to that same object.
                auto& r = *static_cast<ObjectRef*>(addr);
                if (v.is_null()) r = ObjectRef();
                else if (v.is_number_integer()) r = ObjectRef(made[size_t(v.get<int>())]);
                else r = ObjectRef::FromHandle({v["h"][0].get<uint32_t>(), v["h"][1].get<uint32_t>()});
                break;
            }
            case FieldKind::Component: {
                auto& r = *static_cast<ComponentRef*>(addr);
                if (v.is_null()) r = ComponentRef();
                else if (v.is_array()) r = ComponentRef(made[size_t(v[0].get<int>())]->components()[size_t(v[1].get<int>())]);
                else r = ComponentRef::FromHandle({v["h"][0].get<uint32_t>(), v["h"][1].get<uint32_t>()});
                break;
            }
            case FieldKind::Template: {
                auto& r = *static_cast<TemplateRef*>(addr);
                r = v.is_null() ? TemplateRef() : t.deps[size_t(v.get<int>())];
                break;
            }
            case FieldKind::List:
                // Resized before any element is filled, because listAt must point into the final
                // storage; growing step by step could move the elements.
                ft.listResize(addr, v.size());
                for (size_t i = 0; i < v.size(); ++i) Apply(*ft.element, ft.listAt(addr, i), v[i]);
                break;
            case FieldKind::Record:
                // Only the stored fields are written; others keep the values they were constructed
                // with.
                for (auto it = v.begin(); it != v.end(); ++it) {
                    const FieldInfo* f = ft.record->FindField(it.key());
                    Apply(*f->type, f->address(addr), *it);
                }
                break;
        }
    }
};

}  // namespace

namespace {
std::vector<GameObject*> BuildGuarded(const Template& t, Transform* parent, const Vector3* position,
                                      const Quaternion* rotation, int sceneId, bool cloneName) {
    Builder b{t, {}};
    // Sized up front so that entries can be set by node index.
    b.made.resize(t.nodes.size());
    std::vector<GameObject*> roots;
    for (size_t i = 0; i < t.nodes.size(); ++i) {
        const CompiledNode& n = t.nodes[i];
        // Parents precede their children in the node list, so the entry is filled by now. Top
        // nodes go under the parent the caller passed, which may be null.
        Transform* p = n.parent >= 0 ? &b.made[size_t(n.parent)]->transform() : parent;
        GameObject* o = EngineAccess::NewObject(n.name, p, sceneId);
        EngineAccess::SetConstructing(*o, true);
        o->SetTag(n.tag);
        o->SetLayer(n.layer);
        EngineAccess::SetActiveRaw(*o, n.active);
        o->transform().SetLocalPosition(n.position);
        o->transform().SetLocalRotation(n.rotation);
        o->transform().SetLocalScale(n.scale);
        b.made[i] = o;
        if (n.parent < 0) roots.push_back(o);
        for (const CompiledComponent& cc : n.components) {
            Component* c = EngineAccess::Attach(*o, *cc.type, false);
            EngineAccess::SetEnabledRaw(*c, cc.enabled);
        }
    }
    // A second loop, because a field can refer to an object or component that comes later in the
    // list; all of them exist from here on.
    for (size_t i = 0; i < t.nodes.size(); ++i) {
        const CompiledNode& n = t.nodes[i];
        for (size_t ci = 0; ci < n.components.size(); ++ci) {
            // Relies on components() listing the components in the order in which they were
            // attached above.
            Component* c = b.made[i]->components()[ci];
            for (const auto& [field, value] : n.components[ci].values)
                b.Apply(*field->type, field->address(static_cast<void*>(c)), value);
        }
    }
    for (GameObject* r : roots) {
        if (cloneName) r->SetName(r->name() + "(Clone)");
        // Takes effect only when both are given, and replaces the pose stored in the template. It
        // comes before the wake-up, so Awake already sees the object at its final place.
        if (position && rotation) r->transform().SetPositionAndRotation(*position, *rotation);
    }
    // Awake and OnEnable run once the whole copy exists, in tree order.
    std::vector<ObjectRef> rootRefs(roots.begin(), roots.end());
    for (auto& r : rootRefs)
        if (GameObject* g = r.get()) EngineAccess::Awaken(*g);
    return roots;
}
}  // namespace

std::vector<GameObject*> BuildTemplate(const Template& t, Transform* parent, const Vector3* position,
                                       const Quaternion* rotation, int sceneId, bool cloneName) {
    // References are made while the guard still keeps destroyed objects in memory, so no freed
    // pointer is read. After the guard ends, those that no longer resolve are dropped.
    std::vector<ObjectRef> made;
    {
        CallGuard guard;  // a copy that removes itself while waking is freed only after this
        for (GameObject* g : BuildGuarded(t, parent, position, rotation, sceneId, cloneName)) made.emplace_back(g);
    }
    std::vector<GameObject*> roots;
    // The result can be shorter than the number of top nodes, even empty, when objects removed
    // themselves while waking.
    for (const ObjectRef& r : made)
        if (GameObject* g = r.get()) roots.push_back(g);
    return roots;
}

// ---------------------------------------------------------------------------------------
// Capturing live objects
// ---------------------------------------------------------------------------------------

namespace {

struct Capturer {
    Template& t;
    // Tells whether a referenced object belongs to the captured tree. It must hold the whole tree
    // before the first Write, or references to later objects would be taken for outside ones.
    std::unordered_map<const GameObject*, int> nodeOf;
    // Positions in deps already used, so a template named by several fields is stored once.
    std::unordered_map<const Template*, int> depOf;

    json Write(const FieldType& ft, const void* addr) {
        switch (ft.kind) {
            case FieldKind::Bool: return *static_cast<const bool*>(addr);
            case FieldKind::Int: return *static_cast<const int*>(addr);
            case FieldKind::Uint8: return int(*static_cast<const uint8_t*>(addr));
            case FieldKind::Float: {
                float f = *static_cast<const float*>(addr);
                // Written as a text, in the same form as in files, and read back by Builder::Num.
                if (std::isinf(f)) return f > 0 ? "Infinity" : "-Infinity";
                return f;
            }
            case FieldKind::Double: return *static_cast<const double*>(addr);
            case FieldKind::String: return *static_cast<const std::string*>(addr);
            case FieldKind::Vector2: { auto& v = *static_cast<const Vector2*>(addr); return json::array({v.x, v.y}); }
            case FieldKind::Vector3: { auto& v = *static_cast<const Vector3*>(addr); return json::array({v.x, v.y, v.z}); }
            case FieldKind::Vector4: { auto& v = *static_cast<const Vector4*>(addr); return json::array({v.x, v.y, v.z, v.w}); }
            case FieldKind::Quaternion: { auto& v = *static_cast<const Quaternion*>(addr); return json::array({v.x, v.y, v.z, v.w}); }
            case FieldKind::Color: { auto& v = *static_cast<const Color*>(addr); return json::array({v.r, v.g, v.b, v.a}); }
            case FieldKind::Object: {
                GameObject* o = static_cast<const ObjectRef*>(addr)->get();
                // A reference to an object that no longer exists is stored as null.
                if (!o) return nullptr;
                if (auto it = nodeOf.find(o); it != nodeOf.end()) return it->second;
                // The target is outside the captured tree, so its handle is stored and the copy
                // shares it with the original.
                return json{{"h", {o->handle().index, o->handle().generation}}};
            }
            case FieldKind::Component: {
                Component* c = static_cast<const ComponentRef*>(addr)->get();
                if (!c) return nullptr;
                if (auto it = nodeOf.find(&c->gameObject()); it != nodeOf.end()) {
                    const auto& comps = c->gameObject().components();
                    int ci = int(std::find(comps.begin(), comps.end(), c) - comps.begin());
                    return json::array({it->second, ci});
                }
                return json{{"h", {c->handle().index, c->handle().generation}}};
            }
            case FieldKind::Template: {
                const auto& r = *static_cast<const TemplateRef*>(addr);
                if (!r) return nullptr;
                auto it = depOf.find(r.get());
                if (it != depOf.end()) return it->second;
                t.deps.push_back(r);
                int idx = int(t.deps.size()) - 1;
                depOf[r.get()] = idx;
                return idx;
            }
            case FieldKind::List: {
                json arr = json::array();
                size_t n = ft.listSize(addr);
                for (size_t i = 0; i < n; ++i) arr.push_back(Write(*ft.element, ft.listAt(const_cast<void*>(addr), i)));
                return arr;
            }
            case FieldKind::Record: {
                json obj = json::object();
                for (const auto& f : ft.record->fields) obj[f.name] = Write(*f.type, f.address(const_cast<void*>(addr)));
                return obj;
            }
        }
        return nullptr;
    }

    void Node(const GameObject& g, int parent) {
        CompiledNode n;
        n.name = g.name();
        n.tag = g.tag();
        n.layer = g.layer();
        n.active = g.activeSelf();
        n.parent = parent;
        n.position = g.transform().localPosition();
        n.rotation = g.transform().localRotation();
        n.scale = g.transform().localScale();
        // Set to the size before the append, which is the index the node gets.
        nodeOf[&g] = int(t.nodes.size());
        t.nodes.push_back(std::move(n));
        int self = int(t.nodes.size()) - 1;
        // Walks depth first, so parents come before their children as BuildGuarded needs. Children
        // on their way to destruction are left out together with all that is below them.
        for (Transform* c : g.transform().children())
            if (!c->gameObject().isDestroying()) Node(c->gameObject(), self);
    }
};

}  // namespace

// Turns a live tree into a template that exists only in memory, so BuildTemplate can copy live
// objects by the same path as files. It works in two passes: first the nodes, then the field
// values.
std::shared_ptr<Template> CaptureLive(const GameObject& root) {
    auto t = std::make_shared<Template>();
    t->name = root.name();
    Capturer cap{*t, {}, {}};
    cap.Node(root, -1);
    // Fields after every node is known, so references anywhere in the tree map to nodes.
    std::vector<const GameObject*> order(t->nodes.size());
    // Reverses the map. Its own iteration order is arbitrary, whereas this list matches the node
    // indices.
    for (auto& [obj, idx] : cap.nodeOf) order[size_t(idx)] = obj;
    for (size_t i = 0; i < order.size(); ++i) {
        for (Component* c : order[i]->components()) {
            if (c->isDestroying() || !c->type().create) continue;
            CompiledComponent cc;
            cc.type = &c->type();
            cc.enabled = c->enabled();
            c->type().ForEachField([&](const FieldInfo& f) {
                cc.values.emplace_back(&f, cap.Write(*f.type, f.address(static_cast<void*>(c))));
            });
            t->nodes[i].components.push_back(std::move(cc));
        }
    }
    return t;
}

// ---------------------------------------------------------------------------------------
// Public entry points
// ---------------------------------------------------------------------------------------

const std::string& TemplateRef::name() const {
    // The function returns a reference, so the empty result needs storage that outlives the call.
    static const std::string none;
    return t_ ? t_->name : none;
}

const std::string& TemplateRef::tag() const {
    static const std::string none;
    return t_ && !t_->nodes.empty() ? t_->nodes[0].tag : none;
}

// Keeps the pose stored in the template, relative to the parent. The result is null for an empty
// reference, and also when the copy destroyed itself while waking.
GameObject* TemplateRef::Instantiate(Transform* parent) const {
    if (!t_) return nullptr;
    auto roots = BuildTemplate(*t_, parent, nullptr, nullptr, World().activeSceneId, true);
    return roots.empty() ? nullptr : roots[0];
}

GameObject* TemplateRef::Instantiate(const Vector3& position, const Quaternion& rotation, Transform* parent) const {
    if (!t_) return nullptr;
    // The pose passed here replaces the one of the template root; the parts below keep their local
    // poses.
    auto roots = BuildTemplate(*t_, parent, &position, &rotation, World().activeSceneId, true);
    return roots.empty() ? nullptr : roots[0];
}

TemplateRef TemplateRef::Load(std::string_view path, std::string* error) {
    std::string err;
    auto t = LoadTemplateFile(path, false, &err);
    // The error is logged here even when the caller passes nothing to receive it, and the empty
    // reference returned makes a later Instantiate give null.
    if (!t) {
        Log::Error(err);
        if (error) *error = err;
        return {};
    }
    return TemplateRef(t);
}

GameObject* Instantiate(const GameObject& original, Transform* parent) {
    // The capture is temporary and reflects the fields as they are now. References within the
    // original tree lead to their counterparts in the copy, those to other objects stay shared.
    auto t = CaptureLive(original);
    auto roots = BuildTemplate(*t, parent, nullptr, nullptr, World().activeSceneId, true);
    return roots.empty() ? nullptr : roots[0];
}

GameObject* Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent) {
    auto t = CaptureLive(original);
    auto roots = BuildTemplate(*t, parent, &position, &rotation, World().activeSceneId, true);
    return roots.empty() ? nullptr : roots[0];
}

}  // namespace bw
