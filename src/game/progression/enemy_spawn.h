#pragma once
// The battle's director: sizes each wave from its number, brings soldiers in from the pool
// (all at once or in sub-waves), requests the tank group and the gunships, and keeps the
// counters from which the end of a wave is declared and its pay computed.
#include "platform/loop.h"
#include "platform/render.h"
#include "platform/scene.h"

#include <map>
#include <string>
#include <vector>

namespace bw {

class AIManager;

/// What a wave brings, from its number w (integer arithmetic throughout).
struct WaveSize {
    int soldiers = 0;       ///< w + 3, at least 4
    int tanks = 0;          ///< 0 for w <= 1, else w / 6 + 1 in 0..10
    bool hasHelicopters = false;  ///< w > 4
    int helicopters = 0;    ///< w / 10 + 1 in 0..10 when w > 4
    float health = 1;       ///< w / 2 + 1 in 1..100
    int damage = 1;         ///< w / 10 + 1
    static WaveSize For(int w);
};

class EnemySpawn : public Behaviour {
public:
    static inline Ref<EnemySpawn> m_Instance;

    int m_nowWay = 1;
    std::vector<Material> m_list_Material;
    bool m_isRevive = false;
    std::vector<ObjectRef> m_listMove;
    std::vector<ObjectRef> listPoints;
    ObjectRef m_listEnemy;
    std::vector<ObjectRef> m_listSpawnEnemy;
    std::map<int, int> pointCheckHasEnemy;
    std::vector<ObjectRef> m_List_Tank;
    int numberOfEnemy = 0;
    bool endWay = false;
    bool m_isMyAI = false;
    Ref<AIManager> m_AIManager;
    int numberInOneWave = 0;
    int nowWaveEnemy = 0;
    std::vector<int> m_numberEnemyInWave;
    int m_int_number_AI = 0;
    int numberTankInLevel = 0;
    int numberHelicopter = 0;
    int numberCoutHelicopter = 0;
    int numberTank = 0;
    TemplateRef m_tankParent;
    ObjectRef wayPoint;
    TemplateRef m_HelicopterPrefab;
    ObjectRef m_Plane_AttackPoint;
    std::vector<ObjectRef> m_list_PointCreate_Helicopter;
    ObjectRef m_Target_Player;

    /// Starts the wave numbered m_nowWay.
    void SpawnEnemy();
    /// Brings the wave's soldiers in (all, or the first sub-wave) and advances m_nowWay.
    void SetUpDataOfEnemy();
    /// Splits the wave's soldiers into sub-waves of 10..12 and a remainder.
    void RandomWave();
    /// Brings in the next sub-wave.
    void ActiveWave();
    /// Brings in one gunship.
    void CreateHelicopter();
    /// A random spawn-point index not taken in this placement, or -1 when all are.
    int RandomPoint();
    /// The next sub-wave, 1 s of scaled time from now.
    void CallAfterToCheck();
    Routine CallAfter(float time);
    /// Ends the wave unless it has ended already (for a paused game's last kill).
    void CheckEnway();
    /// The end of the wave: pay, progress, the continue panel. Runs once per wave.
    void EndWave();
    /// The same, and `obj` is destroyed (also when the wave had already ended).
    void EndWave(GameObject* obj);

    /// The number of the wave being fought, or of the one just ended; before the first wave,
    /// the number of the wave to come. (m_nowWay already holds the next wave during a wave.)
    int waveNumber() const { return fought_ > 0 ? fought_ : m_nowWay; }
    /// Waves started in this battle.
    int wavesStarted() const { return started_; }
    /// Soldiers of the current wave that actually came (all sub-waves so far).
    int soldiersBroughtIn() const { return broughtIn_; }

    void Awake() override;
    void Start() override;
    void OnDestroy() override;

private:
    /// Brings in the soldier set up as child i; false when the pool had none to give.
    bool SetUpSoldier(int i);
    /// Takes `n` enemies that cannot come off the wave's counts, saying why, and ends the
    /// wave when nothing counted is left.
    void Uncount(int n, const std::string& why);
    void PlaceTanks(GameObject& group);
    bool CanBringHelicopters() const;
    void EndWaveSteps(GameObject* obj);
    GameObject* container() const;
    WaveSize wave_;
    int fought_ = 0;
    int started_ = 0;
    int broughtIn_ = 0;
    bool spawning_ = false;
};

}  // namespace bw
