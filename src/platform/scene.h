#pragma once
// Scene graph: objects, transforms, components, weak handles, the type registry, named
// messages and object templates.
//
// Ownership. The engine owns every object and component. Game code holds weak handles
// (ObjectRef, Ref<T>): they read as empty once their target has been destroyed, so a
// destroyed target counts as none by construction. Raw pointers returned by look-ups are
// valid until the end of the current frame step (destruction is deferred to the frame's end).
//
// Lifecycle (frame order in loop.h): a component is created with its construction defaults,
// its fields are filled from data, then Awake and OnEnable run (when its object is active in
// the hierarchy), Start runs before its first Update, then Update / FixedUpdate / LateUpdate
// each step while it is active and enabled; OnDisable when it or its object is switched off;
// OnDestroy when it is destroyed (only if it was awoken).
//
// Conventions: left-handed, +X right, +Y up, +Z forward; metres, seconds, degrees; Euler
// angles apply Z, then X, then Y. Layers are 0..31.
#include "platform/math.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace bw {

class GameObject;
class Component;
class Transform;
class Template;
class Collider;
struct Collision;
struct TypeInfo;
struct RecordInfo;
namespace detail {
int TypeIdOf(const Component& c);  ///< the registered type's id, -1 for an unattached instance
}

// ---------------------------------------------------------------------------------------
// Weak handles
// ---------------------------------------------------------------------------------------

/// A generational slot id; generation 0 is the empty handle.
struct Handle {
    uint32_t index = 0;
    uint32_t generation = 0;
    bool operator==(const Handle&) const = default;
};

namespace detail {
struct Slot {
    void* ptr = nullptr;
    uint32_t generation = 1;
    uint32_t nextFree = 0;
};
/// Slot table shared by all handles of one kind (objects or components).
struct SlotTable {
    std::vector<Slot> slots;
    uint32_t freeHead = 0;  // 1-based index of first free slot; 0 = none
    Handle Add(void* ptr);
    void Remove(Handle h);
    void* Lookup(Handle h) const {
        if (h.index < slots.size() && slots[h.index].generation == h.generation) return slots[h.index].ptr;
        return nullptr;
    }
};
SlotTable& ObjectSlots();
SlotTable& ComponentSlots();
}  // namespace detail

/// Weak handle to an object.
class ObjectRef {
public:
    ObjectRef() = default;
    ObjectRef(std::nullptr_t) {}
    ObjectRef(const GameObject* object);
    ObjectRef(const GameObject& object) : ObjectRef(&object) {}
    ObjectRef(const Transform* transform);
    GameObject* get() const { return static_cast<GameObject*>(detail::ObjectSlots().Lookup(handle_)); }
    GameObject* operator->() const { return get(); }
    GameObject& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
    /// The target's transform, or nullptr when empty.
    Transform* transform() const;
    Handle handle() const { return handle_; }
    static ObjectRef FromHandle(Handle h) { ObjectRef r; r.handle_ = h; return r; }
    bool operator==(const ObjectRef& o) const { return handle_ == o.handle_ || (!*this && !o); }

private:
    Handle handle_;
};

/// Weak handle to a component of any type.
class ComponentRef {
public:
    ComponentRef() = default;
    ComponentRef(std::nullptr_t) {}
    ComponentRef(const Component* c);
    Component* get() const { return static_cast<Component*>(detail::ComponentSlots().Lookup(handle_)); }
    Component* operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }
    Handle handle() const { return handle_; }
    static ComponentRef FromHandle(Handle h) { ComponentRef r; r.handle_ = h; return r; }
    bool operator==(const ComponentRef& o) const { return handle_ == o.handle_ || (!*this && !o); }

protected:
    Handle handle_;
};

/// Weak handle to a component of type T (T may also be an interface a component implements).
template <class T>
class Ref : public ComponentRef {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const T* c);
    T* get() const;
    T* operator->() const { return get(); }
    T& operator*() const { return *get(); }
    explicit operator bool() const { return get() != nullptr; }
};

// ---------------------------------------------------------------------------------------
// Message arguments
// ---------------------------------------------------------------------------------------

/// The one optional argument of a named message, timer call or UI binding.
using MessageArg = std::variant<std::monostate, int, float, bool, std::string, Vector3, ObjectRef, ComponentRef>;

/// Interned message name: compare ids instead of strings on hot paths.
using MessageId = uint32_t;
MessageId InternMessage(std::string_view name);
const std::string& MessageName(MessageId id);

enum class Space { World, Self };

// ---------------------------------------------------------------------------------------
// Transform: position, rotation and scale, local and world, and the hierarchy.
// ---------------------------------------------------------------------------------------

class Transform {
public:
    GameObject& gameObject() const { return *owner_; }

    Vector3 position() const;                       ///< world position
    void SetPosition(const Vector3& p);
    Quaternion rotation() const;                    ///< world rotation
    void SetRotation(const Quaternion& q);
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }
    void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }
    Vector3 lossyScale() const;

    const Vector3& localPosition() const { return localPosition_; }
    void SetLocalPosition(const Vector3& p);
    const Quaternion& localRotation() const { return localRotation_; }
    void SetLocalRotation(const Quaternion& q);
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quaternion::Euler(e)); }
    const Vector3& localScale() const { return localScale_; }
    void SetLocalScale(const Vector3& s);

    Vector3 forward() const { return rotation() * Vector3::forward(); }
    Vector3 right() const { return rotation() * Vector3::right(); }
    Vector3 up() const { return rotation() * Vector3::up(); }
    void SetForward(const Vector3& f) { SetRotation(Quaternion::LookRotation(f)); }

    const Matrix4x4& localToWorldMatrix() const;    ///< cached; rebuilt when this or a parent moved
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().Inverse(); }
    Vector3 TransformPoint(const Vector3& p) const;
    Vector3 InverseTransformPoint(const Vector3& p) const;
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }
    Vector3 InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(rotation()) * d; }
    Vector3 TransformVector(const Vector3& v) const;
    Vector3 InverseTransformVector(const Vector3& v) const;

    void Translate(const Vector3& t, Space space = Space::Self);
    void Rotate(const Vector3& euler, Space space = Space::Self);
    void Rotate(const Vector3& axis, float angle, Space space = Space::Self);
    void RotateAround(const Vector3& point, const Vector3& axis, float angle);
    void LookAt(const Vector3& target, const Vector3& up = Vector3::up());
    void LookAt(const Transform& target, const Vector3& up = Vector3::up()) { LookAt(target.position(), up); }

    Transform* parent() const { return parent_; }
    /// Re-parents; keeps the world pose when `worldPositionStays`, else keeps the local pose.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root();
    int childCount() const { return int(children_.size()); }
    Transform* GetChild(int index) const;
    const std::vector<Transform*>& children() const { return children_; }
    /// Finds a descendant by child path "A/B/C" (names of direct children per segment).
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
    bool IsChildOf(const Transform& ancestor) const;  ///< true for itself too
    void DetachChildren();

    /// Set whenever this transform or an ancestor changes; cleared by whoever consumes it.
    bool hasChanged = true;
    /// Changes whenever the world matrix changes (caches of world-space data compare it).
    uint32_t worldVersion() const {
        localToWorldMatrix();
        return worldVersion_;
    }

private:
    friend class GameObject;
    friend struct EngineAccess;
    friend struct DestroyImpl;
    explicit Transform(GameObject* owner) : owner_(owner) {}
    void MarkDirty();
    void AttachTo(Transform* parent, int index);
    void DetachFromParent();

    GameObject* owner_;
    Transform* parent_ = nullptr;
    std::vector<Transform*> children_;
    Vector3 localPosition_{0, 0, 0};
    Quaternion localRotation_{0, 0, 0, 1};
    Vector3 localScale_{1, 1, 1};
    mutable Matrix4x4 world_{};
    mutable Quaternion worldRotation_{0, 0, 0, 1};
    mutable bool dirty_ = true;
    mutable uint32_t worldVersion_ = 0;
};

// ---------------------------------------------------------------------------------------
// Components
// ---------------------------------------------------------------------------------------

class Routine;  // loop.h
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
};

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    GameObject& gameObject() const { return *object_; }
    Transform& transform() const;
    const TypeInfo& type() const { return *type_; }
    Handle handle() const { return handle_; }

    bool enabled() const { return enabled_; }
    /// Switches the component on or off (OnEnable / OnDisable when its object is active).
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;
    /// True once Destroy was called on it or its object (it still works until the frame ends).
    bool isDestroying() const { return destroying_; }

    template <class T> T* GetComponent() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponents() const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInParent(bool includeInactive = false) const;

    // Named timers: call an operation of this component (registered by name) after a delay
    // in scaled seconds. They keep running while the component is disabled and end with it.
    void Invoke(std::string_view operation, float delay);
    void InvokeRepeating(std::string_view operation, float delay, float rate);
    void CancelInvoke();
    void CancelInvoke(std::string_view operation);
    bool IsInvoking() const;
    bool IsInvoking(std::string_view operation) const;

    // Routines (loop.h): stopped when the object is deactivated or this component destroyed.
    RoutineHandle StartCoroutine(Routine routine);
    void StopCoroutine(RoutineHandle handle);
    void StopAllCoroutines();

    void SendMessage(std::string_view name, const MessageArg& arg = {}) const;
    void BroadcastMessage(std::string_view name, const MessageArg& arg = {}, bool includeInactive = false) const;

    // Lifecycle and event calls, made by the engine.
    virtual void Awake() {}
    virtual void OnEnable() {}
    virtual void Start() {}
    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void OnDisable() {}
    virtual void OnDestroy() {}
    virtual void OnCollisionEnter(const Collision&) {}
    virtual void OnCollisionStay(const Collision&) {}
    virtual void OnCollisionExit(const Collision&) {}
    virtual void OnTriggerEnter(Collider&) {}
    virtual void OnTriggerStay(Collider&) {}
    virtual void OnTriggerExit(Collider&) {}
    virtual void OnBecameVisible() {}
    virtual void OnBecameInvisible() {}
    virtual void OnJointBreak(float /*breakForce*/) {}
    virtual void OnApplicationPause(bool /*paused*/) {}

private:
    friend class GameObject;
    friend struct EngineAccess;
    friend struct ActivationImpl;
    friend struct DestroyImpl;
    friend int detail::TypeIdOf(const Component& c);
    GameObject* object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    Handle handle_;
    bool enabled_ = true;
    bool awoken_ = false;
    bool started_ = false;
    bool enabledCalled_ = false;  // OnEnable ran and no OnDisable since
    bool destroying_ = false;
    int updateSlot_ = -1, fixedSlot_ = -1, lateSlot_ = -1;
};

/// Game components derive from Behaviour (the same thing as Component; the name reads better).
using Behaviour = Component;

// ---------------------------------------------------------------------------------------
// Objects
// ---------------------------------------------------------------------------------------

class GameObject {
public:
    GameObject(const GameObject&) = delete;
    GameObject& operator=(const GameObject&) = delete;

    /// Creates an empty active object in the active scene (or under `parent`).
    static GameObject* Create(std::string name = "GameObject", Transform* parent = nullptr);

    const std::string& name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void SetTag(std::string tag) { tag_ = std::move(tag); }
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }
    int layer() const { return layer_; }
    void SetLayer(int layer);
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void SetActive(bool active);
    Transform& transform() { return transform_; }
    const Transform& transform() const { return transform_; }
    Handle handle() const { return handle_; }
    /// Scene the object belongs to (-1: kept across scene loads).
    int sceneId() const { return sceneId_; }
    bool isDestroying() const { return destroying_; }

    /// Adds a component by type; Awake and OnEnable run at once when the object is active.
    template <class T> T* AddComponent();
    Component* AddComponent(const TypeInfo& type);

    const std::vector<Component*>& components() const { return components_; }
    template <class T> T* GetComponent() const;
    template <class T> std::vector<T*> GetComponents() const;
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;
    template <class T> T* GetComponentInParent(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;
    template <class T> std::vector<T*> GetComponentsInParent(bool includeInactive = false) const;
    Component* GetComponent(const TypeInfo& type) const;

    /// Calls `name` on every component of this object that registered it; no receiver required.
    void SendMessage(std::string_view name, const MessageArg& arg = {}) const;
    void SendMessage(MessageId id, const MessageArg& arg = {}) const;
    /// Calls `name` on this object and all its descendants, depth first, in child order.
    /// Inactive objects are skipped unless `includeInactive`.
    void BroadcastMessage(std::string_view name, const MessageArg& arg = {}, bool includeInactive = false) const;
    void BroadcastMessage(MessageId id, const MessageArg& arg = {}, bool includeInactive = false) const;

    /// Finds an active object by name, or by path "A/B" from a root object.
    static GameObject* Find(std::string_view nameOrPath);
    static GameObject* FindWithTag(std::string_view tag);
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
    /// Every object of every loaded scene whose component `T` exists (active only unless asked).
    template <class T> static std::vector<T*> FindObjectsOfType(bool includeInactive = false);
    template <class T> static T* FindObjectOfType(bool includeInactive = false);

private:
    friend class Transform;
    friend struct EngineAccess;
    friend struct ActivationImpl;
    friend struct DestroyImpl;
    GameObject() : transform_(this) {}
    void CollectComponents(const std::function<bool(Component*)>& visit, bool children, bool includeInactive) const;

    Transform transform_;
    std::string name_;
    std::string tag_ = "Untagged";
    int layer_ = 0;
    bool activeSelf_ = true;
    bool activeInHierarchy_ = true;
    bool destroying_ = false;
    bool constructing_ = false;  // part of a copy being built: no calls until it is complete
    int sceneId_ = 0;
    Handle handle_;
    std::vector<Component*> components_;
};

// ---------------------------------------------------------------------------------------
// Destruction, copies, persistence
// ---------------------------------------------------------------------------------------

/// Destroys an object (with its children) or one component at the end of the frame, or
/// after `delay` scaled seconds.
void Destroy(GameObject* object, float delay = 0);
void Destroy(const ObjectRef& object, float delay = 0);
void Destroy(Component* component, float delay = 0);
/// Destroys at once (tests and tools only).
void DestroyImmediate(GameObject* object);
/// Keeps a root object (and its tree) alive across scene loads.
void DontDestroyOnLoad(GameObject* object);

/// Builds a copy of a live object with every reference inside its tree remapped to the copy.
/// The copy's root is named "<name>(Clone)".
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
GameObject* Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);

// ---------------------------------------------------------------------------------------
// Templates (object trees kept as data)
// ---------------------------------------------------------------------------------------

/// A handle to a loaded object template ("prefab"). Empty when the field is unset.
class TemplateRef {
public:
    TemplateRef() = default;
    explicit TemplateRef(std::shared_ptr<const Template> t) : t_(std::move(t)) {}
    explicit operator bool() const { return t_ != nullptr; }
    const Template* get() const { return t_.get(); }
    /// Name of the template (its root object's name).
    const std::string& name() const;
    /// Tag of the template's root object (copies carry it).
    const std::string& tag() const;
    /// Builds a copy; the root is named "<template name>(Clone)".
    GameObject* Instantiate(Transform* parent = nullptr) const;
    GameObject* Instantiate(const Vector3& position, const Quaternion& rotation, Transform* parent = nullptr) const;
    /// Loads (and caches) a template file by its path under data/, e.g. "templates/soldier.json".
    static TemplateRef Load(std::string_view path, std::string* error = nullptr);
    bool operator==(const TemplateRef& o) const { return t_ == o.t_; }

private:
    std::shared_ptr<const Template> t_;
};

// ---------------------------------------------------------------------------------------
// Type registry and reflection
// ---------------------------------------------------------------------------------------

enum class FieldKind {
    Bool, Int, Float, Double, String, Vector2, Vector3, Vector4, Quaternion, Color,
    Object, Component, Template, Record, List, Uint8
};

/// How a reflected field's value is stored; built once per C++ type.
struct FieldType {
    FieldKind kind;
    const RecordInfo* record = nullptr;     // Record
    const FieldType* element = nullptr;     // List
    size_t (*listSize)(const void* list) = nullptr;
    void (*listResize)(void* list, size_t n) = nullptr;
    void* (*listAt)(void* list, size_t i) = nullptr;
    /// Component: does the target field accept this component (type check through dynamic_cast).
    bool (*accepts)(const bw::Component* c) = nullptr;
    const char* targetName = "";
};

struct FieldInfo {
    const char* name;
    const FieldType* type;
    void* (*address)(void* owner);  // owner: the Component* (for components) or the record
};

/// A plain record (struct) whose fields are reflected, for nested settings in components.
struct RecordInfo {
    std::string name;
    std::vector<FieldInfo> fields;
    const FieldInfo* FindField(std::string_view n) const;
};

/// An operation a component answers by name (messages, timers, UI bindings, animation events).
struct Operation {
    MessageId id;
    std::string name;
    bool takesArgument;
    /// Calls the operation; returns false (and calls nothing) when the argument cannot be converted.
    bool (*call)(bw::Component& target, const MessageArg& arg);
};

struct TypeInfo {
    std::string name;
    bw::Component* (*create)() = nullptr;
    /// The registered base component type (fields and operations are inherited), or null.
    /// Read through a slot so that a base registered later during start-up is still found.
    const TypeInfo* base() const { return baseSlot ? *baseSlot : nullptr; }
    const TypeInfo* const* baseSlot = nullptr;
    std::vector<FieldInfo> fields;
    std::vector<Operation> operations;   // sorted by id
    bool hasUpdate = false, hasFixedUpdate = false, hasLateUpdate = false;
    int id = -1;

    const FieldInfo* FindField(std::string_view name) const;    ///< searches base types too
    const Operation* FindOperation(MessageId id) const;          ///< searches base types too
    const Operation* FindOperation(std::string_view name) const;
    /// A default-constructed instance kept for type checks (never attached to an object).
    const bw::Component& prototype() const;
    template <class F> void ForEachField(F&& f) const {
        if (const TypeInfo* b = base()) b->ForEachField(f);
        for (const auto& fi : fields) f(fi);
    }
};

namespace TypeRegistry {
const TypeInfo* Find(std::string_view name);
const std::vector<const TypeInfo*>& All();
template <class T> const TypeInfo& Of();
}  // namespace TypeRegistry

/// Writes a reflected field by name (bool, int, float, text, vector, object or component
/// fields). False, changing nothing, when the type has no such field or the value does not fit.
bool SetField(Component& target, std::string_view field, const MessageArg& value);
/// Reads a reflected field by name into `out` (same kinds as SetField).
bool GetField(const Component& target, std::string_view field, MessageArg& out);

/// Calls `name` on one component if its type registered it. Returns whether it was called.
bool CallOperation(Component& target, std::string_view name, const MessageArg& arg = {});
bool CallOperation(Component& target, MessageId id, const MessageArg& arg = {});

// ---------------------------------------------------------------------------------------
// Implementation details of the templates above
// ---------------------------------------------------------------------------------------

namespace detail {
template <class T> struct TypeSlot { static inline const TypeInfo* info = nullptr; };
const TypeInfo& RegisterType(TypeInfo info);
void RegisterRecord(RecordInfo* info);
bool FindComponents(const GameObject& root, bool (*accept)(const Component*), bool children, bool parents,
                    bool includeInactive, bool firstOnly, std::vector<Component*>& out);
void FindAllComponents(bool (*accept)(const Component*), bool includeInactive, bool firstOnly,
                       std::vector<Component*>& out);
Component* AttachComponent(GameObject& object, Component* created, const TypeInfo& type);

/// Whether a component is a T. The answer depends only on the component's registered type,
/// so it is worked out once per type (by dynamic_cast) and then read from a table.
template <class T> bool Accepts(const Component* c) {
    static std::vector<int8_t> known;  // by TypeInfo id: -1 not asked yet, 0 no, 1 yes
    const int id = TypeIdOf(*c);
    if (id < 0) return dynamic_cast<const T*>(c) != nullptr;
    if (size_t(id) >= known.size()) known.resize(size_t(id) + 1, -1);
    int8_t& answer = known[size_t(id)];
    if (answer < 0) answer = dynamic_cast<const T*>(c) != nullptr ? 1 : 0;
    return answer == 1;
}
/// Casts a component known to be a T.
template <class T> T* CastKnown(Component* c) {
    if constexpr (std::is_base_of_v<Component, T>) return static_cast<T*>(c);
    else return dynamic_cast<T*>(c);
}

template <class T, class = void> struct HasRecord : std::false_type {};
template <class T> struct HasRecord<T, std::void_t<decltype(T::BwRecordInfo())>> : std::true_type {};

template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type { using element = T; };
template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type { using target = T; };

template <class T> const FieldType* FieldTypeOf();

template <class T> const FieldType* MakeFieldType() {
    static const FieldType ft = [] {
        FieldType f{FieldKind::Int};
        if constexpr (std::is_same_v<T, bool>) f.kind = FieldKind::Bool;
        else if constexpr (std::is_same_v<T, uint8_t>) f.kind = FieldKind::Uint8;
        else if constexpr (std::is_same_v<T, int>) f.kind = FieldKind::Int;
        else if constexpr (std::is_enum_v<T>) { static_assert(sizeof(T) == sizeof(int)); f.kind = FieldKind::Int; }
        else if constexpr (std::is_same_v<T, float>) f.kind = FieldKind::Float;
        else if constexpr (std::is_same_v<T, double>) f.kind = FieldKind::Double;
        else if constexpr (std::is_same_v<T, std::string>) f.kind = FieldKind::String;
        else if constexpr (std::is_same_v<T, Vector2>) f.kind = FieldKind::Vector2;
        else if constexpr (std::is_same_v<T, Vector3>) f.kind = FieldKind::Vector3;
        else if constexpr (std::is_same_v<T, Vector4>) f.kind = FieldKind::Vector4;
        else if constexpr (std::is_same_v<T, Quaternion>) f.kind = FieldKind::Quaternion;
        else if constexpr (std::is_same_v<T, Color>) f.kind = FieldKind::Color;
        else if constexpr (std::is_same_v<T, ObjectRef>) f.kind = FieldKind::Object;
        else if constexpr (std::is_same_v<T, TemplateRef>) f.kind = FieldKind::Template;
        else if constexpr (std::is_same_v<T, ComponentRef>) {
            f.kind = FieldKind::Component;
            f.accepts = [](const Component*) { return true; };
            f.targetName = "Component";
        } else if constexpr (IsRef<T>::value) {
            f.kind = FieldKind::Component;
            f.accepts = &Accepts<typename IsRef<T>::target>;
            f.targetName = "component";
        } else if constexpr (IsVector<T>::value) {
            using E = typename IsVector<T>::element;
            f.kind = FieldKind::List;
            f.element = FieldTypeOf<E>();
            f.listSize = [](const void* l) { return static_cast<const T*>(l)->size(); };
            f.listResize = [](void* l, size_t n) { static_cast<T*>(l)->resize(n); };
            f.listAt = [](void* l, size_t i) -> void* { return &(*static_cast<T*>(l))[i]; };
        } else if constexpr (HasRecord<T>::value) {
            f.kind = FieldKind::Record;
            f.record = &T::BwRecordInfo();
        } else {
            static_assert(sizeof(T) == 0, "field type cannot be reflected");
        }
        return f;
    }();
    return &ft;
}
template <class T> const FieldType* FieldTypeOf() { return MakeFieldType<T>(); }

template <class T> struct MemberOf;
template <class C, class M> struct MemberOf<M C::*> { using Class = C; using Type = M; };

template <auto MP, class Owner> FieldInfo MakeField(const char* name) {
    using M = typename MemberOf<decltype(MP)>::Type;
    FieldInfo fi{name, FieldTypeOf<M>(), nullptr};
    if constexpr (std::is_base_of_v<Component, Owner>)
        fi.address = [](void* o) -> void* { return &(static_cast<Owner*>(static_cast<Component*>(o))->*MP); };
    else
        fi.address = [](void* o) -> void* { return &(static_cast<Owner*>(o)->*MP); };
    return fi;
}

// Converting a message argument to an operation's parameter.
bool ArgTo(const MessageArg& a, int& out);
bool ArgTo(const MessageArg& a, float& out);
bool ArgTo(const MessageArg& a, bool& out);
bool ArgTo(const MessageArg& a, std::string& out);
bool ArgTo(const MessageArg& a, Vector3& out);
bool ArgTo(const MessageArg& a, ObjectRef& out);
bool ArgTo(const MessageArg& a, ComponentRef& out);
bool ArgTo(const MessageArg& a, GameObject*& out);
bool ArgTo(const MessageArg& a, Transform*& out);
template <class T> bool ArgTo(const MessageArg& a, T*& out) requires(!std::is_same_v<T, GameObject> && !std::is_same_v<T, Transform>) {
    ComponentRef c;
    if (!ArgTo(a, c)) return false;
    out = c ? dynamic_cast<T*>(c.get()) : nullptr;
    return !c || out != nullptr;
}
template <class T> bool ArgTo(const MessageArg& a, Ref<T>& out) {
    T* p = nullptr;
    if (!ArgTo(a, p)) return false;
    out = p;
    return true;
}

template <class F> struct OpTraits;
template <class C> struct OpTraits<void (C::*)()> { using Class = C; static constexpr bool takesArg = false; using Arg = void; };
template <class C, class A> struct OpTraits<void (C::*)(A)> { using Class = C; static constexpr bool takesArg = true; using Arg = std::decay_t<A>; };

template <auto FN, class Owner> Operation MakeOperation(const char* name) {
    using Tr = OpTraits<decltype(FN)>;
    Operation op{InternMessage(name), name, Tr::takesArg, nullptr};
    op.call = [](Component& c, const MessageArg& a) -> bool {
        auto& self = static_cast<Owner&>(c);
        if constexpr (!Tr::takesArg) {
            (self.*FN)();
            return true;
        } else {
            typename Tr::Arg v{};
            // A message sent without an argument calls the operation with a default value.
            if (!std::holds_alternative<std::monostate>(a) && !ArgTo(a, v)) return false;
            (self.*FN)(v);
            return true;
        }
    };
    return op;
}

template <class T> struct TypeBuilder {
    TypeInfo& info;
    template <auto MP> TypeBuilder& Field(const char* name) { info.fields.push_back(MakeField<MP, T>(name)); return *this; }
    template <auto FN> TypeBuilder& Op(const char* name) { info.operations.push_back(MakeOperation<FN, T>(name)); return *this; }
};
template <class T> struct RecordBuilder {
    RecordInfo& info;
    template <auto MP> RecordBuilder& Field(const char* name) { info.fields.push_back(MakeField<MP, T>(name)); return *this; }
    template <auto FN> RecordBuilder& Op(const char*) { return *this; }
};

template <class T, class Base> const TypeInfo& RegisterComponent(const char* name, void (*fill)(TypeBuilder<T>&)) {
    TypeInfo info;
    info.name = name;
    if constexpr (std::is_abstract_v<T>) info.create = nullptr;
    else info.create = []() -> Component* { return new T(); };
    if constexpr (!std::is_same_v<Base, Component>) info.baseSlot = &TypeSlot<Base>::info;
    info.hasUpdate = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
    info.hasFixedUpdate = !std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>;
    info.hasLateUpdate = !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
    TypeBuilder<T> b{info};
    fill(b);
    const TypeInfo& registered = RegisterType(std::move(info));
    TypeSlot<T>::info = &registered;
    return registered;
}
}  // namespace detail

template <class T> const TypeInfo& TypeRegistry::Of() {
    // Registration runs during static initialisation; a type used before it registered is a
    // programming error.
    return *detail::TypeSlot<T>::info;
}

// ---- template member definitions ----

template <class T> Ref<T>::Ref(const T* c) : ComponentRef(dynamic_cast<const Component*>(c)) {}
template <class T> T* Ref<T>::get() const {
    Component* c = ComponentRef::get();
    if constexpr (std::is_base_of_v<Component, T>) return static_cast<T*>(c);
    else return c ? dynamic_cast<T*>(c) : nullptr;
}

template <class T> T* GameObject::AddComponent() {
    return static_cast<T*>(AddComponent(TypeRegistry::Of<T>()));
}
template <class T> T* GameObject::GetComponent() const {
    for (Component* c : components_)
        if (!c->isDestroying() && detail::Accepts<T>(c)) return detail::CastKnown<T>(c);
    return nullptr;
}
template <class T> std::vector<T*> GameObject::GetComponents() const {
    std::vector<T*> out;
    for (Component* c : components_)
        if (!c->isDestroying() && detail::Accepts<T>(c)) out.push_back(detail::CastKnown<T>(c));
    return out;
}
#define BW_FIND_COMPONENTS_(children, parents, inactive, first)                                          \
    std::vector<Component*> found;                                                                         \
    detail::FindComponents(*this, &detail::Accepts<T>, children, parents, inactive, first, found);
template <class T> T* GameObject::GetComponentInChildren(bool includeInactive) const {
    BW_FIND_COMPONENTS_(true, false, includeInactive, true)
    return found.empty() ? nullptr : detail::CastKnown<T>(found[0]);
}
template <class T> T* GameObject::GetComponentInParent(bool includeInactive) const {
    BW_FIND_COMPONENTS_(false, true, includeInactive, true)
    return found.empty() ? nullptr : detail::CastKnown<T>(found[0]);
}
template <class T> std::vector<T*> GameObject::GetComponentsInChildren(bool includeInactive) const {
    BW_FIND_COMPONENTS_(true, false, includeInactive, false)
    std::vector<T*> out;
    out.reserve(found.size());
    for (Component* c : found) out.push_back(detail::CastKnown<T>(c));
    return out;
}
template <class T> std::vector<T*> GameObject::GetComponentsInParent(bool includeInactive) const {
    BW_FIND_COMPONENTS_(false, true, includeInactive, false)
    std::vector<T*> out;
    out.reserve(found.size());
    for (Component* c : found) out.push_back(detail::CastKnown<T>(c));
    return out;
}
#undef BW_FIND_COMPONENTS_
template <class T> std::vector<T*> GameObject::FindObjectsOfType(bool includeInactive) {
    std::vector<Component*> found;
    detail::FindAllComponents(&detail::Accepts<T>, includeInactive, false, found);
    std::vector<T*> out;
    for (Component* c : found) out.push_back(detail::CastKnown<T>(c));
    return out;
}
template <class T> T* GameObject::FindObjectOfType(bool includeInactive) {
    std::vector<Component*> found;
    detail::FindAllComponents(&detail::Accepts<T>, includeInactive, true, found);
    return found.empty() ? nullptr : detail::CastKnown<T>(found[0]);
}

template <class T> T* Component::GetComponent() const { return object_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool i) const { return object_->GetComponentInChildren<T>(i); }
template <class T> T* Component::GetComponentInParent(bool i) const { return object_->GetComponentInParent<T>(i); }
template <class T> std::vector<T*> Component::GetComponents() const { return object_->GetComponents<T>(); }
template <class T> std::vector<T*> Component::GetComponentsInChildren(bool i) const { return object_->GetComponentsInChildren<T>(i); }
template <class T> std::vector<T*> Component::GetComponentsInParent(bool i) const { return object_->GetComponentsInParent<T>(i); }

}  // namespace bw

// ---------------------------------------------------------------------------------------
// Registration macros
//
//   REGISTER_COMPONENT(TextSetActive, Operations(DisableObject));
//   REGISTER_COMPONENT(GunAutoRotate, Fields(speed));
//   REGISTER_COMPONENT_DERIVED(MainCanvasScript, UIBase, Fields(m_textCoin), Operations(...));
//   REGISTER_RECORD(TankProp, Fields(Name, Tank_ID));   // inside the struct: BW_RECORD(TankProp)
// ---------------------------------------------------------------------------------------

#define BW_CAT_(a, b) a##b
#define BW_CAT(a, b) BW_CAT_(a, b)
#define BW_EXPAND(x) x
#define BW_FE_1(m, x) m(x)
#define BW_FE_2(m, x, ...) m(x) BW_EXPAND(BW_FE_1(m, __VA_ARGS__))
#define BW_FE_3(m, x, ...) m(x) BW_EXPAND(BW_FE_2(m, __VA_ARGS__))
#define BW_FE_4(m, x, ...) m(x) BW_EXPAND(BW_FE_3(m, __VA_ARGS__))
#define BW_FE_5(m, x, ...) m(x) BW_EXPAND(BW_FE_4(m, __VA_ARGS__))
#define BW_FE_6(m, x, ...) m(x) BW_EXPAND(BW_FE_5(m, __VA_ARGS__))
#define BW_FE_7(m, x, ...) m(x) BW_EXPAND(BW_FE_6(m, __VA_ARGS__))
#define BW_FE_8(m, x, ...) m(x) BW_EXPAND(BW_FE_7(m, __VA_ARGS__))
#define BW_FE_9(m, x, ...) m(x) BW_EXPAND(BW_FE_8(m, __VA_ARGS__))
#define BW_FE_10(m, x, ...) m(x) BW_EXPAND(BW_FE_9(m, __VA_ARGS__))
#define BW_FE_11(m, x, ...) m(x) BW_EXPAND(BW_FE_10(m, __VA_ARGS__))
#define BW_FE_12(m, x, ...) m(x) BW_EXPAND(BW_FE_11(m, __VA_ARGS__))
#define BW_FE_13(m, x, ...) m(x) BW_EXPAND(BW_FE_12(m, __VA_ARGS__))
#define BW_FE_14(m, x, ...) m(x) BW_EXPAND(BW_FE_13(m, __VA_ARGS__))
#define BW_FE_15(m, x, ...) m(x) BW_EXPAND(BW_FE_14(m, __VA_ARGS__))
#define BW_FE_16(m, x, ...) m(x) BW_EXPAND(BW_FE_15(m, __VA_ARGS__))
#define BW_FE_17(m, x, ...) m(x) BW_EXPAND(BW_FE_16(m, __VA_ARGS__))
#define BW_FE_18(m, x, ...) m(x) BW_EXPAND(BW_FE_17(m, __VA_ARGS__))
#define BW_FE_19(m, x, ...) m(x) BW_EXPAND(BW_FE_18(m, __VA_ARGS__))
#define BW_FE_20(m, x, ...) m(x) BW_EXPAND(BW_FE_19(m, __VA_ARGS__))
#define BW_FE_21(m, x, ...) m(x) BW_EXPAND(BW_FE_20(m, __VA_ARGS__))
#define BW_FE_22(m, x, ...) m(x) BW_EXPAND(BW_FE_21(m, __VA_ARGS__))
#define BW_FE_23(m, x, ...) m(x) BW_EXPAND(BW_FE_22(m, __VA_ARGS__))
#define BW_FE_24(m, x, ...) m(x) BW_EXPAND(BW_FE_23(m, __VA_ARGS__))
#define BW_FE_25(m, x, ...) m(x) BW_EXPAND(BW_FE_24(m, __VA_ARGS__))
#define BW_FE_26(m, x, ...) m(x) BW_EXPAND(BW_FE_25(m, __VA_ARGS__))
#define BW_FE_27(m, x, ...) m(x) BW_EXPAND(BW_FE_26(m, __VA_ARGS__))
#define BW_FE_28(m, x, ...) m(x) BW_EXPAND(BW_FE_27(m, __VA_ARGS__))
#define BW_FE_29(m, x, ...) m(x) BW_EXPAND(BW_FE_28(m, __VA_ARGS__))
#define BW_FE_30(m, x, ...) m(x) BW_EXPAND(BW_FE_29(m, __VA_ARGS__))
#define BW_FE_31(m, x, ...) m(x) BW_EXPAND(BW_FE_30(m, __VA_ARGS__))
#define BW_FE_32(m, x, ...) m(x) BW_EXPAND(BW_FE_31(m, __VA_ARGS__))
#define BW_FE_33(m, x, ...) m(x) BW_EXPAND(BW_FE_32(m, __VA_ARGS__))
#define BW_FE_34(m, x, ...) m(x) BW_EXPAND(BW_FE_33(m, __VA_ARGS__))
#define BW_FE_35(m, x, ...) m(x) BW_EXPAND(BW_FE_34(m, __VA_ARGS__))
#define BW_FE_36(m, x, ...) m(x) BW_EXPAND(BW_FE_35(m, __VA_ARGS__))
#define BW_FE_37(m, x, ...) m(x) BW_EXPAND(BW_FE_36(m, __VA_ARGS__))
#define BW_FE_38(m, x, ...) m(x) BW_EXPAND(BW_FE_37(m, __VA_ARGS__))
#define BW_FE_39(m, x, ...) m(x) BW_EXPAND(BW_FE_38(m, __VA_ARGS__))
#define BW_FE_40(m, x, ...) m(x) BW_EXPAND(BW_FE_39(m, __VA_ARGS__))
#define BW_FE_41(m, x, ...) m(x) BW_EXPAND(BW_FE_40(m, __VA_ARGS__))
#define BW_FE_42(m, x, ...) m(x) BW_EXPAND(BW_FE_41(m, __VA_ARGS__))
#define BW_FE_43(m, x, ...) m(x) BW_EXPAND(BW_FE_42(m, __VA_ARGS__))
#define BW_FE_44(m, x, ...) m(x) BW_EXPAND(BW_FE_43(m, __VA_ARGS__))
#define BW_FE_45(m, x, ...) m(x) BW_EXPAND(BW_FE_44(m, __VA_ARGS__))
#define BW_FE_46(m, x, ...) m(x) BW_EXPAND(BW_FE_45(m, __VA_ARGS__))
#define BW_FE_47(m, x, ...) m(x) BW_EXPAND(BW_FE_46(m, __VA_ARGS__))
#define BW_FE_48(m, x, ...) m(x) BW_EXPAND(BW_FE_47(m, __VA_ARGS__))
#define BW_FE_49(m, x, ...) m(x) BW_EXPAND(BW_FE_48(m, __VA_ARGS__))
#define BW_FE_50(m, x, ...) m(x) BW_EXPAND(BW_FE_49(m, __VA_ARGS__))
#define BW_FE_51(m, x, ...) m(x) BW_EXPAND(BW_FE_50(m, __VA_ARGS__))
#define BW_FE_52(m, x, ...) m(x) BW_EXPAND(BW_FE_51(m, __VA_ARGS__))
#define BW_FE_53(m, x, ...) m(x) BW_EXPAND(BW_FE_52(m, __VA_ARGS__))
#define BW_FE_54(m, x, ...) m(x) BW_EXPAND(BW_FE_53(m, __VA_ARGS__))
#define BW_FE_55(m, x, ...) m(x) BW_EXPAND(BW_FE_54(m, __VA_ARGS__))
#define BW_FE_56(m, x, ...) m(x) BW_EXPAND(BW_FE_55(m, __VA_ARGS__))
#define BW_FE_57(m, x, ...) m(x) BW_EXPAND(BW_FE_56(m, __VA_ARGS__))
#define BW_FE_58(m, x, ...) m(x) BW_EXPAND(BW_FE_57(m, __VA_ARGS__))
#define BW_FE_59(m, x, ...) m(x) BW_EXPAND(BW_FE_58(m, __VA_ARGS__))
#define BW_FE_60(m, x, ...) m(x) BW_EXPAND(BW_FE_59(m, __VA_ARGS__))
#define BW_FE_PICK_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, \
                    _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, _33, _34, _35, _36, _37, _38,   \
                    _39, _40, _41, _42, _43, _44, _45, _46, _47, _48, _49, _50, _51, _52, _53, _54, _55, _56,   \
                    _57, _58, _59, _60, NAME, ...)                                                               \
    NAME
#define BW_FOR_EACH(m, ...)                                                                                      \
    BW_EXPAND(BW_FE_PICK_(__VA_ARGS__, BW_FE_60, BW_FE_59, BW_FE_58, BW_FE_57, BW_FE_56, BW_FE_55, BW_FE_54,     \
                          BW_FE_53, BW_FE_52, BW_FE_51, BW_FE_50, BW_FE_49, BW_FE_48, BW_FE_47, BW_FE_46,        \
                          BW_FE_45, BW_FE_44, BW_FE_43, BW_FE_42, BW_FE_41, BW_FE_40, BW_FE_39, BW_FE_38,        \
                          BW_FE_37, BW_FE_36, BW_FE_35, BW_FE_34, BW_FE_33, BW_FE_32, BW_FE_31, BW_FE_30,        \
                          BW_FE_29, BW_FE_28, BW_FE_27, BW_FE_26, BW_FE_25, BW_FE_24, BW_FE_23, BW_FE_22,        \
                          BW_FE_21, BW_FE_20, BW_FE_19, BW_FE_18, BW_FE_17, BW_FE_16, BW_FE_15, BW_FE_14,        \
                          BW_FE_13, BW_FE_12, BW_FE_11, BW_FE_10, BW_FE_9, BW_FE_8, BW_FE_7, BW_FE_6, BW_FE_5,   \
                          BW_FE_4, BW_FE_3, BW_FE_2, BW_FE_1)(m, __VA_ARGS__))

#define BW_STMT_(x) x
#define BW_FIELD_(f) b.template Field<&Self::f>(#f);
#define BW_OP_(f) b.template Op<&Self::f>(#f);
/// Lists reflected fields (scene data may set them; template copies carry them).
#define Fields(...) BW_FOR_EACH(BW_FIELD_, __VA_ARGS__)
/// Lists operations callable by name (messages, named timers, UI bindings, animation events).
#define Operations(...) BW_FOR_EACH(BW_OP_, __VA_ARGS__)

#define REGISTER_COMPONENT_DERIVED(T, BASE, ...)                                                               \
    static const ::bw::TypeInfo& BW_CAT(bwRegistered_, __LINE__) =                                           \
        ::bw::detail::RegisterComponent<T, BASE>(#T, [](::bw::detail::TypeBuilder<T>& b) {                    \
            using Self [[maybe_unused]] = T;                                                                   \
            (void)b;                                                                                           \
            BW_FOR_EACH(BW_STMT_, __VA_ARGS__)                                                                 \
        })
#define REGISTER_COMPONENT(T, ...) REGISTER_COMPONENT_DERIVED(T, ::bw::Component, __VA_ARGS__)
/// Registers a component under a name other than its C++ name (e.g. a namespaced kit type).
#define REGISTER_COMPONENT_AS(T, NAME, ...)                                                                    \
    static const ::bw::TypeInfo& BW_CAT(bwRegistered_, __LINE__) =                                           \
        ::bw::detail::RegisterComponent<T, ::bw::Component>(NAME, [](::bw::detail::TypeBuilder<T>& b) {       \
            using Self [[maybe_unused]] = T;                                                                   \
            (void)b;                                                                                           \
            BW_FOR_EACH(BW_STMT_, __VA_ARGS__)                                                                 \
        })

/// Inside a plain struct: declares its reflection table. Define it with REGISTER_RECORD.
#define BW_RECORD(T) static const ::bw::RecordInfo& BwRecordInfo();
#define REGISTER_RECORD(T, ...)                                                                                \
    const ::bw::RecordInfo& T::BwRecordInfo() {                                                              \
        static ::bw::RecordInfo info = [] {                                                                   \
            ::bw::RecordInfo r;                                                                                \
            r.name = #T;                                                                                       \
            ::bw::detail::RecordBuilder<T> b{r};                                                              \
            using Self [[maybe_unused]] = T;                                                                   \
            BW_FOR_EACH(BW_STMT_, __VA_ARGS__)                                                                 \
            return r;                                                                                          \
        }();                                                                                                   \
        return info;                                                                                           \
    }
