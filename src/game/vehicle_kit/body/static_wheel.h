#pragma once
// Static_Wheel_CS: an idler, sprocket or support wheel without physics that spins with the
// reference wheel of its side: from the static track's computed spin, or from the scrolling
// track's reference wheel, scaled by the ratio of the two radii. It spins only while the body
// is rendered, and stops for good (keeping only its collider) when its side's track breaks.
#include "platform/scene.h"

namespace Ferrowin::AVK {

class MainBody_Setting_CS;
class Static_Track_CS;
class Track_Scroll_CS;

class Static_Wheel_CS : public bw::Behaviour {
public:
    float Radius_Offset = 0;

    // Messages.
    void Get_MainScript(bw::ComponentRef script);
    void Get_Static_Track(bw::ComponentRef track);
    void Get_Track_Scroll(bw::ComponentRef scroll);
    void TrackBroken_Linkage(int side);

    bool Is_Left() const { return isLeft; }
    float Rate() const { return rate; }
    bool With_Static_Track() const { return withStaticTrack; }

    void Awake() override;
    void Start() override;
    void Update() override;

private:
    bw::Transform* thisTransform = nullptr;
    bool isLeft = false;
    float rate = 0;
    bw::Ref<MainBody_Setting_CS> mainScript;
    bw::Ref<Static_Track_CS> trackScript;
    bw::Ref<Track_Scroll_CS> scrollScript;
    bool withStaticTrack = false;
    float previousReferenceAng = 0;
};

}  // namespace Ferrowin::AVK
