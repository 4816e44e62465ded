// Objects and components: handles, activation, lifecycle calls, look-ups, destruction.
#include "engine/core/world.h"
#include "platform/system.h"

#include <algorithm>
#include <cassert>
#include <utility>

namespace bw {

namespace {
uint32_t g_visibilityListeners = 0;  // components attached whose type has visibility callbacks
}  // namespace

// ---------------------------------------------------------------------------------------
// Slot tables
// ---------------------------------------------------------------------------------------

namespace detail {
// Free slots form a linked list threaded through nextFree, holding index + 1 so that 0 can mean
// "none". After slot 5 is removed, freeHead is 6, and the next Add takes index 6 - 1 = 5 and moves
// freeHead on to that slot's successor. Without a free slot the table grows by one.
Handle SlotTable::Add(void* ptr) {
    uint32_t index;
    if (freeHead != 0) {
        index = freeHead - 1;
        freeHead = slots[index].nextFree;
    } else {
        if (slots.empty()) slots.push_back({});  // index 0 is never used: {0,0} stays empty
        index = uint32_t(slots.size());
        slots.push_back({});
    }
    slots[index].ptr = ptr;
    return {index, slots[index].generation};
}

// Moves the pointer from ptr to held: ordinary look-ups come back empty while LookupHeld can still
// reach the object until it is freed. The generation stays, so the handle itself remains valid for
// Remove.
void SlotTable::Retire(Handle h) {
    if (h.index >= slots.size() || slots[h.index].generation != h.generation) return;
    Slot& s = slots[h.index];
    // Marking can happen twice, once when Destroy is deferred and again in DestroyNow. Without
    // this test the second call would overwrite held with null and the object could no longer be
    // found for freeing.
    if (s.ptr) s.held = std::exchange(s.ptr, nullptr);
}

void SlotTable::Remove(Handle h) {
    if (h.index >= slots.size() || slots[h.index].generation != h.generation) return;
    Slot& s = slots[h.index];
    s.ptr = nullptr;
    s.held = nullptr;
    // The new generation makes every old handle to this slot stale before the slot is reused. On
    // wrap-around 0 is skipped, so a reused slot never hands out generation 0.
    if (++s.generation == 0) s.generation = 1;
    s.nextFree = freeHead;
    freeHead = h.index + 1;
}

}  // namespace detail

ObjectRef::ObjectRef(const GameObject* o) : handle_(o ? o->handle() : Handle{}) {}
ObjectRef::ObjectRef(const Transform* t) : handle_(t ? t->gameObject().handle() : Handle{}) {}
Transform* ObjectRef::transform() const {
    GameObject* o = get();
    return o ? &o->transform() : nullptr;
}
ComponentRef::ComponentRef(const Component* c) : handle_(c ? c->handle() : Handle{}) {}

// ---------------------------------------------------------------------------------------
// Call lists
// ---------------------------------------------------------------------------------------

void CallList::Add(Component* c, int& slot) {
    // The component keeps its own position in the list, with -1 for "not listed". A second Add is
    // therefore harmless, as is a second Remove.
    if (slot >= 0) return;
    slot = int(items.size());
    items.push_back(c);
}

void CallList::Remove(int& slot) {
    if (slot < 0) return;
    // Leaves a hole instead of erasing. Erasing would shift the later entries, and the slot
    // numbers stored in their components would point at the wrong places. Code that walks items
    // has to skip nulls.
    items[size_t(slot)] = nullptr;
    ++holes;
    slot = -1;
}


// ---------------------------------------------------------------------------------------
// Activation and lifecycle
// ---------------------------------------------------------------------------------------

namespace {
void Activate(GameObject& o);
void Deactivate(GameObject& o);
}  // namespace

// A component that has not started goes to the start queue and gets no update calls yet;
// RunStartQueue comes back here after Start, and only then does it join the lists its type asks
// for. One that was started earlier and is enabled again joins them directly.
void EngineAccess::RegisterCalls(Component& c) {
    WorldState& w = World();
    if (!c.started_) {
        w.startQueue.push_back(ComponentRef(&c));
        return;
    }
    if (c.type_->hasUpdate) w.updates.Add(&c, c.updateSlot_);
    if (c.type_->hasFixedUpdate) w.fixedUpdates.Add(&c, c.fixedSlot_);
    if (c.type_->hasLateUpdate) w.lateUpdates.Add(&c, c.lateSlot_);
}

void EngineAccess::UnregisterCalls(Component& c) {
    WorldState& w = World();
    w.updates.Remove(c.updateSlot_);
    w.fixedUpdates.Remove(c.fixedSlot_);
    w.lateUpdates.Remove(c.lateSlot_);
}

void EngineAccess::RunStartQueue() {
    WorldState& w = World();
    // Components enabled during a Start are started in the same pass.
    std::vector<ComponentRef> queue;
    // Each pass takes the whole queue, so whatever a Start enables lands in the emptied
    // w.startQueue and is handled by the next pass. The limit of 16 ends a chain in which each
    // Start enables yet another new component; the remainder stays queued for the next run.
    for (int pass = 0; pass < 16 && !w.startQueue.empty(); ++pass) {
        queue.clear();
        queue.swap(w.startQueue);
        for (const ComponentRef& r : queue) {
            Component* c = r.get();
            // An entry may be out of date: the component was destroyed, disabled before its turn,
            // or queued twice by being switched off and on. In the last case the first entry sets
            // started_ and the second is skipped here.
            if (!c || c->started_ || !c->enabledCalled_) continue;
            c->started_ = true;
            c->Start();
            // Start may have destroyed or disabled the component, so the reference is resolved
            // again before the pointer is used.
            if (r.get() && c->enabledCalled_) RegisterCalls(*c);
        }
    }
    // Hand the storage back so the next frame's activations do not grow it again.
    if (w.startQueue.empty()) {
        queue.clear();
        w.startQueue.swap(queue);
    }
}

// The per-component part of activation lives in EngineAccess so it can reach private state.
struct ActivationImpl {
    // Calls OnEnable at most once until the matching OnDisable. enabledCalled_ is set before the
    // callback so that a component disabling itself inside OnEnable gets its OnDisable; the flag
    // is then false again and registration is skipped.
    static void EnableComponent(Component& c) {
        if (!c.enabled_ || c.enabledCalled_ || c.destroying_) return;
        c.enabledCalled_ = true;
        c.OnEnable();
        if (c.enabledCalled_) EngineAccess::RegisterCalls(c);
    }
    // Does nothing unless OnEnable was called, which keeps the two callbacks paired. The flag is
    // cleared and the calls are unregistered before OnDisable runs, so a nested disable returns at
    // once.
    static void DisableComponent(Component& c) {
        if (!c.enabledCalled_) return;
        c.enabledCalled_ = false;
        EngineAccess::UnregisterCalls(c);
        c.OnDisable();
    }
    static void AwakeComponent(Component& c) {
        if (c.awoken_) return;
        // Set before the call, so an Awake that leads back here does not run a second time.
        c.awoken_ = true;
        c.Awake();
    }
};

namespace {

// Wakes and enables the object's own components first, then goes on to the children. The caller
// has already set activeInHierarchy_, so a component added during an Awake is woken by Attach at
// once; when the loop reaches it, its flags turn both calls into no-ops.
void Activate(GameObject& o) {
    ObjectRef self(&o);
    // By index with the size read anew each time, because Awake and OnEnable may add components
    // and reallocate the vector.
    for (size_t i = 0; i < o.components().size(); ++i) {
        Component* c = o.components()[i];
        if (c->isDestroying()) continue;
        ComponentRef cr(c);
        ActivationImpl::AwakeComponent(*c);
        if (!self || !o.activeInHierarchy()) return;  // Awake switched it off again
        if (cr) ActivationImpl::EnableComponent(*c);
        if (!self || !o.activeInHierarchy()) return;
    }
    // A copy, since callbacks in a child may attach or detach transforms and change the live list
    // during the walk.
    std::vector<Transform*> children = o.transform().children();
    for (Transform* t : children) {
        ObjectRef child(t);
        if (child) EngineAccess::RefreshActive(*child);
    }
}

// Disables the object's own components before its children. Components marked for destruction are
// not skipped, because this is where they receive their OnDisable. Routines are stopped for
// disabled components too.
void Deactivate(GameObject& o) {
    for (size_t i = 0; i < o.components().size(); ++i) {
        Component* c = o.components()[i];
        ActivationImpl::DisableComponent(*c);
        StopRoutinesOf(*c);
    }
    // Held look-up: the children of a tree being freed are destroyed too and still get
    // their OnDisable.
    std::vector<Handle> children;
    for (Transform* t : o.transform().children()) children.push_back(t->gameObject().handle());
    for (Handle h : children)
        if (auto* child = static_cast<GameObject*>(detail::ObjectSlots().LookupHeld(h)))
            EngineAccess::RefreshActive(*child);
}

}  // namespace

// Recomputes the effective state from the object's own flag, the building flag and the parent's
// effective state, and acts only on a change. If a parent is switched on above a child whose
// activeSelf_ is false, the child's result stays false and the walk ends there, leaving its whole
// subtree untouched.
void EngineAccess::RefreshActive(GameObject& o) {
    CallGuard guard;
    const Transform* p = o.transform().parent();
    bool now = o.activeSelf_ && !o.constructing_ && (!p || p->gameObject().activeInHierarchy_);
    if (now == o.activeInHierarchy_) return;
    // Must be stored before the callbacks run: the children derive their state from this field,
    // and Activate checks it after each callback to notice a switch-off.
    o.activeInHierarchy_ = now;
    if (now) Activate(o);
    else Deactivate(o);
}

// Switching the flag on also forces the object inactive, without any callbacks. Switching it off
// does not activate anything; that takes a RefreshActive, as in Awaken.
void EngineAccess::SetConstructing(GameObject& o, bool on) {
    o.constructing_ = on;
    if (on) o.activeInHierarchy_ = false;
}

void EngineAccess::Awaken(GameObject& root) {
    // Clears the building flag over the whole copy, then activates it top-down in tree order.
    std::vector<GameObject*> stack{&root};
    while (!stack.empty()) {
        GameObject* g = stack.back();
        stack.pop_back();
        // Every flag in the tree is cleared before the first Awake runs. A child still marked as
        // building would compute as inactive in RefreshActive, and components added to it would
        // not be woken.
        g->constructing_ = false;
        for (Transform* c : g->transform().children()) stack.push_back(&c->gameObject());
    }
    RefreshActive(root);
}

void EngineAccess::SetSceneId(GameObject& o, int id) {
    // Equal ids end the recursion, which is correct only as long as nobody changes the id of a
    // single object inside a tree.
    if (o.sceneId_ == id) return;  // a subtree always shares its root's scene
    o.sceneId_ = id;
    for (Transform* c : o.transform().children()) SetSceneId(c->gameObject(), id);
}

// With a parent, the scene comes from the parent and sceneId is ignored. The active state is
// written directly instead of through RefreshActive, since a new object has no components or
// children to call. Under a parent that is still being built, the new object joins the building
// state and waits for Awaken.
GameObject* EngineAccess::NewObject(std::string name, Transform* parent, int sceneId) {
    auto* o = new GameObject();
    o->name_ = std::move(name);
    o->handle_ = detail::ObjectSlots().Add(o);
    o->sceneId_ = parent ? parent->gameObject().sceneId() : sceneId;
    o->transform_.AttachTo(parent, -1);
    o->activeInHierarchy_ = !parent || parent->gameObject().activeInHierarchy_;
    if (parent && parent->gameObject().constructing_) {
        o->constructing_ = true;
        o->activeInHierarchy_ = false;
    }
    World().liveObjects++;
    return o;
}

// Creates the component, links it to its object and gives it a handle before any callback, so
// Awake can already use all three. On an inactive object, or with awake false, no callback runs
// here; Activate wakes the component later.
Component* EngineAccess::Attach(GameObject& o, const TypeInfo& type, bool awake) {
    if (!type.create) {
        Log::Error("Cannot add component " + type.name + ": the type is abstract");
        return nullptr;
    }
    Component* c = type.create();
    c->object_ = &o;
    c->type_ = &type;
    c->handle_ = detail::ComponentSlots().Add(c);
    o.components_.push_back(c);
    World().liveComponents++;
    if (type.hasVisibilityCallbacks) ++g_visibilityListeners;
    ComponentRef r(c);
    if (awake && o.activeInHierarchy_) {
        ObjectRef self(&o);
        CallGuard guard;
        ActivationImpl::AwakeComponent(*c);
        // Awake may have destroyed the component or its object, or switched the object off. In
        // each case OnEnable must not follow.
        if (r && self && o.activeInHierarchy_) ActivationImpl::EnableComponent(*c);
    }
    // Null when the component removed itself (or its object) while waking.
    return r.get() ? c : nullptr;
}

// ---------------------------------------------------------------------------------------
// GameObject
// ---------------------------------------------------------------------------------------

GameObject* GameObject::Create(std::string name, Transform* parent) {
    return EngineAccess::NewObject(std::move(name), parent, World().activeSceneId);
}

void GameObject::SetLayer(int layer) {
    if (layer < 0 || layer > 31) {
        Log::Error("Layer " + std::to_string(layer) + " of object " + name_ + " is outside 0..31");
        return;
    }
    layer_ = layer;
}

// Below an inactive parent this only records the wish: the effective state does not change and no
// callbacks run until the parent becomes active.
void GameObject::SetActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    EngineAccess::RefreshActive(*this);
}

Component* GameObject::AddComponent(const TypeInfo& type) { return EngineAccess::Attach(*this, type, !constructing_); }

Component* GameObject::GetComponent(const TypeInfo& type) const {
    for (Component* c : components_) {
        if (c->isDestroying()) continue;
        // Climbs the base chain, so asking for a base type also finds a derived component. Types
        // are compared by address, which requires a single TypeInfo per type. With several matches
        // the one attached first wins.
        for (const TypeInfo* t = &c->type(); t; t = t->base())
            if (t == &type) return c;
    }
    return nullptr;
}

namespace detail {
int TypeIdOf(const Component& c) { return c.type_ ? c.type_->id : -1; }
uint32_t VisibilityListenersAttached() { return g_visibilityListeners; }

// Appends matches to out without clearing it, and the result tells whether out holds anything at
// all. Leftovers from an earlier search would therefore count as a hit.
bool FindComponents(const GameObject& root, bool (*accept)(const Component*), bool children, bool parents,
                    bool includeInactive, bool firstOnly, std::vector<Component*>& out) {
    auto visit = [&](const GameObject& g) {
        if (!includeInactive && !g.activeInHierarchy()) return false;
        for (Component* c : g.components())
            if (!c->isDestroying() && accept(c)) {
                out.push_back(c);
                if (firstOnly) return true;
            }
        return false;
    };
    if (parents) {
        for (const Transform* t = &root.transform(); t; t = t->parent())
            if (visit(t->gameObject())) return true;
        return !out.empty();
    }
    // Depth first, in child order, starting with the object itself.
    std::vector<const GameObject*> stack{&root};
    while (!stack.empty()) {
        const GameObject* g = stack.back();
        stack.pop_back();
        if (visit(*g)) return true;
        if (!children) break;
        const auto& ch = g->transform().children();
        // Pushed in reverse because the stack returns the last entry first: for children A and B,
        // B is pushed before A, so A and its whole subtree are visited before B.
        for (auto it = ch.rbegin(); it != ch.rend(); ++it) {
            const GameObject& cg = (*it)->gameObject();
            // Inactive objects can be cut off here with everything below them, since nothing under
            // an inactive object is active.
            if (!cg.isDestroying() && (includeInactive || cg.activeInHierarchy())) stack.push_back(&cg);
        }
    }
    return !out.empty();
}

void FindAllComponents(bool (*accept)(const Component*), bool includeInactive, bool firstOnly,
                       std::vector<Component*>& out) {
    for (GameObject* r : World().roots) {
        if (r->isDestroying()) continue;
        if (FindComponents(*r, accept, true, false, includeInactive, firstOnly, out) && firstOnly) return;
    }
}
}  // namespace detail

namespace {
GameObject* FindByName(GameObject& g, std::string_view name) {
    if (!g.activeInHierarchy() || g.isDestroying()) return nullptr;
    if (g.name() == name) return &g;
    for (Transform* c : g.transform().children())
        if (GameObject* f = FindByName(c->gameObject(), name)) return f;
    return nullptr;
}
}  // namespace

// A plain name is searched through the whole active tree of each root, depth first. A name with a
// slash is a path whose first part must be a root: "/A/B/C" and "A/B/C" both give rootName "A" and
// rest "B/C".
GameObject* GameObject::Find(std::string_view nameOrPath) {
    auto& roots = World().roots;
    size_t slash = nameOrPath.find('/');
    if (slash == std::string_view::npos) {
        for (GameObject* r : roots)
            if (GameObject* f = FindByName(*r, nameOrPath)) return f;
        return nullptr;
    }
    bool absolute = slash == 0;
    std::string_view path = absolute ? nameOrPath.substr(1) : nameOrPath;
    size_t first = path.find('/');
    std::string_view rootName = path.substr(0, first);
    std::string_view rest = first == std::string_view::npos ? std::string_view{} : path.substr(first + 1);
    // Several roots may share a name, so a root where the rest of the path is missing or leads to
    // an inactive object does not end the search.
    for (GameObject* r : roots) {
        if (r->name() != rootName || r->isDestroying()) continue;
        Transform* t = r->transform().Find(rest);
        if (t && t->gameObject().activeInHierarchy()) return &t->gameObject();
    }
    return nullptr;
}

namespace {
// Visits parents before children and skips inactive or dying subtrees. With first set, the walk
// stops as soon as out has an entry, so out must start empty; otherwise the search goes on below a
// match as well.
void CollectTagged(GameObject& g, std::string_view tag, std::vector<GameObject*>& out, bool first) {
    if (!g.activeInHierarchy() || g.isDestroying()) return;
    if (g.tag() == tag) {
        out.push_back(&g);
        if (first) return;
    }
    for (Transform* c : g.transform().children()) {
        if (first && !out.empty()) return;
        CollectTagged(c->gameObject(), tag, out, first);
    }
}
}  // namespace

GameObject* GameObject::FindWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    for (GameObject* r : World().roots) {
        CollectTagged(*r, tag, out, true);
        if (!out.empty()) return out[0];
    }
    return nullptr;
}

std::vector<GameObject*> GameObject::FindGameObjectsWithTag(std::string_view tag) {
    std::vector<GameObject*> out;
    for (GameObject* r : World().roots) CollectTagged(*r, tag, out, false);
    return out;
}

// ---------------------------------------------------------------------------------------
// Component
// ---------------------------------------------------------------------------------------

Component::~Component() = default;

Transform& Component::transform() const { return object_->transform(); }

// On an inactive object only the flag changes, and Activate reads it later. The guard defers a
// Destroy called from OnEnable or OnDisable, so the component still exists when the callback
// returns.
void Component::SetEnabled(bool on) {
    if (enabled_ == on) return;
    CallGuard guard;
    enabled_ = on;
    if (!object_->activeInHierarchy()) return;
    if (on) ActivationImpl::EnableComponent(*this);
    else ActivationImpl::DisableComponent(*this);
}


// ---------------------------------------------------------------------------------------
// Destruction
// ---------------------------------------------------------------------------------------

struct DestroyImpl {
    // From the mark on, the target is gone for game code: handles read empty and its steps
    // leave the call lists. It is disabled and freed later, by the engine's held look-ups.
    static void MarkComponent(Component& c) {
        c.destroying_ = true;
        EngineAccess::UnregisterCalls(c);
        detail::ComponentSlots().Retire(c.handle_);
    }
    // Marks the whole subtree at once, so destroying a child of a marked object separately does
    // nothing; it is freed along with its parent.
    static void Mark(GameObject& g) {
        g.destroying_ = true;
        detail::ObjectSlots().Retire(g.handle_);
        for (Component* c : g.components_) MarkComponent(*c);
        for (Transform* t : g.transform().children()) Mark(t->gameObject());
    }
    // True once Remove has run for the handle. A merely retired component still counts as present.
    static bool Freed(Handle h) { return detail::ComponentSlots().LookupHeld(h) == nullptr; }
    // Frees components first, then the children, then the object. It expects Mark and, for an
    // active object, Deactivate to have run already.
    static void FreeTree(GameObject* g) {
        for (size_t i = 0; i < g->components_.size(); ++i) {
            Component* c = g->components_[i];
            const Handle h = c->handle_;
            // A component that never woke, for instance on an object that was never active, is
            // freed without OnDestroy.
            if (c->awoken_) c->OnDestroy();
            // OnDestroy may itself have led to this component being freed. The handle was copied
            // beforehand because c must not be touched in that case.
            if (Freed(h)) continue;
            Release(c);
        }
        g->components_.clear();
        std::vector<Transform*> children = g->transform_.children_;
        for (Transform* t : children) FreeTree(&t->gameObject());
        g->transform_.children_.clear();
        detail::ObjectSlots().Remove(g->handle_);
        World().liveObjects--;
        delete g;
    }
    // Cuts every tie before the delete: routines, timers, call lists, then the engine's systems,
    // which are told while the component and its handle still exist.
    static void Release(Component* c) {
        StopRoutinesOf(*c);
        CancelTimersOf(*c);
        EngineAccess::UnregisterCalls(*c);
        if (Engine::exists())
            for (auto& s : EngineAccess::systems(Engine::current())) s->OnComponentDestroyed(*c);
        detail::ComponentSlots().Remove(c->handle_);
        World().liveComponents--;
        delete c;
    }
};

// The mark comes first, so handles to the tree already read empty during OnDisable and OnDestroy.
// It may repeat an earlier mark from a deferred Destroy, which Retire tolerates.
void EngineAccess::DestroyNow(GameObject* o) {
    if (!o) return;
    CallGuard guard;
    DestroyImpl::Mark(*o);
    if (o->activeInHierarchy_) {
        // Cleared before Deactivate, because the children compute their own state from it and
        // would otherwise remain active and miss their OnDisable.
        o->activeInHierarchy_ = false;
        Deactivate(*o);
    }
    // Unhooks the root of the tree while it still exists, so the parent's child list does not keep
    // a pointer to freed memory.
    o->transform_.DetachFromParent();
    DestroyImpl::FreeTree(o);
}

void EngineAccess::DestroyComponentNow(Component* c) {
    if (!c) return;
    CallGuard guard;
    DestroyImpl::MarkComponent(*c);
    ActivationImpl::DisableComponent(*c);
    const Handle h = c->handle_;
    if (c->awoken_) c->OnDestroy();
    if (DestroyImpl::Freed(h)) return;
    auto& v = c->object_->components_;
    v.erase(std::find(v.begin(), v.end(), c));
    DestroyImpl::Release(c);
}

// A positive delay only notes a reference and a due time: at time 10 with delay 2.5 the entry is
// due at 12.5, and until then the object stays alive and unmarked. Without a delay the object is
// marked now, and during a frame or engine call it is freed later through the queued handle.
void Destroy(GameObject* object, float delay) {
    if (!object) return;
    WorldState& w = World();
    if (delay > 0) {
        w.delayed.push_back({ObjectRef(object), {}, w.time + delay});
        return;
    }
    // A marked object is already queued or being freed, so a second request must not queue it
    // again.
    if (object->isDestroying()) return;
    if (!DestructionDeferred()) {
        // Outside a frame and outside any engine call nobody is running: destroy at once.
        EngineAccess::DestroyNow(object);
        return;
    }
    DestroyImpl::Mark(*object);
    w.destroyObjects.push_back(object->handle());
}

void Destroy(const ObjectRef& object, float delay) { Destroy(object.get(), delay); }

void Destroy(Component* component, float delay) {
    if (!component) return;
    WorldState& w = World();
    if (delay > 0) {
        w.delayed.push_back({{}, ComponentRef(component), w.time + delay});
        return;
    }
    if (component->isDestroying()) return;
    if (!DestructionDeferred()) {
        EngineAccess::DestroyComponentNow(component);
        return;
    }
    DestroyImpl::MarkComponent(*component);
    w.destroyComponents.push_back(component->handle());
}

// Skips the deferral that Destroy applies: the tree is freed before this returns, even inside a
// callback, and raw pointers into it are dangling afterwards.
void DestroyImmediate(GameObject* object) { EngineAccess::DestroyNow(object); }

// Works on the root, so passing a child moves its entire tree to scene id -1. This keeps the rule
// that a tree shares one scene.
void DontDestroyOnLoad(GameObject* object) {
    if (!object) return;
    Transform* root = object->transform().root();
    EngineAccess::SetSceneId(root->gameObject(), -1);
}

// ---------------------------------------------------------------------------------------
// Messages
// ---------------------------------------------------------------------------------------

namespace {
// One rule for every message: woken, not destroyed components; SendMessage and a broadcast
// without includeInactive reach active objects only.
void Deliver(const GameObject& g, MessageId id, const MessageArg& arg) {
    // By index: a receiver may add or remove components. The guard defers destruction asked
    // for by a receiver outside a frame until the message has been delivered.
    CallGuard guard;
    const auto& comps = g.components();
    for (size_t i = 0; i < comps.size(); ++i) {
        Component* c = comps[i];
        // Only destruction and waking are checked: a disabled component on an active object still
        // receives messages.
        if (c->isDestroying() || !EngineAccess::awoken(*c)) continue;
        // A component whose type has no operation for this id is passed over silently. An error is
        // logged only if the operation exists but rejects the argument.
        if (const Operation* op = c->type().FindOperation(id)) {
            if (!op->call(*c, arg))
                Log::Error("Message " + op->name + " to " + c->type().name + " on " + g.name() +
                           " has an argument of the wrong type");
        }
    }
}
void BroadcastTo(const GameObject& g, MessageId id, const MessageArg& arg, bool includeInactive) {
    // Held over the whole walk: a receiver that destroys its own object outside a frame must
    // not shift the children still to be visited.
    CallGuard guard;
    if (g.isDestroying()) return;
    if (!includeInactive && !g.activeInHierarchy()) return;
    ObjectRef self(&g);
    Deliver(g, id, arg);
    // A receiver may have destroyed this object; its children were marked with it, so the message
    // goes no further.
    if (!self) return;
    // The children as the broadcast found them: a receiver that moves its own object to
    // another parent must not make the sibling after it miss the message.
    const auto& ch = g.transform().children();
    if (ch.empty()) return;
    // References instead of pointers, so a child destroyed by an earlier sibling's receiver
    // resolves to null and is skipped.
    std::vector<ObjectRef> children(ch.begin(), ch.end());
    for (const ObjectRef& child : children)
        if (const GameObject* c = child.get()) BroadcastTo(*c, id, arg, includeInactive);
}
}  // namespace

void GameObject::SendMessage(MessageId id, const MessageArg& arg) const {
    if (!destroying_ && activeInHierarchy_) Deliver(*this, id, arg);
}
// Looks up the id by name on each call; a caller that sends often can keep the id and use the
// overload above.
void GameObject::SendMessage(std::string_view name, const MessageArg& arg) const { SendMessage(InternMessage(name), arg); }
void GameObject::BroadcastMessage(MessageId id, const MessageArg& arg, bool includeInactive) const {
    BroadcastTo(*this, id, arg, includeInactive);
}
void GameObject::BroadcastMessage(std::string_view name, const MessageArg& arg, bool includeInactive) const {
    BroadcastTo(*this, InternMessage(name), arg, includeInactive);
}
void Component::SendMessage(std::string_view name, const MessageArg& arg) const { object_->SendMessage(name, arg); }
void Component::BroadcastMessage(std::string_view name, const MessageArg& arg, bool includeInactive) const {
    object_->BroadcastMessage(name, arg, includeInactive);
}

}  // namespace bw
