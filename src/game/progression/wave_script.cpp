/*
 * Three small calls, registered by name, that pass on to the enemy spawner, the time scale and the
 * log; with no live spawner, asking for a wave does nothing.
 */
#include "game/progression/wave_script.h"

#include "game/progression/enemy_spawn.h"
#include "platform/loop.h"
#include "platform/system.h"

namespace bw {

void WaveScript::CreateWave() {
    if (EnemySpawn* s = EnemySpawn::m_Instance.get()) s->SpawnEnemy();
}

void WaveScript::StartEvent() { Time::SetTimeScale(1); }

void WaveScript::PrintEvent(const std::string& s) {
    Log::Info("PrintEvent: " + s + " called at: " + std::to_string(Time::realtimeSinceStartup()));
}

REGISTER_COMPONENT(WaveScript, Operations(CreateWave, StartEvent, PrintEvent));

}  // namespace bw
