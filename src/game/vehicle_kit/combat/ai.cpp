/*
 * Plans where a tank should go and turns that into speed and turn orders. Start collects settings,
 * eye, agent and waypoints; Update then runs the search tick, where Action_Type becomes 1, and
 * picks one mode. The modes set the agent's destination and the holding flags, and Auto_Drive
 * reads the path or look point to write the orders. Lost_Target is the common way back to
 * searching, used by the search, target changes and new settings. Target_Distance dates from the
 * last search tick, so the chase may act on a value about a second old.
 */
#include "game/vehicle_kit/combat/ai.h"

#include "game/vehicle_kit/body/event_controller.h"
#include "game/vehicle_kit/body/main_body_setting.h"
#include "game/vehicle_kit/body/tank_id_control.h"
#include "game/vehicle_kit/combat/ai_hand.h"
#include "platform/physics.h"
#include "platform/system.h"

#include <cmath>

namespace Ferrowin::AVK {

using namespace bw;

namespace {
/// The spawn point above the AI when it hands its settings over, else null.
const Event_Controller_CS* Overwriting_Spawn(const Transform& from) {
    // The nearest live spawn point ends the walk: if its OverWrite_Flag is off the result is null,
    // even when another one higher up has it on.
    for (const Transform* t = &from; t; t = t->parent())
        if (auto* e = t->gameObject().GetComponent<Event_Controller_CS>(); e && !e->isDestroying())
            return e->OverWrite_Flag ? e : nullptr;
    return nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------------------
// The steering law
// ---------------------------------------------------------------------------------------

float AI_CS::Heading_Error(const Vector3& local, bool facing, float offset) {
    const float side = Mathf::Sign(local.x);
    float a = Vector2::Angle({0, 1}, {local.x, local.z}) * side;
    // The offset shrinks the error on either side: with 20 degrees, a point at 50 gives 30 and one
    // at -50 gives -30. Closer in than the offset the sign flips, 10 giving -10, so the hull
    // settles with the point 20 degrees off its axis.
    if (facing) a -= offset * side;
    return a;
}

// Below Min_Turn_Angle the turn stays 0, which keeps the hull from hunting around the heading.
// Above it, speed gives way to turning. With the default tuning, an error of 30 at distance 5
// gives turn 0.55 and speed 0.45; being over Slow_Turn_Angle cuts them to 0.22 and 0.135, and the
// short distance scales the speed by 0.65 to about 0.088.
AI_Orders AI_CS::Steering_Orders(float headingError, float distance, bool holding) const {
    AI_Orders o;
    const float s = Mathf::Sign(headingError);
    const float e = std::fabs(headingError);
    if (e > Min_Turn_Angle) {
        o.turn = s * Mathf::Lerp(Min_Turn_Rate, Max_Turn_Rate, e / Pivot_Turn_Angle);
        float speed = holding ? 0.0f : Mathf::Clamp(Max_Speed_Rate - std::fabs(o.turn), 0.0f, Max_Speed_Rate);
        if (e > Slow_Turn_Angle) {
            speed *= Min_Speed_Rate;
            o.turn *= Slow_Turn_Rate;
            o.slowTurn = true;
        }
        o.speed = speed * Mathf::Lerp(Min_Speed_Rate, 1, distance / 10);
    } else {
        // Driving straight, the speed grows with the distance to the steering point: at 25 the
        // default rates give 0.65.
        o.speed = holding ? 0.0f : Mathf::Lerp(Min_Speed_Rate, Max_Speed_Rate, distance / 50);
    }
    return o;
}

// Picks one steering point by priority: the enemy while approaching with faceEnemy set, the look
// point while staying, else the next corner of the agent's path. An approaching tank without
// faceEnemy still turns along its path but gets no speed, because Approach_Flag counts as holding.
void AI_CS::Auto_Drive() {
    const Transform& self = transform();
    Vector3 point;
    const bool facing = Approach_Flag && faceEnemy && targetTransform;
    if (facing) {
        point = targetTransform.transform()->position();
    } else if (isStaying) {
        point = lookPos;
    } else {
        // No path yet, or already there: last frame's orders stay in force. With no way at all
        // (the destination cannot be reached) the tank stands instead of driving on blind.
        NavMeshAgent* agent = thisAgent.get();
        if (!agent) return;
        const std::vector<Vector3> corners = agent->path();
        if (corners.size() < 2) {
            if (!agent->pathPending() && agent->pathStatus() == NavMeshPathStatus::PathInvalid)
                Speed_Order = Turn_Order = 0;
            return;
        }
        // Corner 0 is where the path starts, so corner 1 is the first point to steer for.
        point = corners[1];
    }
    const float error = Heading_Error(self.InverseTransformPoint(point), facing, faceOffestAngle);
    const AI_Orders o = Steering_Orders(error, Vector3::Distance(self.position(), point), Approach_Flag || isStaying);
    Turn_Order = o.turn;
    Speed_Order = o.speed;
    Slow_Turn_Flag = o.slowTurn;
}

// ---------------------------------------------------------------------------------------
// Start-up
// ---------------------------------------------------------------------------------------

namespace {
/// The settings block from a spawn point or a tank's identity (their fields share the names).
template <class Source> void Copy_Settings(AI_CS& ai, const Source& s) {
    ai.wayPointPack = s.WayPoint_Pack;
    ai.patrolType = s.Patrol_Type;
    ai.followTarget = s.Follow_Target;
    ai.No_Attack = s.No_Attack;
    ai.Visibility_Radius = s.Visibility_Radius;
    ai.approachDistance = s.Approach_Distance;
    ai.OpenFire_Distance = s.OpenFire_Distance;
    ai.lostCount = s.Lost_Count;
    ai.faceEnemy = s.Face_Enemy;
    ai.faceOffestAngle = s.Face_Offest_Angle;
    ai.aiStateText = s.AI_State_Text;
    ai.Tank_Name = s.Tank_Name;
}
}  // namespace

void AI_CS::Variables_Settings() {
    // A spawned tank's identity took its spawn point's settings when it was created.
    if (const Event_Controller_CS* e = Overwriting_Spawn(transform())) Copy_Settings(*this, *e);
    else if (const auto* t = GetComponentInParent<Tank_ID_Control_CS>(true)) Copy_Settings(*this, *t);
    // Refilled here because the settings may have replaced lostCount; the patience would otherwise
    // start from the field's default.
    Losing_Count = lostCount;
}

void AI_CS::Start() {
    Transform& self = transform();
    mainTransform = ObjectRef(self.parent());
    Variables_Settings();
    if (!Eye_Transform) Eye_Transform = ObjectRef(self.Find("AI_Eye"));
    if (!Eye_Transform) {
        Log::Error("'AI_Eye' can not be found. " + self.root()->gameObject().name());
        Destroy(this);
    }
    handScript = GetComponentInChildren<AI_Hand_CS>(true);
    initialPos = self.localPosition();
    thisAgent = GetComponent<NavMeshAgent>();
    // The template keeps the agent off until the AI owns it: it only plans, the drive moves the tank.
    if (NavMeshAgent* agent = thisAgent.get()) {
        // Both flags are cleared before the enabling below, so an agent switched on here starts
        // without control of the transform.
        agent->updatePosition = false;
        agent->updateRotation = false;
        if (!agent->enabled()) agent->SetEnabled(true);
    }
    if (Component* text = aiStateText.get()) {
        if (Tank_Name.empty()) Tank_Name = self.root()->gameObject().name();
        // The state text's own component comes with the HUD; it is found by its registered name.
        if (const TypeInfo* type = TypeRegistry::Find("UI_AIState_Control_CS")) {
            Component* control = text->gameObject().GetComponent(*type);
            if (!control) control = text->gameObject().AddComponent(*type);
            if (control) CallOperation(*control, "Get_AI", ComponentRef(this));
        }
    }
    // The waypoint list must exist before a destination is chosen from it; nextWayPoint starts at
    // -1, so an ordered patrol steps to waypoint 0 first.
    Set_WayPoint();
    if (followTarget) Get_Follow_Transform();
    else Update_Next_WayPoint();
    // Sent last, when settings, waypoints and the first destination are in place for whoever
    // receives the AI.
    if (GameObject* body = mainTransform.get()) Deliver(*body, Msg::Get_AI, ComponentRef(this));
}

// Leaves at least one waypoint in the list. Two or more children make a patrol; a single child, or
// failing that the tank's present position, becomes a post to stand on, with a look point 100
// metres ahead along the current heading.
void AI_CS::Set_WayPoint() {
    wayPoints.clear();
    const Transform* pack = wayPointPack.transform();
    if (pack && pack->childCount() >= 2) {
        for (const Transform* child : pack->children()) wayPoints.push_back(child->position());
        return;
    }
    const Vector3 point = pack && pack->childCount() == 1 ? pack->GetChild(0)->position() : transform().position();
    wayPoints.push_back(point);
    lookPos = point + transform().forward() * 100.0f;
}

void AI_CS::Update_Next_WayPoint() {
    const int count = int(wayPoints.size());
    if (count == 0) return;
    if (patrolType == 0) {
        // Wraps at both ends: with four waypoints, 3 steps to 4 and becomes 0, while a step below
        // 0 becomes 3.
        nextWayPoint += wayPointStep;
        if (nextWayPoint >= count) nextWayPoint = 0;
        else if (nextWayPoint < 0) nextWayPoint = count - 1;
    } else if (patrolType == 1) {
        nextWayPoint = GlobalRandom().Range(0, count);
    } else if (nextWayPoint < 0 || nextWayPoint >= count) {
        // Other types keep their waypoint; one that never started patrolling takes the first.
        nextWayPoint = 0;
    }
    Destination(wayPoints[size_t(nextWayPoint)]);
}

Vector3 AI_CS::Current_WayPoint() const {
    if (wayPoints.empty()) return transform().position();
    // The clamp covers -1, when no patrol has begun, and an index left from a longer list, since
    // new settings with a leader rebuild the list without resetting the index.
    return wayPoints[size_t(Mathf::Clamp(nextWayPoint, 0, int(wayPoints.size()) - 1))];
}

// False means there is no agent, it is inactive or it refused the point; Chase_Mode relies on this
// to try a nearby point instead.
bool AI_CS::Destination(const Vector3& point) {
    NavMeshAgent* agent = thisAgent.get();
    return agent && agent->isActiveAndEnabled() && agent->SetDestination(point);
}

void AI_CS::Get_Follow_Transform() {
    followTransform = nullptr;
    GameObject* leader = followTarget.get();
    Rigidbody* body = leader ? leader->GetComponentInChildren<Rigidbody>(true) : nullptr;
    if (body) {
        // Following is measured to the object that carries the rigidbody, which may be a child of
        // followTarget.
        followTransform = ObjectRef(body->gameObject());
        return;
    }
    Log::Error("'Follow Target' has no rigidbody. AI cannot follow the target tank. " +
               transform().root()->gameObject().name());
}

// ---------------------------------------------------------------------------------------
// The frame
// ---------------------------------------------------------------------------------------

void AI_CS::Reset_Pose() {
    transform().SetLocalPosition(initialPos);
    transform().SetLocalRotation(Quaternion::identity());
}

void AI_CS::Update() {
    Reset_Pose();
    const float dt = Time::deltaTime();
    if (targetTransform) {
        // Lost_Target leaves this count at 0, so a newly set target is searched for on the next
        // frame instead of after a full second.
        searchingCount -= dt;
        if (searchingCount < 0) {
            searchingCount = 1;
            Search();
        }
    }
    if (Action_Type == 1) {
        // A target object can vanish between search ticks; Lost_Target then ends the chase and
        // releases the turret.
        if (targetTransform) Chase_Mode();
        else Lost_Target();
    } else if (followTarget) {
        following = true;
        Follow_Mode();
    } else {
        if (following) Resume_Patrol();
        WayPoint_Mode();
    }
    // Comes after the modes so that it overrides their speed; the turn order is kept, so the tank
    // can still swing round.
    if (AI_Hand_CS* hand = handScript.get(); hand && hand->Is_Working) Speed_Order = 0;
}

void AI_CS::Resume_Patrol() {
    // The leader is gone: back to the waypoints, from the first for a tank that never patrolled.
    following = false;
    // Follow mode shares this flag. WayPoint_Mode rewrites it only for a single post, so a
    // leftover true would keep a patrolling tank standing.
    isStaying = false;
    followTransform = nullptr;
    if (nextWayPoint < 0) Update_Next_WayPoint();
    else Destination(Current_WayPoint());
}

// The height is measured along the body's own up axis, so the aim point leans with a tilted hull.
Vector3 AI_CS::Aim_Point(const Transform& body, float upper) const { return body.position() + body.up() * upper; }

bool AI_CS::Sees(const Vector3& aim, const GameObject& root) const {
    const Transform* eye = Eye_Transform.transform();
    if (!eye) return false;
    const Vector3 from = eye->position();
    RaycastHit hit;
    if (!Physics::Raycast(from, (aim - from).normalized(), hit, Visibility_Radius, Layer_Mask)) return false;
    // The first thing the ray meets must belong to the target's root object; anything else in
    // between blocks the view, and a ray that meets nothing counts as unseen.
    return hit.transform && hit.transform->root() == &root.transform();
}

// One sight check, run by Update about once a second. A sighting starts the chase or refills its
// patience; a miss spends patience only during a chase, so a target not yet seen stays assigned.
void AI_CS::Search() {
    const Transform* body = targetTransform.transform();
    const Transform* eye = Eye_Transform.transform();
    if (!body || !eye) return;
    const Vector3 aim = Aim_Point(*body, AI_Upper_Offset);
    Target_Distance = Vector3::Distance(eye->position(), aim);
    GameObject* root = Target_Root_Transform.get();
    if (!root || root->CompareTag("Finish")) {
        Lost_Target();
        return;
    }
    // The distance test comes first and spares the ray for targets out of range.
    if (Target_Distance < Visibility_Radius && Sees(aim, *root)) {
        Detect_Flag = true;
        if (Action_Type == 1) {
            Losing_Count = lostCount;
        } else {
            // Zero makes Chase_Mode set its destination on its first frame, and clearing isStaying
            // lets it steer by the path instead of an old look point.
            setDestCount = 0;
            Action_Type = 1;
            isStaying = false;
            // Sent only on the change from searching to chasing, not on each later sighting.
            if (GameObject* main = mainTransform.get()) Deliver(*main, Msg::AI_Set_Lock_On, targetTransform);
        }
        return;
    }
    Detect_Flag = false;
    if (Action_Type == 1) {
        // Each missed tick costs one plus the frame time. From 20 at 60 frames a second, 19 misses
        // leave about 0.7 and the 20th drops the target.
        Losing_Count -= 1 + Time::deltaTime();
        if (Losing_Count < 0) Lost_Target();
    }
}

void AI_CS::Chase_Mode() {
    setDestCount -= Time::deltaTime();
    if (setDestCount < 0) {
        // A target off the tank's mesh (the player on a post, a tank on a roof) is chased to
        // the nearest point the tank can reach.
        const Vector3 at = targetTransform.transform()->position();
        NavMeshHit hit;
        if (!Destination(at) && thisAgent &&
            NavMesh::SamplePosition(at, hit, Chase_Reach, NavMesh::AllAreas, thisAgent->radius))
            Destination(hit.position);
        // The destination is renewed about every five seconds, so in between the tank heads for
        // where the target was.
        setDestCount = 5;
    }
    // Being close is not enough: the gun must also be able to hit, or the tank keeps driving. An
    // infinite approachDistance waives that and holds the tank at whatever distance.
    Approach_Flag = Target_Distance < approachDistance && (Can_Aim || std::isinf(approachDistance));
    Auto_Drive();
}

void AI_CS::WayPoint_Mode() {
    if (NavMeshAgent* agent = thisAgent.get();
        agent && agent->isOnNavMesh() && agent->pathStatus() == NavMeshPathStatus::PathInvalid && !agent->pathPending()) {
        // A settled but invalid path is dropped and the same waypoint requested again, so the tank
        // recovers once the place can be reached.
        agent->ResetPath();
        Destination(Current_WayPoint());
    }
    const Vector3 here = transform().position();
    if (wayPoints.size() < 2) {
        // Checked on each pass, so a tank pushed off its post by more than WayPoint_Radius drives
        // back to it.
        isStaying = Vector3::Distance(here, Current_WayPoint()) < WayPoint_Radius;
    } else if (Vector3::Distance(here, Current_WayPoint()) < WayPoint_Radius) {
        Update_Next_WayPoint();
    }
    Auto_Drive();
}

void AI_CS::Follow_Mode() {
    const Transform* leader = followTransform.transform();
    if (!leader) {
        Get_Follow_Transform();
        return;
    }
    setDestCount -= Time::deltaTime();
    if (setDestCount < 0) {
        Destination(leader->position());
        setDestCount = 2;
    }
    // Runs before the distance checks, so the cap below acts on this frame's speed, while a change
    // of isStaying takes effect on the next.
    Auto_Drive();
    const float d = Vector3::Distance(transform().position(), leader->position());
    if (isStaying) {
        // The gap between stopping below 15 metres and leaving again at 20 keeps the tank from
        // switching back and forth at one distance.
        if (d >= Follow_Dist + 5) isStaying = false;
    } else if (d < Follow_Dist) {
        isStaying = true;
    } else if (d < Follow_Dist + 5) {
        // Eases off on the way in: at 17 metres and a Max_Speed_Rate of 1 the cap is (17 - 14) /
        // 10 = 0.3.
        Speed_Order = std::min(Speed_Order, Mathf::Lerp(0, Max_Speed_Rate, (d - (Follow_Dist - 1)) / 10));
    }
    // A point far ahead of the leader makes the waiting tank turn to roughly the leader's heading,
    // not toward the leader itself.
    if (isStaying) lookPos = leader->position() + leader->forward() * 250.0f;
}

// ---------------------------------------------------------------------------------------
// Targets
// ---------------------------------------------------------------------------------------

bool AI_CS::RayCast_Check(const TankProp& tank) {
    // This can be called from outside Update, so the pose is restored first for the ray to start
    // from the right place.
    Reset_Pose();
    Transform* body = tank.bodyTransform.transform();
    if (!body) return false;
    const MainBody_Setting_CS* settings = tank.bodyScript.get();
    return Sees(Aim_Point(*body, settings ? settings->AI_Upper_Offset : MainBody_Setting_CS().AI_Upper_Offset),
                body->root()->gameObject());
}

void AI_CS::Set_Target(const TankProp& tank) {
    Transform* body = tank.bodyTransform.transform();
    // Returning early for the same target keeps the running chase, its patience and the turret's
    // lock.
    if (!body || tank.bodyTransform == targetTransform) return;
    // Must come before the assignments below, since it clears the target fields. Action_Type stays
    // 0 until Search sees the new target.
    Lost_Target();
    targetTransform = tank.bodyTransform;
    Target_Root_Transform = ObjectRef(body->root());
    // A target without body settings (the player) is aimed at with the settings' defaults.
    const MainBody_Setting_CS defaults;
    const MainBody_Setting_CS* settings = tank.bodyScript ? tank.bodyScript.get() : &defaults;
    AI_Upper_Offset = settings->AI_Upper_Offset;
    AI_Lower_Offset = settings->AI_Lower_Offset;
}

void AI_CS::Lost_Target() {
    Action_Type = 0;
    searchingCount = 0;
    setDestCount = 0;
    targetTransform = nullptr;
    Target_Root_Transform = nullptr;
    Detect_Flag = Approach_Flag = isStaying = false;
    Losing_Count = lostCount;
    if (GameObject* main = mainTransform.get()) Deliver(*main, Msg::AI_Reset_Lock_On);
    // The agent may still be heading for the lost target, so a patrol is sent back to its
    // waypoint. A follower needs no call here: setDestCount is 0, so Follow_Mode sets a new
    // destination itself.
    if (!followTarget) Destination(Current_WayPoint());
}

// ---------------------------------------------------------------------------------------
// Settings, getting free, the broken hull
// ---------------------------------------------------------------------------------------

void AI_CS::Change_AI_Settings(Event_Controller_CS* event) {
    if (!event) return;
    wayPointPack = event->New_WayPoint_Pack;
    patrolType = event->New_Patrol_Type;
    followTarget = event->New_Follow_Target;
    No_Attack = event->New_No_Attack;
    Visibility_Radius = event->New_Visibility_Radius;
    approachDistance = event->New_Approach_Distance;
    OpenFire_Distance = event->New_OpenFire_Distance;
    lostCount = event->New_Lost_Count;
    faceEnemy = event->New_Face_Enemy;
    faceOffestAngle = event->New_Face_Offest_Angle;
    Set_WayPoint();
    if (followTarget) {
        Get_Follow_Transform();
    } else {
        nextWayPoint = -1;
        wayPointStep = 1;
        Update_Next_WayPoint();
    }
    Action_Type = 0;
    // Runs after the new values are in, so the patience refills from the new lostCount and the
    // destination comes from the new waypoints.
    Lost_Target();
}

void AI_CS::Escape_Stuck() {
    if (followTarget) return;
    // The flag is tested first, so no second obstacle is placed while one is pending. A chasing
    // tank that places none does nothing in this call.
    if (!obstacleFlag && GlobalRandom().Range(0, 3) == 0) {
        obstacleFlag = true;
        const AI_Hand_CS* hand = handScript.get();
        const Vector3 at = hand ? hand->transform().position() : transform().position();
        GameObject* obstacle = GameObject::Create("Obstacle_Object");
        obstacle->transform().SetPositionAndRotation(at, transform().rotation() * Quaternion::Euler(0, 45, 0));
        // Carving cuts the obstacle out of the navigation mesh, which makes paths lead around the
        // spot.
        obstacle->AddComponent<NavMeshObstacle>()->carving = true;
        obstacle->AddComponent<Delete_Timer_CS>()->Count = 20;
        StartCoroutine(Obstacle_Timer());
        return;
    }
    if (Action_Type == 0) Update_Next_WayPoint();
}

Routine AI_CS::Obstacle_Timer() {
    // Matches the Count given to the obstacle's delete timer, so another may be placed once that
    // time is up.
    co_await WaitForSeconds{20};
    obstacleFlag = false;
}

void AI_CS::MainBodyBroken_Linkage() {
    // The text is told first, while the AI object and its reference to the widget still exist.
    if (Component* text = aiStateText.get()) Deliver(text->gameObject(), Msg::Dead);
    Destroy(&gameObject());
}

REGISTER_COMPONENT(AI_CS,
                   Fields(wayPointPack, patrolType, followTarget, No_Attack, Visibility_Radius, approachDistance,
                          OpenFire_Distance, lostCount, faceEnemy, faceOffestAngle, aiStateText, Tank_Name,
                          Eye_Transform, WayPoint_Radius, Min_Turn_Angle, Pivot_Turn_Angle, Slow_Turn_Angle,
                          Slow_Turn_Rate, Min_Turn_Rate, Max_Turn_Rate, Min_Speed_Rate, Max_Speed_Rate, Stuck_Count,
                          Direct_Fire, Fire_Angle, Fire_Count, Bullet_Type, Speed_Order, Turn_Order, Slow_Turn_Flag,
                          Action_Type, Detect_Flag, Approach_Flag, Target_Distance, Target_Root_Transform,
                          AI_Upper_Offset, AI_Lower_Offset, Can_Aim, Losing_Count),
                   Operations(Lost_Target, Change_AI_Settings, Escape_Stuck, MainBodyBroken_Linkage));

}  // namespace Ferrowin::AVK
