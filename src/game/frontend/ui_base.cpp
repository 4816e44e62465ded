#include "game/frontend/ui_base.h"

#include "game/frontend/ads_controller.h"

#include "platform/audio.h"
#include "platform/scenes.h"
#include "platform/settings.h"
#include "platform/system.h"
#include "platform/ui.h"

namespace bw {

void UIBase::Event_ChangeScene(const std::string& str) {
    if (AdsController* ads = AdsController::Instance.get()) {
        ads->m_sceneChange.clear();
        ads->HideBanner();
    }
    Time::SetTimeScale(1);
    StartCoroutine(ChangeScene(str));
}

void UIBase::Event_ChangeMusic() {
    if (AudioListener::volume() <= 0.1f) {
        Settings::SetInt("Music", 1);
        AudioListener::SetVolume(1);
    } else {
        Settings::SetInt("Music", 0);
        AudioListener::SetVolume(0);
    }
}

void UIBase::Event_Spawn_Setting() { m_Object_Setting.Instantiate(); }

void UIBase::Event_Pause() { Time::SetTimeScale(Time::timeScale() >= 0.9f ? 0.0f : 1.0f); }

void UIBase::StartChangeValue(float number) {
    if (changeValue_) StopCoroutine(changeValue_);
    changeValue_ = StartCoroutine(ChangeValue(number));
}

Routine UIBase::ChangeScene(std::string str) {
    ObjectRef loading = m_Object_ImageLoading.Instantiate();
    if (loading) {
        if (Transform* t = loading->transform().Find("Load_Slider")) m_SliderNow = t->gameObject().GetComponent<Slider>();
        else if (Slider* s = loading->GetComponentInChildren<Slider>(true)) m_SliderNow = s;
    }
    if (!m_SliderNow) Log::Warning("The loading screen has no slider named Load_Slider");
    if (Slider* s = m_SliderNow.get()) s->SetValue(0);
    m_loadingComplete = false;
    auto op = SceneManager::LoadSceneAsync(str);
    op->allowSceneActivation = false;
    // The bar follows the load as it reads the scene, and runs to its end once the scene is
    // ready; the scene then activates as soon as the bar is full, with no wait of its own.
    while (!op->failed() && op->progress() < 0.9f) {
        if (Slider* s = m_SliderNow.get()) s->SetValue(Mathf::Max(s->value, op->progress()));
        co_await NextFrame{};
    }
    if (op->failed()) {
        // The scene manager logged why. The loading screen goes and the battle stays playable.
        if (changeValue_) StopCoroutine(changeValue_);
        if (GameObject* screen = loading.get()) Destroy(screen);
        m_SliderNow = nullptr;
        co_return;
    }
    StartChangeValue(1.0f);
    while (!m_loadingComplete) co_await NextFrame{};
    op->allowSceneActivation = true;
}

Routine UIBase::ChangeValue(float number) {
    float t = 0;
    while (true) {
        if (Slider* s = m_SliderNow.get()) s->SetValue(Mathf::Lerp(s->value, number, t));
        t += Time::deltaTime() / kBarRunSeconds;
        if (t > 1) {
            // The last step lands on the target, so a full bar reads exactly 1.
            if (Slider* s = m_SliderNow.get()) s->SetValue(number);
            if (number >= 0.9f) m_loadingComplete = true;
            co_return;
        }
        co_await NextFrame{};
    }
}

REGISTER_COMPONENT(UIBase, Fields(m_Object_ImageLoading, m_Object_Setting, m_SliderNow, m_loadingComplete),
                   Operations(Event_ChangeScene, Event_ChangeMusic, Event_Spawn_Setting, Event_Pause));

}  // namespace bw
