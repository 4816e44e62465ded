#pragma once
// What the wave banner's animation calls: start a wave, resume the game, log an event.
#include "platform/scene.h"

#include <string>

namespace bw {

class WaveScript : public Behaviour {
public:
    /// Starts the wave of EnemySpawn.m_Instance.
    void CreateWave();
    /// Sets the time scale to 1.
    void StartEvent();
    /// Logs "PrintEvent: <s> called at: <seconds since start>".
    void PrintEvent(const std::string& s);
};

}  // namespace bw
