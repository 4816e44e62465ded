/*
 * Carries a tank from joining the battle to its respawn or removal. Awake takes over a spawn
 * point's settings, Start registers with the controller and sends the settings out, and a broken
 * hull leads an AI-driven tank to a delayed rebuild or a delayed removal. ReSpawn puts a new tree
 * under the same top object and repeats the tag, paint and settings steps for it. Respawns that
 * can no longer happen are taken off the wave's counters, so the wave can still end.
 */
#include "game/vehicle_kit/body/tank_id_control.h"

#include "game/progression/enemy_spawn.h"
#include "game/vehicle_kit/body/event_controller.h"
#include "game/vehicle_kit/body/messages.h"
#include "game/vehicle_kit/body/tank_health_ui.h"
#include "game/vehicle_kit/combat/ui_pos_marker.h"
#include "platform/input.h"
#include "platform/system.h"

#include <cmath>

namespace Ferrowin::AVK {

using namespace bw;

namespace {
// Walks up from the given transform to the nearest event component that is not already being
// destroyed, since its settings are about to be read.
const Event_Controller_CS* SpawnPoint(const Transform* from) {
    for (const Transform* t = from; t; t = t->parent())
        if (auto* e = t->gameObject().GetComponent<Event_Controller_CS>(); e && !e->isDestroying()) return e;
    return nullptr;
}
// Unlike SpawnPoint, this also counts a component that is being destroyed: the tank still hangs
// below its spawn point then and must not be detached, even though no settings are taken.
bool BelowSpawnPoint(const Transform* from) {
    for (const Transform* t = from; t; t = t->parent())
        if (t->gameObject().GetComponent<Event_Controller_CS>()) return true;
    return false;
}
}  // namespace

void Tank_ID_Control_CS::Awake() {
    Transform* parent = transform().parent();
    if (parent && !BelowSpawnPoint(parent)) {
        transform().SetParent(nullptr);
        return;
    }
    // The spawn point's event component goes in the frame it spawns: take its settings now.
    if (const Event_Controller_CS* spawn = SpawnPoint(parent)) Copy_Spawn_Settings(*spawn);
}

void Tank_ID_Control_CS::Copy_Spawn_Settings(const Event_Controller_CS& s) {
    fromSpawnPoint = true;
    Tank_ID = s.Tank_ID;
    Relationship = s.Relationship;
    ReSpawn_Times = s.ReSpawn_Times;
    Attack_Multiplier = s.Attack_Multiplier;
    Input_Type = s.Input_Type;
    Turn_Type = s.Turn_Type;
    // Remembered apart from Input_Type, which Send_Settings overwrites, so AI_Driven still knows
    // what the spawn point asked for.
    spawnAsksAI = s.Input_Type == Input_AI;
    // Without OverWrite_Flag the tank keeps its own values for everything below.
    if (!s.OverWrite_Flag) return;
    WayPoint_Pack = s.WayPoint_Pack;
    Patrol_Type = s.Patrol_Type;
    Follow_Target = s.Follow_Target;
    No_Attack = s.No_Attack;
    Visibility_Radius = s.Visibility_Radius;
    Approach_Distance = s.Approach_Distance;
    OpenFire_Distance = s.OpenFire_Distance;
    Lost_Count = s.Lost_Count;
    Face_Enemy = s.Face_Enemy;
    Face_Offest_Angle = s.Face_Offest_Angle;
    AI_State_Text = s.AI_State_Text;
    Tank_Name = s.Tank_Name;
    ReSpawn_Interval = s.ReSpawn_Interval;
    Remove_Time = s.Remove_Time;
}

void Tank_ID_Control_CS::Tag_Root() {
    transform().root()->gameObject().SetTag(Relationship == Relationship_Friendly ? "Player" : "Untagged");
}

void Tank_ID_Control_CS::Take_Paint() {
    paint.clear();
    paintColours.clear();
    m_maBody = nullptr;
    Transform* body = transform().GetChild(0);
    MeshRenderer* hull = body ? body->gameObject().GetComponent<MeshRenderer>() : nullptr;
    MaterialPtr shared = hull ? hull->sharedMaterial() : nullptr;
    if (!shared) return;
    // Every renderer of the tank in the body's paint gets its own copy: named materials are
    // shared by every tank, and only this one turns black.
    const std::string name = shared->name;
    for (MeshRenderer* r : body->gameObject().GetComponentsInChildren<MeshRenderer>(true)) {
        MaterialPtr s = r->sharedMaterial();
        // The hull is taken in any case. Other renderers are matched by material name, so with an
        // unnamed hull paint none of them can match.
        if (!s || (r != hull && (name.empty() || s->name != name))) continue;
        MaterialPtr own = r->material();
        paint.push_back(own);
        paintColours.push_back(s->color);
        if (r == hull) m_maBody = own;
    }
}

void Tank_ID_Control_CS::Paint(const Color& c) {
    for (const MaterialPtr& m : paint) m->SetColor(c);
}

void Tank_ID_Control_CS::SetMaterial() {
    if (m_maBody) Paint({0, 0, 0, 1});
}

void Tank_ID_Control_CS::Start() {
    Tag_Root();
    Tank_ID = Checked_Tank_ID(Tank_ID, gameObject().name());
    GameObject* controllerObject = GameObject::FindWithTag("GameController");
    controllerScript = controllerObject ? controllerObject->GetComponent<Game_Controller_CS>() : nullptr;
    if (controllerScript) controllerScript->Receive_ID(this);
    else Log::Error("There is no 'Game_Controller' in the scene.");
    if (!Marker_Name.empty()) {
        // The scene's marker (its component added when missing) gives this tank one of its own.
        if (GameObject* marker = GameObject::Find(Marker_Name)) {
            auto* markers = marker->GetComponent<UI_PosMarker_Control_CS>();
            if (!markers) markers = marker->AddComponent<UI_PosMarker_Control_CS>();
            if (markers) markers->Create_PosMarker(Stored_TankProp);
        } else {
            Log::Warning(Marker_Name + " cannot be found in the scene.");
        }
    }
    Take_Paint();
    // Sent after Receive_ID, which may have changed Tank_ID; the components then get the final
    // one.
    Send_Settings();
}

void Tank_ID_Control_CS::Send_Settings() {
    // The search includes inactive objects. The result replaces Input_Type, so the next call
    // starts from the resolved value.
    Input_Type = Resolve_Input_Type(GetComponentInChildren<AI_Drive_Orders>(true) != nullptr, Input_Type);
    Tank_ID = Checked_Tank_ID(Tank_ID, gameObject().name());
    Is_Current = currentID == Tank_ID;
    Send_Tank_Settings(gameObject(), Input_Type, Turn_Type, Tank_ID, currentID);
}

void Tank_ID_Control_CS::Receive_Current_ID(int id) {
    currentID = id;
    Is_Current = id == Tank_ID;
}

void Tank_ID_Control_CS::Update() {
    // The manual respawn is for a tank the player drives: an AI tank's respawns belong to
    // its spawn point's count.
    if (Is_Current && !AI_Driven() && ReSpawn_Flag && ReSpawn_Times > 0 && Input::GetKeyDown("return")) ReSpawn();
}

void Tank_ID_Control_CS::MainBodyBroken_Linkage() {
    transform().root()->gameObject().SetTag("Finish");
    // A tank the player drives stops here: its respawn waits for the return key in Update, and its
    // wreck is not removed.
    if (!AI_Driven()) return;
    if (ReSpawn_Flag && ReSpawn_Times > 0) {
        StartCoroutine(ReSpawn_After(ReSpawn_Interval));
        return;
    }
    Give_Up_Respawns("respawning is off for this tank");
    // An infinite Remove_Time leaves the wreck standing.
    if (!std::isinf(Remove_Time)) Start_Remove(Remove_Time);
}

void Tank_ID_Control_CS::Give_Up_Respawns(const std::string& why) {
    // Only a tank that took a spawn point's settings changes the wave's counters.
    if (ReSpawn_Times <= 0 || !fromSpawnPoint) return;
    const int lost = ReSpawn_Times;
    // Cleared so that a second call returns early and the counters drop only once.
    ReSpawn_Times = 0;
    Log::Error(gameObject().name() + ": " + why + "; its " + std::to_string(lost) +
               " respawns will not come and leave the wave's count");
    if (EnemySpawn* spawn = EnemySpawn::m_Instance.get()) {
        spawn->numberTankInLevel -= lost;
        spawn->m_int_number_AI -= lost;
        // These respawns may have been the last ones the wave waited for: 3 counted and 3 lost
        // leave 0, and the wave ends here. Below a time scale of 0.1 it is not ended from this
        // place.
        if (spawn->m_int_number_AI <= 0 && Time::timeScale() >= 0.1f) spawn->EndWave();
    }
}

Routine Tank_ID_Control_CS::ReSpawn_After(float seconds) {
    co_await WaitForSeconds{seconds};
    ReSpawn();
}

void Tank_ID_Control_CS::ReSpawn() {
    std::string error;
    // Loaded before anything is taken apart, so a failure leaves the old tree in place.
    TemplateRef prefab = Prefab_Path.empty() ? TemplateRef() : TemplateRef::Load(Prefab_Path, &error);
    if (!prefab) {
        // Switched off so that neither the return key nor another hull break tries the same load
        // again.
        ReSpawn_Flag = false;
        Give_Up_Respawns("its template \"" + Prefab_Path + "\" cannot be loaded" +
                         (error.empty() ? std::string() : " (" + error + ")"));
        if (AI_Driven() && !std::isinf(Remove_Time)) Start_Remove(Remove_Time);
        return;
    }
    ReSpawn_Times--;
    // The old tree goes at once: detached first, so the new body is the top object's first child.
    for (Transform* child : std::vector<Transform*>(transform().children())) {
        // SetParent takes the child out of the list of children, which is why the loop walks a
        // copy.
        child->SetParent(nullptr);
        Destroy(&child->gameObject());
    }
    // Replaces the "Finish" tag that the broken hull left on the root.
    Tag_Root();
    // The template comes with a top object of its own. Only its children move over here and the
    // emptied top is destroyed, so this component keeps its ID, counts and registration.
    GameObject* fresh = prefab.Instantiate(transform().position(), transform().rotation());
    Log::Info("ReSpawn: " + fresh->name());
    for (Transform* child : std::vector<Transform*>(fresh->transform().children())) child->SetParent(&transform());
    Destroy(fresh);
    // Both steps need the new children in place: Take_Paint reads the hull from the first child,
    // and Send_Settings looks for an AI in the tree before it broadcasts.
    Take_Paint();
    Send_Settings();
    if (Game_Controller_CS* c = controllerScript.get()) c->ReSpawn_ReSetting(Stored_TankProp);
    if (auto* ui = GetComponent<TankHealthUI>()) {
        ui->Find_Bar();
        ui->SetDeath(false);
    }
}

void Tank_ID_Control_CS::Start_Remove(float delay) { StartCoroutine(Remove_After(delay)); }

Routine Tank_ID_Control_CS::Remove_After(float seconds) {
    if (seconds > 0) co_await WaitForSeconds{seconds};
    Game_Controller_CS* c = controllerScript.get();
    // The controller can refuse; the tank then stays, and this routine does not ask again.
    if (c && !c->Remove_Tank(Stored_TankProp)) co_return;
    // Read before the tank is destroyed. A child count of 1 below can be this tank itself, still
    // listed after Destroy, so at most 1 means that nothing else uses the parent.
    Transform* parent = transform().parent();
    Destroy(&gameObject());
    // An emptied spawn point (its event has fired) goes with its tank.
    if (parent && parent->childCount() <= 1 && !parent->gameObject().GetComponent<Event_Controller_CS>())
        Destroy(&parent->gameObject());
}

REGISTER_COMPONENT(Tank_ID_Control_CS,
                   Fields(Tank_ID, Relationship, ReSpawn_Times, Attack_Multiplier, Input_Type, Turn_Type, Marker_Name,
                          ReSpawn_Flag, Prefab_Path, WayPoint_Pack, Patrol_Type, Follow_Target, No_Attack,
                          Visibility_Radius, Approach_Distance, OpenFire_Distance, Lost_Count, Face_Enemy,
                          Face_Offest_Angle, AI_State_Text, Tank_Name, ReSpawn_Interval, Remove_Time, Is_Current),
                   Operations(Receive_Current_ID, SetMaterial, MainBodyBroken_Linkage, ReSpawn));

}  // namespace Ferrowin::AVK
