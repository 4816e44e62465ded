// Look-ups and sounds shared by the kit's components.
#include "kit_internal.h"
#include "platform/audio.h"

namespace bw::fps::detail {

// A tagged object without the handler does not end the search; the whole scene is tried next. The
// result can be null, so callers have to test it.
PlayerEventHandler* FindScenePlayer() {
    if (GameObject* tagged = GameObject::FindWithTag("Player"))
        if (auto* p = tagged->GetComponent<PlayerEventHandler>()) return p;
    return GameObject::FindObjectOfType<PlayerEventHandler>();
}

void PlayClipAt(std::string_view clip, const Vector3& position) {
    if (clip.empty()) return;
    AudioClipPtr c = AudioClips::Get(clip);
    if (!c) return;
    GameObject* obj = GameObject::Create("OneShotAudio");
    obj->transform().SetPosition(position);
    // Inactive while the source is added, so that playOnAwake is already off when the object is
    // activated.
    obj->SetActive(false);
    auto* source = obj->AddComponent<AudioSource>();
    source->playOnAwake = false;
    obj->SetActive(true);
    source->PlayOneShot(c);
    // The extra tenth of a second keeps the object from going before the clip has ended.
    Destroy(obj, c->length() + 0.1f);
}

void PlayOnSource(const GameObject& object, std::string_view clip) {
    if (clip.empty()) return;
    if (auto* source = object.GetComponent<AudioSource>(); source && source->isActiveAndEnabled())
        source->PlayOneShot(clip);
}

}  // namespace bw::fps::detail
