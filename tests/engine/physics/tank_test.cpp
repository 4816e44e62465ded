#include "physics_fixture.h"
#include "tank_rig.h"
#include <chrono>
#include <cstdio>
#include <cstdlib>
namespace bw::test {
namespace {
using Tank = PhysicsTest;
TEST_F(Tank, ExploreWheels) {
    Ground(0, 2000);
    TankRigOptions o;
    TankRig rig = BuildTank(o);
    Step(100);
    rig.Drive(1, -1);
    Vector3 start = rig.hull->position();
    for (int i = 0; i < 250; ++i) { Step(1); if (i % 50 == 0) printf("pivot t %d v %f yaw %f pos %f %f\n", i, rig.ForwardSpeed(), rig.YawRate(), rig.hull->position().x-start.x, rig.hull->position().z-start.z); }
}
TEST_F(Tank, ExploreTracks) {
    Ground(0, 4000);
    TankRigOptions o;
    o.tracks = true;
    if (getenv("PM")) o.pieceMass = atof(getenv("PM"));
    if (getenv("IT")) o.pieceIterations = atoi(getenv("IT"));
    if (getenv("TQ")) o.torque = atof(getenv("TQ"));
    TankRig rig = BuildTank(o);
    printf("pieces %zu joints %zu gap0 %f\n", rig.pieces.size(), rig.trackJoints.size(), rig.MaxTrackGap());
    Step(1);
    printf("gap after 1 %f\n", rig.MaxTrackGap());
    for (int i = 0; i < 100; ++i) { Step(1); if (i % 20 == 0) printf("settle %d gap %f y %f\n", i, rig.MaxTrackGap(), rig.hull->position().y); }
    rig.Drive(1, 1);
    auto t0 = std::chrono::steady_clock::now();
    float worst = 0;
    for (int i = 0; i < 600; ++i) { Step(1); worst = std::max(worst, rig.MaxTrackGap()); if (i % 50 == 0) { float xmin=1e9,xmax=-1e9,ymin=1e9,ymax=-1e9; for (auto* p : rig.pieces) { Vector3 l = rig.hull->transform().InverseTransformPoint(p->position()); float ax = std::fabs(l.x); xmin=std::min(xmin,ax); xmax=std::max(xmax,ax); ymin=std::min(ymin,l.y); ymax=std::max(ymax,l.y);} { int bi=0; float bg=0; for (size_t k=0;k<rig.trackJoints.size();++k){ auto* j=rig.trackJoints[k]; float g=(j->anchorWorld()-j->connectedAnchorWorld()).magnitude(); if(g>bg){bg=g;bi=int(k);} } Vector3 l = rig.hull->transform().InverseTransformPoint(rig.trackJoints[bi]->anchorWorld()); printf("   worst joint %d at %f %f %f\n", bi, l.x,l.y,l.z);} printf("t %d v %f gap %f worst %f y %f intact %d ms %f |x| %f..%f y %f..%f wheelspin %f\n", i, rig.ForwardSpeed(), rig.MaxTrackGap(), worst, rig.hull->position().y, rig.TracksIntact(), physics.stats().stepMs, xmin,xmax,ymin,ymax, rig.wheels[3]->angularVelocity().magnitude()); } }
    printf("wall %f s\n", std::chrono::duration<double>(std::chrono::steady_clock::now()-t0).count());
}
}
}
