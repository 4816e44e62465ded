#pragma once
// The battle's game-over step on the kit's HUD: when the player dies it stops the fire,
// shows the kills and the pay so far, pays them, and sets the level to replay.
#include "platform/fps_kit.h"

namespace bw {

class BattleHud : public fps::Hud {
public:
    void OnGameOver() override;
};

}  // namespace bw
