/*
 * Gives weak handles, component look-ups and name-based field access their working parts. A handle
 * resolves through a slot table by index and generation, so a stale one reads null instead of
 * reaching a reused slot. Registration macros run during static initialisation: they fill a
 * TypeInfo through a builder, hand it to RegisterType and publish the result in TypeSlot, which
 * TypeRegistry::Of reads later. Field addresses and operation calls are stored as plain function
 * pointers on untyped pointers, so code without the C++ type can use them. GameObject's typed
 * look-ups pass Accepts as the filter and cast the matches with CastKnown.
 */
#pragma once
// The machinery behind scene.h: the handle slot tables, the reflection tables of component
// types and records, the templates that build them, and the registration macros. scene.h
// includes this file at its end; game code needs nothing from here by name.
#include "platform/scene.h"

#include <typeinfo>

namespace bw {

// ---------------------------------------------------------------------------------------
// Handle slot tables
// ---------------------------------------------------------------------------------------

namespace detail {
// One entry of a SlotTable. A handle names it by index and carries the generation it expects, so
// the entry can serve another target later without old handles matching it.
struct Slot {
    void* ptr = nullptr;   // what handles read: null once the target is destroyed
    void* held = nullptr;  // a destroyed target until it is freed (engine use)
    // Starts at 1, so a handle carrying generation 0 does not match a fresh slot.
    uint32_t generation = 1;
    uint32_t nextFree = 0;
};
/// Slot table shared by all handles of one kind (objects or components).
struct SlotTable {
    // Handles store an index into this vector, not an address, so the storage may move when it
    // grows without disturbing them.
    std::vector<Slot> slots;
    // Counting from 1 lets zero-initialised memory mean an empty list: slot 0 would be recorded
    // here as 1, slot 4 as 5.
    uint32_t freeHead = 0;  // 1-based index of first free slot; 0 = none
    Handle Add(void* ptr);
    /// Handles read empty from now on; the engine still finds the target until Remove.
    void Retire(Handle h);
    void Remove(Handle h);
    // Returns null in three cases: the index is out of range, the generation differs, or the slot
    // matches but its target has been retired. The bounds test must come first, since it guards
    // the indexing after it.
    void* Lookup(Handle h) const {
        if (h.index < slots.size() && slots[h.index].generation == h.generation) return slots[h.index].ptr;
        return nullptr;
    }
    /// The target whether destroyed or not, until it is freed (engine use).
    void* LookupHeld(Handle h) const {
        if (h.index >= slots.size() || slots[h.index].generation != h.generation) return nullptr;
        // Prefers the live pointer and falls back to the held one, so a matching handle gives null
        // here only when both are empty.
        return slots[h.index].ptr ? slots[h.index].ptr : slots[h.index].held;
    }
};
// The two tables are constant-initialised globals (ready before any other start-up code runs,
// gone after it): every handle read goes through them, so they are reached without a call.
inline constinit SlotTable objectSlots;
inline constinit SlotTable componentSlots;
// The tables are also offered through functions; both return the same global object, so using the
// variable or the function makes no difference.
inline SlotTable& ObjectSlots() { return objectSlots; }
inline SlotTable& ComponentSlots() { return componentSlots; }
}  // namespace detail

// The slot holds a void pointer, and the cast back does no address adjustment, so what was stored
// must have been a GameObject pointer.
inline GameObject* ObjectRef::get() const { return static_cast<GameObject*>(detail::ObjectSlots().Lookup(handle_)); }
// The component table must be filled with Component pointers, not pointers to a derived class.
// With multiple inheritance the two can differ in address, and this cast from void could not
// correct it.
inline Component* ComponentRef::get() const { return static_cast<Component*>(detail::ComponentSlots().Lookup(handle_)); }

// ---------------------------------------------------------------------------------------
// Reflection tables
// ---------------------------------------------------------------------------------------

/// How a reflected field is stored.
enum class FieldKind {
    Bool, Int, Float, Double, String, Vector2, Vector3, Vector4, Quaternion, Color,
    Object, Component, Template, Record, List, Uint8
};

/// How a reflected field's value is stored; built once per C++ type.
struct FieldType {
    // Decides which of the optional members below are set: record for Record, element and the list
    // functions for List, accepts and targetName for Component. For other kinds they keep their
    // null or empty defaults.
    FieldKind kind;
    const RecordInfo* record = nullptr;     // Record
    // Describes one element and may itself be a List, so a vector of vectors of float is a chain
    // of three FieldTypes.
    const FieldType* element = nullptr;     // List
    size_t (*listSize)(const void* list) = nullptr;
    void (*listResize)(void* list, size_t n) = nullptr;
    // Gives the address of element i without a range check; check against listSize first. The
    // address stops being valid when listResize reallocates the vector.
    void* (*listAt)(void* list, size_t i) = nullptr;
    /// Component: does the target field accept this component (type check through dynamic_cast).
    bool (*accepts)(const bw::Component* c) = nullptr;
    const char* targetName = "";
};

// Ties a field's name to its type and to a function that finds it inside an owner. The name is not
// copied, so it must outlive the table; the macros pass string literals, which do.
struct FieldInfo {
    const char* name;
    const FieldType* type;
    // For a component, pass the pointer as a Component pointer converted to void, not a derived
    // pointer: MakeField's function casts back through Component to reach the owner.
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
    // Interned from the name in MakeOperation, so a caller that holds the id can find the
    // operation without comparing strings.
    MessageId id;
    std::string name;
    bool takesArgument;
    /// Calls the operation; returns false (and calls nothing) when the argument cannot be converted.
    bool (*call)(bw::Component& target, const MessageArg& arg);
};

// What the engine knows about a component type at run time. Fields and operations here are the
// ones listed in the type's own registration; those of a registered base stay in the base's
// TypeInfo and are reached through base().
struct TypeInfo {
    std::string name;
    // Null for an abstract type, so test it before calling.
    bw::Component* (*create)() = nullptr;
    /// The registered base component type (fields and operations are inherited), or null.
    /// Read through a slot so that a base registered later during start-up is still found.
    const TypeInfo* base() const { return baseSlot ? *baseSlot : nullptr; }
    // Address of the base's TypeSlot, not of its TypeInfo. Null when the type was registered
    // directly on Component.
    const TypeInfo* const* baseSlot = nullptr;
    std::vector<FieldInfo> fields;
    std::vector<Operation> operations;   // sorted by id
    // These flags come from comparing member pointer types in RegisterComponent and also cover
    // overrides inherited from an intermediate class.
    bool hasUpdate = false, hasFixedUpdate = false, hasLateUpdate = false;
    bool hasVisibilityCallbacks = false;  ///< overrides OnBecameVisible or OnBecameInvisible
    bool hasContactCallbacks = false;     ///< overrides an OnCollision or OnTrigger call
    // A negative id means no table index: Accepts then casts each time instead of caching the
    // answer.
    int id = -1;

    const FieldInfo* FindField(std::string_view name) const;    ///< searches base types too
    const Operation* FindOperation(MessageId id) const;          ///< searches base types too
    const Operation* FindOperation(std::string_view name) const;
    /// A default-constructed instance kept for type checks (never attached to an object).
    const bw::Component& prototype() const;
    // Visits the fields of the most basic registered type first, then works down to this type's
    // own, each in registration order. With C derived from B derived from A, f sees A's fields,
    // then B's, then C's.
    template <class F> void ForEachField(F&& f) const {
        if (const TypeInfo* b = base()) b->ForEachField(f);
        for (const auto& fi : fields) f(fi);
    }
};

// ---------------------------------------------------------------------------------------
// Templates behind the registry, the look-ups and the weak handles
// ---------------------------------------------------------------------------------------

namespace detail {
// One pointer per C++ type, shared by all translation units because it is an inline static. It is
// null until RegisterComponent sets it, and constant-initialised, so reading it during start-up is
// well defined.
template <class T> struct TypeSlot { static inline const TypeInfo* info = nullptr; };
const TypeInfo& RegisterType(TypeInfo info);
void RegisterRecord(RecordInfo* info);
// The type test arrives as a function pointer, so the search itself need not be a template; the
// typed wrappers below pass Accepts for their T and cast what lands in out.
bool FindComponents(const GameObject& root, bool (*accept)(const Component*), bool children, bool parents,
                    bool includeInactive, bool firstOnly, std::vector<Component*>& out);
void FindAllComponents(bool (*accept)(const Component*), bool includeInactive, bool firstOnly,
                       std::vector<Component*>& out);
Component* AttachComponent(GameObject& object, Component* created, const TypeInfo& type);
/// Counts the components attached so far whose type answers OnBecameVisible or
/// OnBecameInvisible (the visibility pass looks for new listeners when it changes).
uint32_t VisibilityListenersAttached();

/// Whether a component is a T. The answer depends only on the component's registered type,
/// so it is worked out once per type (by dynamic_cast) and then read from a table.
template <class T> bool Accepts(const Component* c) {
    // Each T has its own table, kept for the whole run and grown as higher type ids turn up.
    static std::vector<int8_t> known;  // by TypeInfo id: -1 not asked yet, 0 no, 1 yes
    // Reads through c, so callers must pass a non-null component.
    const int id = TypeIdOf(*c);
    if (id < 0) return dynamic_cast<const T*>(c) != nullptr;
    // Grows just far enough and marks the new entries as not asked: with id 5 and an empty table
    // the size becomes 6, all -1. This must precede taking the reference below, which a later
    // resize could leave dangling.
    if (size_t(id) >= known.size()) known.resize(size_t(id) + 1, -1);
    int8_t& answer = known[size_t(id)];
    // The cast runs only on the first question for this type; a 0 or 1 already stored is returned
    // as it stands.
    if (answer < 0) answer = dynamic_cast<const T*>(c) != nullptr ? 1 : 0;
    return answer == 1;
}
/// Casts a component known to be a T.
template <class T> T* CastKnown(Component* c) {
    // When T derives from Component a static cast is enough, because the caller has already
    // checked the type. When T is an interface outside that hierarchy, the compiler knows no
    // static path to it and a dynamic cast must cross over at run time.
    if constexpr (std::is_base_of_v<Component, T>) return static_cast<T*>(c);
    else return dynamic_cast<T*>(c);
}

// Detects records by whether T::BwRecordInfo() can be called, which is what BW_RECORD declares.
// The declaration must be accessible from here: in a private section this yields false, and the
// field is then rejected at compile time.
template <class T, class = void> struct HasRecord : std::false_type {};
template <class T> struct HasRecord<T, std::void_t<decltype(T::BwRecordInfo())>> : std::true_type {};

// Recognises std::vector and exposes its element type, so that MakeFieldType can describe the
// elements in turn.
template <class T> struct IsVector : std::false_type {};
template <class T, class A> struct IsVector<std::vector<T, A>> : std::true_type { using element = T; };
// Matches Ref<T> exactly. A plain ComponentRef does not match, so MakeFieldType handles it in a
// branch of its own.
template <class T> struct IsRef : std::false_type {};
template <class T> struct IsRef<Ref<T>> : std::true_type { using target = T; };

// Declared ahead of MakeFieldType because the two call each other for vector elements.
template <class T> const FieldType* FieldTypeOf();

// Picks the description for T at compile time and builds it once, on first use. The result is a
// function-local static, so its address stays valid and can be stored in FieldInfo and in a list's
// element pointer. Enums are stored as Int and must have the size of int, since code handling that
// kind sees only an untyped address.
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
            // A ComponentRef field takes components of all types, so no cast is needed.
            f.accepts = [](const Component*) { return true; };
            f.targetName = "Component";
        } else if constexpr (IsRef<T>::value) {
            f.kind = FieldKind::Component;
            // The cached type test for the target type of the Ref. It reads through its argument,
            // so do not ask it about a null component.
            f.accepts = &Accepts<typename IsRef<T>::target>;
            f.targetName = "component";
        } else if constexpr (IsVector<T>::value) {
            using E = typename IsVector<T>::element;
            f.kind = FieldKind::List;
            // Recurses into the element type, so an element that cannot be reflected fails to
            // compile here too.
            f.element = FieldTypeOf<E>();
            f.listSize = [](const void* l) { return static_cast<const T*>(l)->size(); };
            f.listResize = [](void* l, size_t n) { static_cast<T*>(l)->resize(n); };
            // Needs elements with addresses of their own, which std::vector<bool> does not have.
            f.listAt = [](void* l, size_t i) -> void* { return &(*static_cast<T*>(l))[i]; };
        } else if constexpr (HasRecord<T>::value) {
            f.kind = FieldKind::Record;
            // Calling this builds the record's own table, including the types of its fields. A
            // record must therefore not contain itself, not even through a vector: the static
            // being initialised would be entered again, which the language leaves undefined.
            f.record = &T::BwRecordInfo();
        } else {
            // The condition depends on T, so it fails only when this branch is chosen for a real
            // type, not when the template is parsed.
            static_assert(sizeof(T) == 0, "field type cannot be reflected");
        }
        return f;
    }();
    return &ft;
}
template <class T> const FieldType* FieldTypeOf() { return MakeFieldType<T>(); }

// Extracts the field type from a member pointer. The class it yields is the one that declares the
// member, which may be a base of the owner being registered.
template <class T> struct MemberOf;
template <class C, class M> struct MemberOf<M C::*> { using Class = C; using Type = M; };

// Builds the entry for one member. MP is a template argument, so the address lambdas capture
// nothing and convert to plain function pointers. Owner is passed separately because an inherited
// member's pointer names the base class, not the type being registered.
template <auto MP, class Owner> FieldInfo MakeField(const char* name) {
    using M = typename MemberOf<decltype(MP)>::Type;
    FieldInfo fi{name, FieldTypeOf<M>(), nullptr};
    // A component arrives as a Component pointer, so the cast goes back to exactly that type and
    // only then down to Owner, where the address may shift. A record arrives as its own address
    // and is cast directly.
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
// GameObject and Transform pointers have their own overloads; the template below excludes both
// types in its requires clause.
bool ArgTo(const MessageArg& a, GameObject*& out);
bool ArgTo(const MessageArg& a, Transform*& out);
// Converts to a component pointer of type T. An empty reference succeeds and gives null, while a
// live component of another type fails, so an operation can tell that no target was sent but is
// not called with a wrong one.
template <class T> bool ArgTo(const MessageArg& a, T*& out) requires(!std::is_same_v<T, GameObject> && !std::is_same_v<T, Transform>) {
    ComponentRef c;
    if (!ArgTo(a, c)) return false;
    out = c ? dynamic_cast<T*>(c.get()) : nullptr;
    return !c || out != nullptr;
}
// Goes through the pointer overload for T and assigns out only on success, so a failed conversion
// leaves the caller's Ref as it was.
template <class T> bool ArgTo(const MessageArg& a, Ref<T>& out) {
    T* p = nullptr;
    if (!ArgTo(a, p)) return false;
    out = p;
    return true;
}

// The primary template has no definition, so only non-const void methods with no parameter or one
// parameter can be operations; other signatures fail to compile.
template <class F> struct OpTraits;
template <class C> struct OpTraits<void (C::*)()> { using Class = C; static constexpr bool takesArg = false; using Arg = void; };
// Decay turns a parameter such as const std::string& into std::string, giving MakeOperation a type
// it can create as a local variable and convert into.
template <class C, class A> struct OpTraits<void (C::*)(A)> { using Class = C; static constexpr bool takesArg = true; using Arg = std::decay_t<A>; };

// Wraps a method in a uniform call that takes a Component and a MessageArg. FN is a template
// argument, so the lambda has no captures and fits the function pointer in Operation.
template <auto FN, class Owner> Operation MakeOperation(const char* name) {
    using Tr = OpTraits<decltype(FN)>;
    Operation op{InternMessage(name), name, Tr::takesArg, nullptr};
    op.call = [](Component& c, const MessageArg& a) -> bool {
        // The cast is unchecked: the caller must pass a component whose type is Owner or derives
        // from it, as when the operation was found through that component's own TypeInfo.
        auto& self = static_cast<Owner&>(c);
        if constexpr (!Tr::takesArg) {
            (self.*FN)();
            return true;
        } else {
            // Value-initialised, so a float operation called without an argument receives 0 and
            // one taking a pointer receives null. An argument that is present but cannot be
            // converted returns false before the method runs.
            typename Tr::Arg v{};
            // A message sent without an argument calls the operation with a default value.
            if (!std::holds_alternative<std::monostate>(a) && !ArgTo(a, v)) return false;
            (self.*FN)(v);
            return true;
        }
    };
    return op;
}

// Passed to the registration lambda, which adds entries to the TypeInfo it refers to. It does not
// own that TypeInfo, so it must not be used after the info has been moved away.
template <class T> struct TypeBuilder {
    TypeInfo& info;
    template <auto MP> TypeBuilder& Field(const char* name) { info.fields.push_back(MakeField<MP, T>(name)); return *this; }
    template <auto FN> TypeBuilder& Op(const char* name) { info.operations.push_back(MakeOperation<FN, T>(name)); return *this; }
};
template <class T> struct RecordBuilder {
    RecordInfo& info;
    template <auto MP> RecordBuilder& Field(const char* name) { info.fields.push_back(MakeField<MP, T>(name)); return *this; }
    // Accepts and ignores operations, so an Operations list in a record registration compiles but
    // adds nothing; RecordInfo has no place for them.
    template <auto FN> RecordBuilder& Op(const char*) { return *this; }
};

// Builds the TypeInfo for T, lets fill add the listed fields and operations, then registers it and
// publishes the result. Base should be the nearest registered base type, since fields and
// operations are inherited along that link.
template <class T, class Base> const TypeInfo& RegisterComponent(const char* name, void (*fill)(TypeBuilder<T>&)) {
    TypeInfo info;
    info.name = name;
    // An abstract type cannot be instantiated, so it gets no create function, yet it can still be
    // registered and serve as a base.
    if constexpr (std::is_abstract_v<T>) info.create = nullptr;
    else info.create = []() -> Component* { return new T(); };
    // Stores where the base's info will be, not what is there now: across source files the base
    // may register after T, and its slot may still be null at this moment.
    if constexpr (!std::is_same_v<Base, Component>) info.baseSlot = &TypeSlot<Base>::info;
    // A member pointer's type names the class that declares the method. If T only inherits
    // Component's Update, the types match and the flag stays false; if T or a class between them
    // declares one, as when Enemy inherits Update from Mob, the type is void (Mob::*)() and the
    // flag is set. The flags below work the same way.
    info.hasUpdate = !std::is_same_v<decltype(&T::Update), void (Component::*)()>;
    info.hasFixedUpdate = !std::is_same_v<decltype(&T::FixedUpdate), void (Component::*)()>;
    info.hasLateUpdate = !std::is_same_v<decltype(&T::LateUpdate), void (Component::*)()>;
    info.hasVisibilityCallbacks = !std::is_same_v<decltype(&T::OnBecameVisible), void (Component::*)()> ||
                                  !std::is_same_v<decltype(&T::OnBecameInvisible), void (Component::*)()>;
    // One override among the six is enough. The signatures differ between collision and trigger
    // calls, so each is compared with its own type.
    info.hasContactCallbacks =
        !std::is_same_v<decltype(&T::OnCollisionEnter), void (Component::*)(const Collision&)> ||
        !std::is_same_v<decltype(&T::OnCollisionStay), void (Component::*)(const Collision&)> ||
        !std::is_same_v<decltype(&T::OnCollisionExit), void (Component::*)(const Collision&)> ||
        !std::is_same_v<decltype(&T::OnTriggerEnter), void (Component::*)(Collider&)> ||
        !std::is_same_v<decltype(&T::OnTriggerStay), void (Component::*)(Collider&)> ||
        !std::is_same_v<decltype(&T::OnTriggerExit), void (Component::*)(Collider&)>;
    TypeBuilder<T> b{info};
    fill(b);
    // Moves info away, so all filling must be finished by this point; neither info nor the builder
    // referring to it may be used afterwards.
    const TypeInfo& registered = RegisterType(std::move(info));
    // Keeps the address of what RegisterType returned, not of the local info, which is gone when
    // this function ends. From here on TypeRegistry::Of<T>() succeeds.
    TypeSlot<T>::info = &registered;
    return registered;
}
}  // namespace detail

namespace detail {
/// Stops the program with a message naming the type: a programming error, in every build.
[[noreturn]] void UnregisteredType(const char* typeName);
}  // namespace detail

// Looks up exactly T; an unregistered type does not fall back to the info of a registered base.
template <class T> const TypeInfo& TypeRegistry::Of() {
    // Registration runs during static initialisation; a type used before it registered (or
    // never registered) is a programming error.
    const TypeInfo* info = detail::TypeSlot<T>::info;
    if (!info) detail::UnregisteredType(typeid(T).name());
    return *info;
}

// ---- template member definitions ----

template <class T> Ref<T>::Ref(const T* c) : ComponentRef(dynamic_cast<const Component*>(c)) {}
// Resolves the handle anew on each call, so the result can turn null once the target is destroyed.
// Do not keep the raw pointer in place of the Ref. The static cast passes null through unchanged.
template <class T> T* Ref<T>::get() const {
    Component* c = ComponentRef::get();
    if constexpr (std::is_base_of_v<Component, T>) return static_cast<T*>(c);
    else return c ? dynamic_cast<T*>(c) : nullptr;
}

// T must derive from Component for the cast and must be registered itself, or the look-up stops
// the program. The work is done by the overload that takes a TypeInfo.
template <class T> T* GameObject::AddComponent() {
    return static_cast<T*>(AddComponent(TypeRegistry::Of<T>()));
}
// Returns the first match in the order of components_, skipping those already being destroyed. T
// may be a base class or an interface as well as a concrete component type.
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
// Declares found in the calling function and fills it, so it can be used once per scope and only
// where this and T mean the right things. It is undefined again after the last wrapper.
#define BW_FIND_COMPONENTS_(children, parents, inactive, first)                                          \
    std::vector<Component*> found;                                                                         \
    detail::FindComponents(*this, &detail::Accepts<T>, children, parents, inactive, first, found);
// Asks for the first match only. The wrappers ignore the search's return value and judge by
// whether found is empty.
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
    // The number of results is known, as each found component yields exactly one pointer.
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
// Searches without a starting object, unlike the wrappers above, and so does not use the macro,
// which needs this.
template <class T> std::vector<T*> GameObject::FindObjectsOfType(bool includeInactive) {
    std::vector<Component*> found;
    detail::FindAllComponents(&detail::Accepts<T>, includeInactive, false, found);
    std::vector<T*> out;
    for (Component* c : found) out.push_back(detail::CastKnown<T>(c));
    return out;
}
template <class T> T* GameObject::FindObjectOfType(bool includeInactive) {
    std::vector<Component*> found;
    // The true argument asks for the first match only.
    detail::FindAllComponents(&detail::Accepts<T>, includeInactive, true, found);
    return found.empty() ? nullptr : detail::CastKnown<T>(found[0]);
}

// These six forward to the owning object and read through object_ unchecked, so call them only on
// a component that is attached to one.
template <class T> T* Component::GetComponent() const { return object_->GetComponent<T>(); }
template <class T> T* Component::GetComponentInChildren(bool i) const { return object_->GetComponentInChildren<T>(i); }
template <class T> T* Component::GetComponentInParent(bool i) const { return object_->GetComponentInParent<T>(i); }
template <class T> std::vector<T*> Component::GetComponents() const { return object_->GetComponents<T>(); }
template <class T> std::vector<T*> Component::GetComponentsInChildren(bool i) const { return object_->GetComponentsInChildren<T>(i); }
template <class T> std::vector<T*> Component::GetComponentsInParent(bool i) const { return object_->GetComponentsInParent<T>(i); }

}  // namespace bw

// ---------------------------------------------------------------------------------------
// Registration macros (their use is shown in scene.h)
// ---------------------------------------------------------------------------------------

#define BW_CAT_(a, b) a##b
#define BW_CAT(a, b) BW_CAT_(a, b)
// Forces another scan of its argument, which MSVC's traditional preprocessor needs: it otherwise
// passes __VA_ARGS__ on as one single argument.
#define BW_EXPAND(x) x
// Each BW_FE_n applies m to its first item and leaves the rest to the macro one lower, ending
// here. BW_FE_3(m, a, b, c) becomes m(a) m(b) m(c), with no separator, so m must supply its own
// semicolons.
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
// Returns its 61st argument. The caller's items push the list of macro names to the right, so the
// name that lands there is the one matching the item count.
#define BW_FE_PICK_(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, \
                    _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, _33, _34, _35, _36, _37, _38,   \
                    _39, _40, _41, _42, _43, _44, _45, _46, _47, _48, _49, _50, _51, _52, _53, _54, _55, _56,   \
                    _57, _58, _59, _60, NAME, ...)                                                               \
    NAME
// With two items, a and b fill _1 and _2, BW_FE_60 down to BW_FE_3 fill _3 to _60, and NAME is
// BW_FE_2. The limit is 60 items; to raise it, extend the BW_FE_ chain, the parameters of
// BW_FE_PICK_ and this list together. An empty list counts as one empty item, which BW_STMT_ turns
// into nothing.
#define BW_FOR_EACH(m, ...)                                                                                      \
    BW_EXPAND(BW_FE_PICK_(__VA_ARGS__, BW_FE_60, BW_FE_59, BW_FE_58, BW_FE_57, BW_FE_56, BW_FE_55, BW_FE_54,     \
                          BW_FE_53, BW_FE_52, BW_FE_51, BW_FE_50, BW_FE_49, BW_FE_48, BW_FE_47, BW_FE_46,        \
                          BW_FE_45, BW_FE_44, BW_FE_43, BW_FE_42, BW_FE_41, BW_FE_40, BW_FE_39, BW_FE_38,        \
                          BW_FE_37, BW_FE_36, BW_FE_35, BW_FE_34, BW_FE_33, BW_FE_32, BW_FE_31, BW_FE_30,        \
                          BW_FE_29, BW_FE_28, BW_FE_27, BW_FE_26, BW_FE_25, BW_FE_24, BW_FE_23, BW_FE_22,        \
                          BW_FE_21, BW_FE_20, BW_FE_19, BW_FE_18, BW_FE_17, BW_FE_16, BW_FE_15, BW_FE_14,        \
                          BW_FE_13, BW_FE_12, BW_FE_11, BW_FE_10, BW_FE_9, BW_FE_8, BW_FE_7, BW_FE_6, BW_FE_5,   \
                          BW_FE_4, BW_FE_3, BW_FE_2, BW_FE_1)(m, __VA_ARGS__))

// Emits an already expanded Fields or Operations list as statements. Those lists expand while they
// are still macro arguments, which is why BW_FOR_EACH can be used inside BW_FOR_EACH.
#define BW_STMT_(x) x
// Relies on b and Self from the registration macros. The member's name becomes the reflected name,
// so renaming the member also changes the name scene data must use. The expansion passes through
// further macros, so it must contain no comma outside parentheses.
#define BW_FIELD_(f) b.template Field<&Self::f>(#f);
// The method's name becomes the message name, so renaming the method breaks senders that still use
// the old one.
#define BW_OP_(f) b.template Op<&Self::f>(#f);
/// Lists reflected fields (scene data may set them; template copies carry them).
#define Fields(...) BW_FOR_EACH(BW_FIELD_, __VA_ARGS__)
/// Lists operations callable by name (messages, named timers, UI bindings, animation events).
#define Operations(...) BW_FOR_EACH(BW_OP_, __VA_ARGS__)

// Defines a file-level static reference whose initialiser performs the registration at start-up.
// The line number keeps the variable names apart, so put only one registration on a line. The
// lambda captures nothing and converts to the fill pointer; the cast of b to void avoids an
// unused-parameter warning when no fields are listed.
#define REGISTER_COMPONENT_DERIVED(T, BASE, ...)                                                               \
    static const ::bw::TypeInfo& BW_CAT(bwRegistered_, __LINE__) =                                           \
        ::bw::detail::RegisterComponent<T, BASE>(#T, [](::bw::detail::TypeBuilder<T>& b) {                    \
            using Self [[maybe_unused]] = T;                                                                   \
            (void)b;                                                                                           \
            BW_FOR_EACH(BW_STMT_, __VA_ARGS__)                                                                 \
        })
// Passing Component as the base leaves baseSlot null, so fields of a registered parent class are
// not inherited; use REGISTER_COMPONENT_DERIVED for those.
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
// Defines the function that BW_RECORD declared, so the struct must contain that declaration. The
// table is built on the first call, not at a fixed moment in start-up, so a component that
// registers earlier from another source file can still use the record as a field type.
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

