#pragma once
// AI_CS: the vehicle AI on a tank's AI object (a child of the body). It never moves the tank:
// every frame it works out a speed order and a turn order that the drive (Drive_Control_CS,
// Steer_Wheel_CS) turns into wheel torques under input type 10. It plans with the navigation
// agent on its object, patrols waypoints (in order or at random) or follows a leader tank,
// watches for the target the battle controller assigns (Set_Target), chases it, hands it to
// the turret ("AI_Set_Lock_On" / "AI_Reset_Lock_On") and keeps the flags the cannon and the
// state text read. The hand (AI_Hand_CS, below the AI object) stops the tank while it pushes
// against a body and asks it to get free (Escape_Stuck).
//
// Frame: the AI object is put back at its start pose under the body; a search tick (one sight
// ray) runs once a second while there is a target; then chase, follow or waypoint mode, each
// ending in the steering law (Auto_Drive). Angles in degrees, distances in metres.
#include "game/vehicle_kit/body/game_controller.h"
#include "game/vehicle_kit/body/messages.h"
#include "platform/loop.h"
#include "platform/navigation.h"
#include "platform/scene.h"

#include <string>
#include <vector>

namespace Ferrowin::AVK {

class AI_Hand_CS;
class Event_Controller_CS;

/// One frame's drive orders.
struct AI_Orders {
    float speed = 0;
    float turn = 0;
    bool slowTurn = false;
};

class AI_CS : public bw::Behaviour, public AI_Drive_Orders {
public:
    AI_CS() { Slow_Turn_Rate = 0.4f; }

    // ---- settings block: copied at start from the spawn point or the tank's identity, and
    // replaced by Change_AI_Settings ----
    bw::ObjectRef wayPointPack;       ///< its direct children are the waypoints, in child order
    int patrolType = 1;               ///< 0 in order, 1 at random, other values keep the waypoint
    bw::ObjectRef followTarget;       ///< a tank to follow instead of patrolling
    bool No_Attack = false;           ///< never given a target by the battle controller
    float Visibility_Radius = 512;    ///< sight range
    float approachDistance = 256;     ///< stops this close to a target the gun can hit
    float OpenFire_Distance = 512;    ///< kept with the settings; nothing reads it
    float lostCount = 20;             ///< patience, in search ticks, once the target is out of sight
    bool faceEnemy = false;           ///< while holding near the target, turn the hull to it
    float faceOffestAngle = 0;        ///< ... holding it this many degrees off the hull's axis
    bw::ComponentRef aiStateText;     ///< the state text widget (start-up only)
    std::string Tank_Name;            ///< name the state text shows; the root's name when empty

    // ---- tuning (template) ----
    bw::ObjectRef Eye_Transform;      ///< sight origin; the child "AI_Eye" when empty
    float WayPoint_Radius = 5;
    float Min_Turn_Angle = 1;
    float Pivot_Turn_Angle = 60;
    float Slow_Turn_Angle = 15;
    float Min_Turn_Rate = 0.1f;
    float Max_Turn_Rate = 1;
    float Min_Speed_Rate = 0.3f;
    float Max_Speed_Rate = 1;
    float Stuck_Count = 3;            ///< seconds of hand contact before it tries to get free
    bool Direct_Fire = true;          ///< the cannon checks a clear line of fire before Can_Aim
    float Fire_Angle = 2;             ///< open-fire angle handed to the turret and gun
    float Fire_Count = 0.5f;          ///< seconds on target before the cannon fires
    int Bullet_Type = 0;              ///< 0 armour-piercing, 1 high-explosive

    // ---- what other parts read (Speed_Order, Turn_Order, Slow_Turn_Flag: AI_Drive_Orders) ----
    int Action_Type = 0;              ///< 0 search (patrol or follow), 1 chase
    bool Detect_Flag = false;         ///< the target was in sight at the last search tick
    bool Approach_Flag = false;       ///< within approach distance of a target it can hit: holds
    float Target_Distance = 0;        ///< eye to aim point at the last search tick
    bw::ObjectRef Target_Root_Transform;  ///< root object of the target tank
    float AI_Upper_Offset = 1.5f;     ///< aiming heights copied from the target's body settings
    float AI_Lower_Offset = 0.3f;
    bool Can_Aim = false;             ///< written by the cannon: the gun can hit the target now
    float Losing_Count = 20;          ///< patience left while the target is out of sight

    // ---- operations ----
    /// Takes a tank as the new target (after dropping the old one) unless it is the target.
    void Set_Target(const TankProp& tank);
    /// Whether the eye sees that tank now (one ray).
    bool RayCast_Check(const TankProp& tank);
    /// Forgets the target; the turret is released and the patrol resumes.
    void Lost_Target();
    /// Replaces the settings block from an event's New_ fields and restarts the patrol.
    void Change_AI_Settings(Event_Controller_CS* event);
    /// Called by the hand after Stuck_Count seconds of contact: one chance in three to carve a
    /// 20-second obstacle in front; otherwise a patrolling tank moves on to its next waypoint.
    void Escape_Stuck();
    /// The hull broke: "Dead" to the state text, and the AI object goes.
    void MainBodyBroken_Linkage();

    // ---- read-outs ----
    bw::GameObject* Target() const { return targetTransform.get(); }
    int Next_WayPoint() const { return nextWayPoint; }
    const std::vector<bw::Vector3>& WayPoints() const { return wayPoints; }
    bool Is_Staying() const { return isStaying; }
    bool Obstacle_Flag() const { return obstacleFlag; }
    bw::Vector3 Look_Pos() const { return lookPos; }
    bw::GameObject* Follow_Transform() const { return followTransform.get(); }
    static constexpr int Layer_Mask = -1029;  ///< every layer but 2 and 10
    static constexpr float Follow_Dist = 15;
    static constexpr float Chase_Reach = 50;  ///< how far from an off-mesh target its nearest mesh point may lie

    // ---- the steering law, as pure functions ----
    /// Heading error of a point given in the AI object's frame: the unsigned angle from local
    /// forward to (x, z), signed by x (x = 0 counts as right); facing the enemy takes the
    /// offset off toward the point's side.
    static float Heading_Error(const bw::Vector3& local, bool facing = false, float offset = 0);
    /// Orders from this AI's tuning for a heading error and a distance to the steering point;
    /// `holding` (approaching or staying) turns without driving.
    AI_Orders Steering_Orders(float headingError, float distance, bool holding) const;

    void Start() override;
    void Update() override;

private:
    void Variables_Settings();
    void Set_WayPoint();
    void Update_Next_WayPoint();
    void Get_Follow_Transform();
    void Search();
    void Chase_Mode();
    void WayPoint_Mode();
    void Follow_Mode();
    void Auto_Drive();
    void Reset_Pose();
    void Resume_Patrol();
    bw::Vector3 Current_WayPoint() const;
    bool Destination(const bw::Vector3& point);
    bw::Vector3 Aim_Point(const bw::Transform& body, float upper) const;
    bool Sees(const bw::Vector3& aim, const bw::GameObject& root) const;
    bw::Routine Obstacle_Timer();

    bw::ObjectRef mainTransform;
    bw::Ref<bw::NavMeshAgent> thisAgent;
    bw::Vector3 initialPos{0, 0, 0};
    std::vector<bw::Vector3> wayPoints;
    bw::Vector3 lookPos{0, 0, 0};
    bw::ObjectRef followTransform;
    bw::ObjectRef targetTransform;
    int nextWayPoint = -1;
    int wayPointStep = 1;
    float searchingCount = 0;
    float setDestCount = 0;
    bool isStaying = false;
    bool obstacleFlag = false;
    bool following = false;  // follow mode ran last frame (its leader may vanish)
    bw::Ref<AI_Hand_CS> handScript;
};

}  // namespace Ferrowin::AVK
