/*
 * Two per-frame read-outs that skip an unset text, and a start-up change to an ammunition type.
 */
#include "game/frontend/menu_readouts.h"

#include "game/progression/item_data.h"
#include "platform/fps_kit.h"
#include "platform/ui.h"

#include <cmath>

namespace bw {

void ShowUiData::Update() {
    Text* text = m_textCoin.get();
    if (!text) return;
    ItemData* profile = ItemData::m_itemData.get();
    text->SetText(std::to_string(profile ? profile->m_coin : 0));
}

void ShowFPS::Update() {
    // Closes a tenth of the gap to the newest frame time. From 0 the first readings are too high:
    // at a steady 0.02 s the first shows about 500.
    deltaTime += (Time::unscaledDeltaTime() - deltaTime) * 0.1f;
    if (Text* text = fpsText.get()) {
        if (deltaTime > 0) text->SetText(std::to_string(int(std::ceil(1.0f / deltaTime))));
    }
}

void Test::Start() {
    if (!m_ammoType.empty()) fps::AmmoType::Get(m_ammoType).capacity = 50;
}

REGISTER_COMPONENT(ShowUiData, Fields(m_textCoin));
REGISTER_COMPONENT(Test, Fields(m_ammoType));
REGISTER_COMPONENT(SplashScreen);
REGISTER_COMPONENT(ShowFPS, Fields(fpsText, deltaTime));

}  // namespace bw
