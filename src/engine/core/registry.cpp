// Type registry, interned message names, operation calls and argument conversion.
#include "engine/core/world.h"
#include "platform/system.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <unordered_map>

namespace bw {

namespace {
// Lets the maps below be searched with a string_view: is_transparent here and equal_to<> in the
// map types enable lookup by another key type, so a find builds no temporary std::string.
struct StringHash {
    using is_transparent = void;
    size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

struct MessageTable {
    std::unordered_map<std::string, MessageId, StringHash, std::equal_to<>> ids;
    // The position of a name is its MessageId, so names are appended and never removed or
    // reordered; doing either would change the meaning of ids already handed out.
    std::deque<std::string> names;  // stable references
};
// The table is built on the first call, so registration code that runs during static
// initialisation can use it whatever order the source files are initialised in. Types() below
// relies on the same rule.
MessageTable& Messages() {
    static MessageTable t;
    return t;
}

struct Registry {
    // Pointers to these elements are stored in all, byName and prototypes and returned to callers.
    // A deque keeps its elements in place on push_back, which a vector does not.
    std::deque<TypeInfo> types;  // stable addresses
    std::vector<const TypeInfo*> all;
    std::unordered_map<std::string, const TypeInfo*, StringHash, std::equal_to<>> byName;
    // Filled by TypeInfo::prototype on the first request for a type and kept until the program
    // ends.
    std::unordered_map<const TypeInfo*, std::unique_ptr<Component>> prototypes;
};
Registry& Types() {
    static Registry r;
    return r;
}
}  // namespace

MessageId InternMessage(std::string_view name) {
    MessageTable& t = Messages();
    auto it = t.ids.find(name);
    if (it != t.ids.end()) return it->second;
    // Taken before the name is appended, so the first name gets id 0 and the id equals the index
    // MessageName later reads.
    MessageId id = MessageId(t.names.size());
    t.names.emplace_back(name);
    t.ids.emplace(std::string(name), id);
    return id;
}

const std::string& MessageName(MessageId id) {
    static const std::string unknown = "?";
    MessageTable& t = Messages();
    return id < t.names.size() ? t.names[id] : unknown;
}

const TypeInfo& detail::RegisterType(TypeInfo info) {
    Registry& r = Types();
    // FindOperation bisects longer lists by id, so the order has to be set before the type is
    // stored and handed out as const.
    std::sort(info.operations.begin(), info.operations.end(),
              [](const Operation& a, const Operation& b) { return a.id < b.id; });
    info.id = int(r.types.size());
    r.types.push_back(std::move(info));
    const TypeInfo* t = &r.types.back();
    r.all.push_back(t);
    // A later type with the same name replaces the earlier one for lookup by name, while both stay
    // in all.
    r.byName[t->name] = t;
    return *t;
}

void detail::UnregisteredType(const char* typeName) {
    std::fprintf(stderr, "TypeRegistry::Of: component type %s is not registered (REGISTER_COMPONENT missing)\n",
                 typeName);
    std::abort();
}

const TypeInfo* TypeRegistry::Find(std::string_view name) {
    Registry& r = Types();
    auto it = r.byName.find(name);
    return it == r.byName.end() ? nullptr : it->second;
}

const std::vector<const TypeInfo*>& TypeRegistry::All() { return Types().all; }

const FieldInfo* TypeInfo::FindField(std::string_view n) const {
    // Goes from the type itself towards its bases, so a field of a derived type hides a base field
    // of the same name.
    for (const TypeInfo* t = this; t; t = t->base())
        for (const auto& f : t->fields)
            if (n == f.name) return &f;
    return nullptr;
}

const Operation* TypeInfo::FindOperation(MessageId mid) const {
    for (const TypeInfo* t = this; t; t = t->base()) {
        const auto& ops = t->operations;
        // Lists of up to eight operations are scanned, longer ones bisected. A miss in either goes
        // on to the base type, so an operation of a derived type overrides the one with the same
        // id further up.
        if (ops.size() <= 8) {
            for (const auto& op : ops)
                if (op.id == mid) return &op;
            continue;
        }
        auto it = std::lower_bound(ops.begin(), ops.end(), mid, [](const Operation& o, MessageId v) { return o.id < v; });
        if (it != ops.end() && it->id == mid) return &*it;
    }
    return nullptr;
}

// Interns the name even when no operation bears it, so asking for unknown names also adds them to
// the message table for good.
const Operation* TypeInfo::FindOperation(std::string_view n) const { return FindOperation(InternMessage(n)); }

// Needs a type whose create is set; abstract types have none. The object is created once and
// shared by later calls. The template compiler uses it to ask whether a field accepts a type
// before any live component exists.
const Component& TypeInfo::prototype() const {
    auto& protos = Types().prototypes;
    auto it = protos.find(this);
    if (it == protos.end()) it = protos.emplace(this, std::unique_ptr<Component>(create())).first;
    return *it->second;
}

const FieldInfo* RecordInfo::FindField(std::string_view n) const {
    for (const auto& f : fields)
        if (n == f.name) return &f;
    return nullptr;
}

// False covers two cases: the type and its bases have no such operation, which is silent, or the
// operation refused the argument, which is logged.
bool CallOperation(Component& target, MessageId id, const MessageArg& arg) {
    const Operation* op = target.type().FindOperation(id);
    if (!op) return false;
    if (!op->call(target, arg)) {
        Log::Error("Operation " + op->name + " of " + target.type().name + " got an argument of the wrong type");
        return false;
    }
    return true;
}

bool CallOperation(Component& target, std::string_view name, const MessageArg& arg) {
    return CallOperation(target, InternMessage(name), arg);
}

bool SetField(Component& target, std::string_view name, const MessageArg& value) {
    const FieldInfo* f = target.type().FindField(name);
    if (!f) return false;
    void* addr = f->address(static_cast<void*>(&target));
    // address gives an untyped pointer, so the cast in each case must name the exact C++ type
    // behind that kind. Kinds without a case here, such as Double or List, are refused.
    switch (f->type->kind) {
        case FieldKind::Bool: return detail::ArgTo(value, *static_cast<bool*>(addr));
        case FieldKind::Int: return detail::ArgTo(value, *static_cast<int*>(addr));
        case FieldKind::Float: return detail::ArgTo(value, *static_cast<float*>(addr));
        case FieldKind::String: return detail::ArgTo(value, *static_cast<std::string*>(addr));
        case FieldKind::Vector3: return detail::ArgTo(value, *static_cast<Vector3*>(addr));
        case FieldKind::Object: return detail::ArgTo(value, *static_cast<ObjectRef*>(addr));
        case FieldKind::Component: {
            ComponentRef c;
            // A null reference clears the field whatever component type it holds; any other must
            // pass accepts first, and a refused value leaves the field as it was.
            if (!detail::ArgTo(value, c) || (c && !f->type->accepts(c.get()))) return false;
            *static_cast<ComponentRef*>(addr) = c;
            return true;
        }
        default: return false;
    }
}

bool GetField(const Component& target, std::string_view name, MessageArg& out) {
    const FieldInfo* f = target.type().FindField(name);
    if (!f) return false;
    // address takes a mutable pointer; the const is dropped for that call alone and the field is
    // only read.
    void* addr = f->address(static_cast<void*>(const_cast<Component*>(&target)));
    switch (f->type->kind) {
        case FieldKind::Bool: out = *static_cast<bool*>(addr); return true;
        case FieldKind::Int: out = *static_cast<int*>(addr); return true;
        case FieldKind::Float: out = *static_cast<float*>(addr); return true;
        case FieldKind::String: out = *static_cast<std::string*>(addr); return true;
        case FieldKind::Vector3: out = *static_cast<Vector3*>(addr); return true;
        case FieldKind::Object: out = *static_cast<ObjectRef*>(addr); return true;
        case FieldKind::Component: out = *static_cast<ComponentRef*>(addr); return true;
        default: return false;
    }
}

// ---- argument conversion ----
namespace detail {
bool ArgTo(const MessageArg& a, int& out) {
    if (auto* v = std::get_if<int>(&a)) { out = *v; return true; }
    // The fraction is cut towards zero: 2.7 gives 2 and -2.7 gives -2.
    if (auto* v = std::get_if<float>(&a)) { out = int(*v); return true; }
    if (auto* v = std::get_if<bool>(&a)) { out = *v ? 1 : 0; return true; }
    return false;
}
bool ArgTo(const MessageArg& a, float& out) {
    if (auto* v = std::get_if<float>(&a)) { out = *v; return true; }
    if (auto* v = std::get_if<int>(&a)) { out = float(*v); return true; }
    return false;
}
bool ArgTo(const MessageArg& a, bool& out) {
    if (auto* v = std::get_if<bool>(&a)) { out = *v; return true; }
    if (auto* v = std::get_if<int>(&a)) { out = *v != 0; return true; }
    return false;
}
bool ArgTo(const MessageArg& a, std::string& out) {
    if (auto* v = std::get_if<std::string>(&a)) { out = *v; return true; }
    return false;
}
bool ArgTo(const MessageArg& a, Vector3& out) {
    if (auto* v = std::get_if<Vector3>(&a)) { out = *v; return true; }
    return false;
}
bool ArgTo(const MessageArg& a, ObjectRef& out) {
    if (auto* v = std::get_if<ObjectRef>(&a)) { out = *v; return true; }
    // A component stands for the object it sits on, and a null component reference becomes a null
    // object reference instead of a type error.
    if (auto* v = std::get_if<ComponentRef>(&a)) { out = *v ? ObjectRef(&v->get()->gameObject()) : ObjectRef(); return true; }
    return false;
}
bool ArgTo(const MessageArg& a, ComponentRef& out) {
    if (auto* v = std::get_if<ComponentRef>(&a)) { out = *v; return true; }
    return false;
}
// A null reference still returns true and sets out to null, because the argument had the right
// type. Operations that take a pointer must test it themselves.
bool ArgTo(const MessageArg& a, GameObject*& out) {
    ObjectRef r;
    if (!ArgTo(a, r)) return false;
    out = r.get();
    return true;
}
bool ArgTo(const MessageArg& a, Transform*& out) {
    ObjectRef r;
    if (!ArgTo(a, r)) return false;
    out = r.transform();
    return true;
}
}  // namespace detail

}  // namespace bw
