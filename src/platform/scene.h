#pragma once
// Scene graph: objects, transforms, components, weak handles, the type registry, named
// messages and object templates. This header is the contract; the handle tables, the
// reflection machinery and the registration macros live in scene_detail.h, which this header
// includes at its end and which game code never needs to open.
//
// Ownership. The engine owns every object and component. Game code holds weak handles
// (ObjectRef, Ref<T>): they read as empty once their target has been destroyed, so a
// destroyed target counts as none by construction. Raw pointers returned by look-ups stay
// valid memory until the end of the current frame (freeing is deferred to the frame's end).
//
// Lifecycle (frame order in loop.h): a component is created with its construction defaults,
// its fields are filled from data, then Awake and OnEnable run (when its object is active in
// the hierarchy), Start runs before its first step (fixed or not), then FixedUpdate / Update /
// LateUpdate each step while it is active and enabled; OnDisable when it or its object is
// switched off; OnDestroy when it is destroyed (only if it was awoken).
//
// Destruction. Destroy(x) takes effect for game code at once: from that call on, handles to
// x (and, for an object, to its descendants and all their components) read as empty,
// look-ups and messages skip it, and none of its steps, timers or routines run again. Its
// OnDisable and OnDestroy run and its memory is freed at the end of the frame (at once when
// called outside a frame and outside any engine call). Destroy with a delay changes nothing
// until the delay has passed in scaled time.
//
// Messages. SendMessage and BroadcastMessage follow one rule: a message reaches every
// component that registered the operation, has woken (Awake ran), is not destroyed, and
// sits on an object that is active in the hierarchy. Disabled components do receive
// messages (a disabled component still answers calls; only its steps stop). With
// includeInactive, BroadcastMessage also visits inactive objects, but still calls only
// components that have woken. No receiver is required.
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

/// Weak handle to an object.
class ObjectRef {
public:
    ObjectRef() = default;                          ///< the empty handle
    ObjectRef(std::nullptr_t) {}                    ///< the empty handle
    ObjectRef(const GameObject* object);            ///< a handle to `object` (empty for null)
    ObjectRef(const GameObject& object) : ObjectRef(&object) {}  ///< a handle to `object`
    ObjectRef(const Transform* transform);          ///< a handle to the transform's object
    GameObject* get() const;                        ///< the object, or nullptr once destroyed
    GameObject* operator->() const { return get(); }  ///< the object (must be set)
    GameObject& operator*() const { return *get(); }  ///< the object (must be set)
    explicit operator bool() const { return get() != nullptr; }  ///< whether the object still exists
    /// The target's transform, or nullptr when empty.
    Transform* transform() const;
    Handle handle() const { return handle_; }       ///< the raw id
    static ObjectRef FromHandle(Handle h) { ObjectRef r; r.handle_ = h; return r; }  ///< from a raw id
    /// Equal when both name the same object or both are empty.
    bool operator==(const ObjectRef& o) const { return handle_ == o.handle_ || (!*this && !o); }

private:
    Handle handle_;
};

/// Weak handle to a component of any type.
class ComponentRef {
public:
    ComponentRef() = default;                       ///< the empty handle
    ComponentRef(std::nullptr_t) {}                 ///< the empty handle
    ComponentRef(const Component* c);               ///< a handle to `c` (empty for null)
    Component* get() const;                         ///< the component, or nullptr once destroyed
    Component* operator->() const { return get(); }  ///< the component (must be set)
    explicit operator bool() const { return get() != nullptr; }  ///< whether it still exists
    Handle handle() const { return handle_; }       ///< the raw id
    static ComponentRef FromHandle(Handle h) { ComponentRef r; r.handle_ = h; return r; }  ///< from a raw id
    /// Equal when both name the same component or both are empty.
    bool operator==(const ComponentRef& o) const { return handle_ == o.handle_ || (!*this && !o); }

protected:
    Handle handle_;
};

/// Weak handle to a component of type T (T may also be an interface a component implements).
template <class T>
class Ref : public ComponentRef {
public:
    Ref() = default;                                ///< the empty handle
    Ref(std::nullptr_t) {}                          ///< the empty handle
    Ref(const T* c);                                ///< a handle to `c` (empty for null)
    T* get() const;                                 ///< the component, or nullptr once destroyed
    T* operator->() const { return get(); }         ///< the component (must be set)
    T& operator*() const { return *get(); }         ///< the component (must be set)
    explicit operator bool() const { return get() != nullptr; }  ///< whether it still exists
};

// ---------------------------------------------------------------------------------------
// Message arguments
// ---------------------------------------------------------------------------------------

/// The one optional argument of a named message, timer call or UI binding.
using MessageArg = std::variant<std::monostate, int, float, bool, std::string, Vector3, ObjectRef, ComponentRef>;

/// Interned message name: compare ids instead of strings on hot paths.
using MessageId = uint32_t;
/// The id of a message name (the same name always gives the same id).
MessageId InternMessage(std::string_view name);
/// The name an id was interned from ("?" for an unknown id).
const std::string& MessageName(MessageId id);

/// The frame a direction or rotation is given in.
enum class Space { World, Self };

// ---------------------------------------------------------------------------------------
// Transform: position, rotation and scale, local and world, and the hierarchy.
// ---------------------------------------------------------------------------------------

class Transform {
public:
    GameObject& gameObject() const { return *owner_; }  ///< the object this transform belongs to

    Vector3 position() const;                       ///< world position
    void SetPosition(const Vector3& p);             ///< sets the world position
    Quaternion rotation() const;                    ///< world rotation
    /// World position and rotation, as position() and rotation() give them, without building
    /// this transform's world matrix.
    void GetPositionAndRotation(Vector3& p, Quaternion& q) const;
    void SetRotation(const Quaternion& q);          ///< sets the world rotation
    void SetPositionAndRotation(const Vector3& p, const Quaternion& q);  ///< sets both, world
    Vector3 eulerAngles() const { return rotation().eulerAngles(); }  ///< world rotation, degrees in [0, 360)
    void SetEulerAngles(const Vector3& e) { SetRotation(Quaternion::Euler(e)); }  ///< world rotation from degrees
    Vector3 lossyScale() const;                     ///< world scale (exact without skew)

    const Vector3& localPosition() const { return localPosition_; }  ///< position in the parent's frame
    void SetLocalPosition(const Vector3& p);        ///< sets the position in the parent's frame
    const Quaternion& localRotation() const { return localRotation_; }  ///< rotation in the parent's frame
    void SetLocalRotation(const Quaternion& q);     ///< sets the rotation in the parent's frame
    /// Sets both in the parent's frame: one write, as SetLocalPosition then SetLocalRotation leave it.
    void SetLocalPositionAndRotation(const Vector3& p, const Quaternion& q);
    Vector3 localEulerAngles() const { return localRotation_.eulerAngles(); }  ///< local rotation, degrees
    void SetLocalEulerAngles(const Vector3& e) { SetLocalRotation(Quaternion::Euler(e)); }  ///< local rotation from degrees
    const Vector3& localScale() const { return localScale_; }  ///< scale in the parent's frame
    void SetLocalScale(const Vector3& s);           ///< sets the scale in the parent's frame

    Vector3 forward() const { return rotation() * Vector3::forward(); }  ///< world +Z of this transform
    Vector3 right() const { return rotation() * Vector3::right(); }      ///< world +X of this transform
    Vector3 up() const { return rotation() * Vector3::up(); }            ///< world +Y of this transform
    void SetForward(const Vector3& f) { SetRotation(Quaternion::LookRotation(f)); }  ///< turns +Z to `f`

    const Matrix4x4& localToWorldMatrix() const;    ///< cached; rebuilt when this or a parent moved
    Matrix4x4 worldToLocalMatrix() const { return localToWorldMatrix().Inverse(); }  ///< the inverse
    Vector3 TransformPoint(const Vector3& p) const;           ///< local point to world
    Vector3 InverseTransformPoint(const Vector3& p) const;    ///< world point to local
    Vector3 TransformDirection(const Vector3& d) const { return rotation() * d; }  ///< rotation only
    Vector3 InverseTransformDirection(const Vector3& d) const { return Quaternion::Inverse(rotation()) * d; }  ///< rotation only
    Vector3 TransformVector(const Vector3& v) const;          ///< rotation and scale
    Vector3 InverseTransformVector(const Vector3& v) const;   ///< rotation and scale, inverted

    void Translate(const Vector3& t, Space space = Space::Self);  ///< moves by `t` in `space`
    void Rotate(const Vector3& euler, Space space = Space::Self);  ///< turns by Euler degrees in `space`
    void Rotate(const Vector3& axis, float angle, Space space = Space::Self);  ///< turns `angle` degrees about `axis`
    void RotateAround(const Vector3& point, const Vector3& axis, float angle);  ///< orbits a world point
    void LookAt(const Vector3& target, const Vector3& up = Vector3::up());  ///< turns +Z toward a world point
    void LookAt(const Transform& target, const Vector3& up = Vector3::up()) { LookAt(target.position(), up); }  ///< toward a transform

    Transform* parent() const { return parent_; }   ///< the parent, nullptr for a root
    /// Re-parents; keeps the world pose when `worldPositionStays`, else keeps the local pose.
    void SetParent(Transform* parent, bool worldPositionStays = true);
    Transform* root();                              ///< the topmost ancestor (itself for a root)
    int childCount() const { return int(children_.size()); }  ///< number of direct children
    Transform* GetChild(int index) const;           ///< the direct child at `index`, nullptr outside
    const std::vector<Transform*>& children() const { return children_; }  ///< direct children in order
    /// Finds a descendant by child path "A/B/C" (names of direct children per segment).
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;                    ///< index among the parent's children
    void SetSiblingIndex(int index);                ///< moves among the parent's children
    void SetAsFirstSibling() { SetSiblingIndex(0); }  ///< moves to the first place
    void SetAsLastSibling();                        ///< moves to the last place
    bool IsChildOf(const Transform& ancestor) const;  ///< true for itself too
    void DetachChildren();                          ///< makes every child a root

    /// Set whenever this transform or an ancestor changes; cleared by whoever consumes it.
    bool hasChanged = true;
    /// Clears hasChanged so that a later move of this transform or of any ancestor sets it again.
    void ClearChanged();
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
/// Names a started routine so that it can be stopped; empty when none started.
struct RoutineHandle {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }  ///< whether a routine was started
};

class Component {
public:
    Component() = default;
    Component(const Component&) = delete;
    Component& operator=(const Component&) = delete;
    virtual ~Component();

    GameObject& gameObject() const { return *object_; }  ///< the object it is attached to
    Transform& transform() const;                   ///< its object's transform
    const TypeInfo& type() const { return *type_; }  ///< its registered type
    Handle handle() const { return handle_; }       ///< its raw id

    bool enabled() const { return enabled_; }       ///< its own switch (the object may still be off)
    /// Switches the component on or off (OnEnable / OnDisable when its object is active).
    void SetEnabled(bool on);
    bool isActiveAndEnabled() const;                ///< enabled, object active, not destroyed
    /// True once Destroy was called on it or its object (handles to it then read empty).
    bool isDestroying() const { return destroying_; }

    template <class T> T* GetComponent() const;     ///< the first T on its object, or nullptr
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;  ///< on its object or below
    template <class T> T* GetComponentInParent(bool includeInactive = false) const;    ///< on its object or above
    template <class T> std::vector<T*> GetComponents() const;  ///< every T on its object
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;  ///< every T at or below
    template <class T> std::vector<T*> GetComponentsInParent(bool includeInactive = false) const;    ///< every T at or above

    // Named timers: call an operation of this component (registered by name) after a delay
    // in scaled seconds. They keep running while the component is disabled and end with it.
    void Invoke(std::string_view operation, float delay);  ///< calls `operation` once after `delay`
    void InvokeRepeating(std::string_view operation, float delay, float rate);  ///< after `delay`, then every `rate`
    void CancelInvoke();                            ///< cancels every pending timer of this component
    void CancelInvoke(std::string_view operation);  ///< cancels the timers of one operation
    bool IsInvoking() const;                        ///< whether any timer is pending
    bool IsInvoking(std::string_view operation) const;  ///< whether a timer of `operation` is pending

    // Routines (loop.h): stopped when the object is deactivated or this component destroyed.
    RoutineHandle StartCoroutine(Routine routine);  ///< runs `routine` to its first wait at once
    void StopCoroutine(RoutineHandle handle);       ///< stops one routine of this component
    void StopAllCoroutines();                       ///< stops every routine of this component

    /// Sends a message to its object (rule at the top of this header).
    void SendMessage(std::string_view name, const MessageArg& arg = {}) const;
    /// Broadcasts a message to its object and all descendants (rule at the top).
    void BroadcastMessage(std::string_view name, const MessageArg& arg = {}, bool includeInactive = false) const;

    // Lifecycle and event calls, made by the engine.
    virtual void Awake() {}                         ///< once, when first active
    virtual void OnEnable() {}                      ///< each time it becomes active and enabled
    virtual void Start() {}                         ///< once, before its first step
    virtual void Update() {}                        ///< each frame
    virtual void FixedUpdate() {}                   ///< each fixed step, before the physics step
    virtual void LateUpdate() {}                    ///< each frame, after animation
    virtual void OnDisable() {}                     ///< each time it stops being active and enabled
    virtual void OnDestroy() {}                     ///< once, when freed (if it had woken)
    virtual void OnCollisionEnter(const Collision&) {}  ///< a body contact began
    virtual void OnCollisionStay(const Collision&) {}   ///< a body contact lasts (each fixed step)
    virtual void OnCollisionExit(const Collision&) {}   ///< a body contact ended
    virtual void OnTriggerEnter(Collider&) {}       ///< a collider entered a trigger
    virtual void OnTriggerStay(Collider&) {}        ///< a collider stays in a trigger
    virtual void OnTriggerExit(Collider&) {}        ///< a collider left a trigger
    virtual void OnBecameVisible() {}               ///< a renderer became visible to a camera
    virtual void OnBecameInvisible() {}             ///< a renderer left every camera
    virtual void OnJointBreak(float /*breakForce*/) {}  ///< a joint on its object broke
    virtual void OnApplicationPause(bool /*paused*/) {}  ///< the application lost or got focus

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

    const std::string& name() const { return name_; }  ///< its name
    void SetName(std::string name) { name_ = std::move(name); }  ///< renames it
    const std::string& tag() const { return tag_; }  ///< its tag ("Untagged" by default)
    void SetTag(std::string tag) { tag_ = std::move(tag); }  ///< sets its tag
    bool CompareTag(std::string_view tag) const { return tag_ == tag; }  ///< whether its tag is `tag`
    int layer() const { return layer_; }            ///< its physics and render layer, 0..31
    void SetLayer(int layer);                       ///< sets the layer (a value outside 0..31 is logged and ignored)
    bool activeSelf() const { return activeSelf_; }  ///< its own active flag
    bool activeInHierarchy() const { return activeInHierarchy_; }  ///< active itself and every ancestor
    void SetActive(bool active);                    ///< switches it on or off (OnEnable / OnDisable below)
    Transform& transform() { return transform_; }   ///< its transform
    const Transform& transform() const { return transform_; }  ///< its transform
    Handle handle() const { return handle_; }       ///< its raw id
    /// Scene the object belongs to (-1: kept across scene loads).
    int sceneId() const { return sceneId_; }
    bool isDestroying() const { return destroying_; }  ///< true once Destroy was called on it or an ancestor

    /// Adds a component by type; Awake and OnEnable run at once when the object is active.
    template <class T> T* AddComponent();
    /// Adds a component by registered type (nullptr for an abstract type or when it removed itself).
    Component* AddComponent(const TypeInfo& type);

    const std::vector<Component*>& components() const { return components_; }  ///< in order of adding
    template <class T> T* GetComponent() const;     ///< the first T, or nullptr
    template <class T> std::vector<T*> GetComponents() const;  ///< every T
    template <class T> T* GetComponentInChildren(bool includeInactive = false) const;  ///< first T here or below, depth first
    template <class T> T* GetComponentInParent(bool includeInactive = false) const;    ///< first T here or above
    template <class T> std::vector<T*> GetComponentsInChildren(bool includeInactive = false) const;  ///< every T here or below
    template <class T> std::vector<T*> GetComponentsInParent(bool includeInactive = false) const;    ///< every T here or above
    Component* GetComponent(const TypeInfo& type) const;  ///< the first component of `type` or a type derived from it

    /// Calls `name` on this object's components (rule at the top of this header).
    void SendMessage(std::string_view name, const MessageArg& arg = {}) const;
    /// SendMessage by interned id.
    void SendMessage(MessageId id, const MessageArg& arg = {}) const;
    /// Calls `name` on this object and all its descendants, depth first, in child order.
    /// Inactive objects are skipped unless `includeInactive`.
    void BroadcastMessage(std::string_view name, const MessageArg& arg = {}, bool includeInactive = false) const;
    /// BroadcastMessage by interned id.
    void BroadcastMessage(MessageId id, const MessageArg& arg = {}, bool includeInactive = false) const;

    /// Finds an active object by name, or by path "A/B" from a root object.
    static GameObject* Find(std::string_view nameOrPath);
    /// The first active object with `tag`, or nullptr.
    static GameObject* FindWithTag(std::string_view tag);
    /// Every active object with `tag`, in tree order.
    static std::vector<GameObject*> FindGameObjectsWithTag(std::string_view tag);
    /// Every object of every loaded scene whose component `T` exists (active only unless asked).
    template <class T> static std::vector<T*> FindObjectsOfType(bool includeInactive = false);
    /// The first such component, or nullptr.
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

// Inline: every per-frame pass asks it of each component it visits.
inline bool Component::isActiveAndEnabled() const { return enabled_ && object_->activeInHierarchy() && !destroying_; }

// ---------------------------------------------------------------------------------------
// Destruction, copies, persistence
// ---------------------------------------------------------------------------------------

/// Destroys an object (with its children) now for game code and frees it at the end of the
/// frame, or after `delay` scaled seconds (rule at the top of this header).
void Destroy(GameObject* object, float delay = 0);
/// Destroys the object a handle names (nothing when it is empty).
void Destroy(const ObjectRef& object, float delay = 0);
/// Destroys one component (same rule as for objects).
void Destroy(Component* component, float delay = 0);
/// Destroys at once (tests and tools only).
void DestroyImmediate(GameObject* object);
/// Keeps a root object (and its tree) alive across scene loads.
void DontDestroyOnLoad(GameObject* object);

/// Builds a copy of a live object with every reference inside its tree remapped to the copy.
/// The copy's root is named "<name>(Clone)".
GameObject* Instantiate(const GameObject& original, Transform* parent = nullptr);
/// The same, placed at a world pose.
GameObject* Instantiate(const GameObject& original, const Vector3& position, const Quaternion& rotation,
                        Transform* parent = nullptr);

// ---------------------------------------------------------------------------------------
// Templates (object trees kept as data)
// ---------------------------------------------------------------------------------------

/// A handle to a loaded object template ("prefab"). Empty when the field is unset.
class TemplateRef {
public:
    TemplateRef() = default;                        ///< the empty template
    explicit TemplateRef(std::shared_ptr<const Template> t) : t_(std::move(t)) {}  ///< wraps a loaded template
    explicit operator bool() const { return t_ != nullptr; }  ///< whether a template is set
    const Template* get() const { return t_.get(); }  ///< the template data (engine use)
    /// Name of the template (its root object's name).
    const std::string& name() const;
    /// Tag of the template's root object (copies carry it).
    const std::string& tag() const;
    /// Builds a copy; the root is named "<template name>(Clone)".
    GameObject* Instantiate(Transform* parent = nullptr) const;
    /// Builds a copy placed at a world pose.
    GameObject* Instantiate(const Vector3& position, const Quaternion& rotation, Transform* parent = nullptr) const;
    /// Loads (and caches) a template file by its path under data/, e.g. "templates/soldier.json".
    static TemplateRef Load(std::string_view path, std::string* error = nullptr);
    bool operator==(const TemplateRef& o) const { return t_ == o.t_; }  ///< same loaded template

private:
    std::shared_ptr<const Template> t_;
};

// ---------------------------------------------------------------------------------------
// Type registry and reflection
//
// Every component type registers once, beside its class, with its reflected fields (scene
// data may set them; copies carry them) and its operations callable by name (messages, named
// timers, UI bindings, animation events):
//
//   REGISTER_COMPONENT(TextSetActive, Operations(DisableObject));
//   REGISTER_COMPONENT(GunAutoRotate, Fields(speed));
//   REGISTER_COMPONENT_DERIVED(MainCanvasScript, UIBase, Fields(m_textCoin), Operations(...));
//   REGISTER_COMPONENT_AS(ui::Meter, "Meter", Fields(fill));   // under a name other than its C++ name
//   REGISTER_RECORD(TankProp, Fields(Name, Tank_ID));   // inside the struct: BW_RECORD(TankProp)
//
// TypeInfo (the type entry: name, factory, fields, operations) is defined in scene_detail.h.
// ---------------------------------------------------------------------------------------

namespace TypeRegistry {
/// The type registered under `name`, or nullptr.
const TypeInfo* Find(std::string_view name);
/// Every registered type, in order of registration.
const std::vector<const TypeInfo*>& All();
/// The registered type of T; asking for a type that never registered is a programming error.
template <class T> const TypeInfo& Of();
}  // namespace TypeRegistry

/// Writes a reflected field by name (bool, int, float, text, vector, object or component
/// fields). False, changing nothing, when the type has no such field or the value does not fit.
bool SetField(Component& target, std::string_view field, const MessageArg& value);
/// Reads a reflected field by name into `out` (same kinds as SetField).
bool GetField(const Component& target, std::string_view field, MessageArg& out);

/// Calls `name` on one component if its type registered it. Returns whether it was called.
bool CallOperation(Component& target, std::string_view name, const MessageArg& arg = {});
/// CallOperation by interned id.
bool CallOperation(Component& target, MessageId id, const MessageArg& arg = {});

}  // namespace bw

#include "platform/scene_detail.h"
