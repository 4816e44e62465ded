// What the joint warm start relies on inside Bullet's sequential impulse solver. The engine's
// solver reads and writes the solver's row pools between Bullet's own stages; if a Bullet
// upgrade changes the row layout of a hinge, the tag that ties rows to their constraint, or
// the order in which the stages run, these tests fail instead of the warm start going quietly
// wrong.
#include <btBulletDynamicsCommon.h>

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

/// A solver that looks at the rows as the engine's solver does, at the same two points.
class RowProbe : public btSequentialImpulseConstraintSolver {
public:
    btTypedConstraint* joint = nullptr;
    std::vector<int> rowsPerJoint;
    std::vector<btSolverConstraint> rows;  // as converted
    std::vector<float> finished;           // applied impulses at the finish
    float seed = 0;                        // written into every joint row after the conversion

protected:
    void convertJoints(btTypedConstraint** constraints, int numConstraints, const btContactSolverInfo& info) override {
        btSequentialImpulseConstraintSolver::convertJoints(constraints, numConstraints, info);
        rowsPerJoint.clear();
        for (int i = 0; i < numConstraints; ++i) rowsPerJoint.push_back(m_tmpConstraintSizesPool[i].m_numConstraintRows);
        rows.clear();
        for (int r = 0; r < m_tmpSolverNonContactConstraintPool.size(); ++r) {
            rows.push_back(m_tmpSolverNonContactConstraintPool[r]);
            m_tmpSolverNonContactConstraintPool[r].m_appliedImpulse = seed;
        }
    }
    btScalar solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies,
                                           const btContactSolverInfo& info) override {
        finished.clear();
        for (int r = 0; r < m_tmpSolverNonContactConstraintPool.size(); ++r)
            finished.push_back(float(m_tmpSolverNonContactConstraintPool[r].m_appliedImpulse));
        return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyFinish(bodies, numBodies, info);
    }
};

struct HingeWorld {
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    RowProbe solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};
    btBoxShape box{btVector3(0.5f, 0.5f, 0.5f)};
    std::unique_ptr<btDefaultMotionState> sa, sb;
    std::unique_ptr<btRigidBody> a, b;
    std::unique_ptr<btHingeConstraint> hinge;

    HingeWorld() {
        btVector3 inertia;
        box.calculateLocalInertia(1, inertia);
        sa = std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), btVector3(0, 0, 0)));
        sb = std::make_unique<btDefaultMotionState>(btTransform(btQuaternion::getIdentity(), btVector3(1.5f, 0, 0)));
        a = std::make_unique<btRigidBody>(1, sa.get(), &box, inertia);
        b = std::make_unique<btRigidBody>(1, sb.get(), &box, inertia);
        world.addRigidBody(a.get());
        world.addRigidBody(b.get());
        // Axis +Z through a pivot halfway between the boxes.
        hinge = std::make_unique<btHingeConstraint>(*a, *b, btVector3(0.75f, 0, 0), btVector3(-0.75f, 0, 0),
                                                    btVector3(0, 0, 1), btVector3(0, 0, 1));
        world.addConstraint(hinge.get(), true);
        solver.joint = hinge.get();
        world.setGravity(btVector3(0, 0, 0));
    }
    ~HingeWorld() {
        world.removeConstraint(hinge.get());
        world.removeRigidBody(b.get());
        world.removeRigidBody(a.get());
    }
};

TEST(BulletSolverContract, AHingeHasFiveTaggedRowsInAFixedOrder) {
    HingeWorld w;
    w.a->setAngularVelocity(btVector3(0, 0, 1));
    w.world.stepSimulation(1.0f / 50, 0, 1.0f / 50);
    ASSERT_EQ(w.solver.rowsPerJoint, std::vector<int>{5}) << "a free hinge: 3 pivot rows and 2 locked-axis rows";
    ASSERT_EQ(w.solver.rows.size(), 5u);
    for (const btSolverConstraint& r : w.solver.rows)
        EXPECT_EQ(r.m_originalContactPoint, static_cast<void*>(w.hinge.get()))
            << "each joint row names its constraint (the finish groups rows by it)";
    // Rows 0..2 hold the pivot along three orthogonal directions; rows 3 and 4 lock the two
    // axes across the hinge axis and have no linear part.
    for (int k = 0; k < 3; ++k) {
        const btVector3& n = w.solver.rows[k].m_contactNormal1;
        EXPECT_NEAR(n.length(), 1, 1e-5f) << "row " << k << " is a pivot row";
        EXPECT_LT(std::fabs(n.dot(w.solver.rows[(k + 1) % 3].m_contactNormal1)), 1e-5f) << "row " << k;
    }
    for (int k = 3; k < 5; ++k) {
        EXPECT_LT(w.solver.rows[k].m_contactNormal1.length(), 1e-6f) << "row " << k;
        EXPECT_LT(std::fabs(w.solver.rows[k].m_relpos1CrossNormal.dot(btVector3(0, 0, 1))), 1e-5f)
            << "row " << k << " turns about an axis across the hinge";
    }
}

TEST(BulletSolverContract, ALimitRowComesAfterTheFiveAndImpulsesWrittenAfterConversionReachTheFinish) {
    HingeWorld w;
    w.hinge->setLimit(-0.01f, 0.01f);
    btRigidBody* b = w.b.get();
    b->setAngularVelocity(btVector3(0, 0, 5));  // against the limit
    w.world.getSolverInfo().m_numIterations = 0;  // no iterations: the finish sees what was written
    w.solver.seed = 0.25f;
    w.world.stepSimulation(1.0f / 50, 0, 1.0f / 50);
    w.world.stepSimulation(1.0f / 50, 0, 1.0f / 50);
    ASSERT_EQ(w.solver.rowsPerJoint, std::vector<int>{6}) << "the limit adds a sixth row at the end";
    ASSERT_EQ(w.solver.finished.size(), 6u);
    for (float f : w.solver.finished)
        EXPECT_FLOAT_EQ(f, 0.25f) << "Bullet no longer keeps impulses set after convertJoints: the warm start is lost";
}

}  // namespace
