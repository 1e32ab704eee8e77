/*
 * Checks the benchmark scene made by BenchmarkCreateFunc. The factory leaves every world part
 * null, and initPhysics builds the world. Scene 1 gets a sweep-and-prune broadphase, a static
 * ground and forty 10 x 10 layers of boxes; other scene numbers get the ground alone. exitPhysics
 * must null every part, survive repeated calls and leave later steps harmless. The broadphase's
 * protected settings are read through AxisSweepPeek, and MakeScene supplies the scene-1 instance
 * that most tests share.
 */
#include "physics/BenchmarkDemo.h"

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <LinearMath/btPoolAllocator.h>
#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Reads what btAxisSweep3 keeps to itself, through a pointer to its
// protected members formed in a derived class.
struct AxisSweepPeek : btAxisSweep3 {
    // &AxisSweepPeek::m_x has the type of a member of the base that declares it, so it applies to
    // any btAxisSweep3. Naming it through the derived class satisfies the protected access rule,
    // and no AxisSweepPeek object is ever made.
    static unsigned short MaxHandles(const btAxisSweep3& b) { return b.*(&AxisSweepPeek::m_maxHandles); }
    static bool OwnsPairCache(const btAxisSweep3& b) { return b.*(&AxisSweepPeek::m_ownsPairCache); }
    static bool HasRaycastAccelerator(const btAxisSweep3& b) {
        // A broadphase built with a raycast accelerator keeps a non-null pointer to it.
        return b.*(&AxisSweepPeek::m_raycastAccelerator) != nullptr;
    }
    static btVector3 WorldMin(const btAxisSweep3& b) { return b.*(&AxisSweepPeek::m_worldAabbMin); }
    static btVector3 WorldMax(const btAxisSweep3& b) { return b.*(&AxisSweepPeek::m_worldAabbMax); }
};

// Scene 1 is the one that builds the boxes. The factory's result is cast to BenchmarkDemo so the
// tests can read its members, and the unique_ptr deletes it at the end of the scope.
std::unique_ptr<BenchmarkDemo> MakeScene() {
    CommonExampleOptions options;
    options.sceneNumber = 1;
    return std::unique_ptr<BenchmarkDemo>(static_cast<BenchmarkDemo*>(BenchmarkCreateFunc(options)));
}

// Compares component by component within 1e-4, since positions and extents are float sums that
// need not match bit for bit.
void ExpectNear(const btVector3& got, const btVector3& want, const char* what) {
    EXPECT_NEAR(got.x(), want.x(), 1e-4) << what;
    EXPECT_NEAR(got.y(), want.y(), 1e-4) << what;
    EXPECT_NEAR(got.z(), want.z(), 1e-4) << what;
}

}  // namespace

TEST(BenchmarkDemoTest, FactoryMakesASceneWithoutAWorld) {
    CommonExampleOptions options;
    options.sceneNumber = 3;
    std::unique_ptr<BenchmarkDemo> scene(static_cast<BenchmarkDemo*>(BenchmarkCreateFunc(options)));
    EXPECT_EQ(scene->m_guiHelper, nullptr);
    EXPECT_EQ(scene->m_sceneNumber, 3);
    EXPECT_EQ(scene->m_dynamicsWorld, nullptr);
    EXPECT_EQ(scene->m_broadphase, nullptr);
    EXPECT_EQ(scene->m_dispatcher, nullptr);
    EXPECT_EQ(scene->m_solver, nullptr);
    EXPECT_EQ(scene->m_collisionConfiguration, nullptr);
    EXPECT_EQ(scene->m_pickedBody, nullptr);
    EXPECT_EQ(scene->m_pickedConstraint, nullptr);
    EXPECT_EQ(scene->m_collisionShapes.size(), 0);

    // Scenes other than 1 get the world and the ground alone.
    scene->initPhysics();
    // Scene 3 takes the branch without boxes: only the ground is in the world and no box shape is
    // made.
    ASSERT_NE(scene->m_dynamicsWorld, nullptr);
    EXPECT_EQ(scene->m_dynamicsWorld->getNumCollisionObjects(), 1);
    EXPECT_EQ(scene->m_boxShape, nullptr);
}

TEST(BenchmarkDemoTest, InitPhysicsBuildsTheGroundAndFortyLayersOfBoxes) {
    std::unique_ptr<BenchmarkDemo> scene = MakeScene();
    scene->initPhysics();
    btDiscreteDynamicsWorld* world = scene->m_dynamicsWorld;
    ASSERT_NE(world, nullptr);

    // The world and the parts it was built on.
    EXPECT_EQ(world->getDispatcher(), scene->m_dispatcher);
    EXPECT_EQ(world->getBroadphase(), scene->m_broadphase);
    EXPECT_EQ(world->getConstraintSolver(), scene->m_solver);
    // Exact comparison holds because both sides come from the same float literals.
    EXPECT_EQ(world->getGravity(), btVector3(0, -9.8f, 0));
    EXPECT_EQ(world->getSolverInfo().m_numIterations, 5);
    // The mode must be the library default with friction-direction caching added, and the next
    // line pins that combined value so a change in the library default shows up.
    EXPECT_EQ(world->getSolverInfo().m_solverMode,
              btContactSolverInfo().m_solverMode | SOLVER_ENABLE_FRICTION_DIRECTION_CACHING);
    EXPECT_EQ(world->getSolverInfo().m_solverMode, 292);
    // Both pools are capped at 40000 entries, far above the 4001 bodies.
    EXPECT_EQ(scene->m_collisionConfiguration->getPersistentManifoldPool()->getMaxCount(), 40000);
    EXPECT_EQ(scene->m_collisionConfiguration->getCollisionAlgorithmPool()->getMaxCount(), 40000);

    const btAxisSweep3* sweep = dynamic_cast<const btAxisSweep3*>(scene->m_broadphase);
    ASSERT_NE(sweep, nullptr);
    // The handle count is set to 4128, which leaves room for the 4001 objects, and the broadphase
    // reserves one more handle as a sentinel.
    EXPECT_EQ(AxisSweepPeek::MaxHandles(*sweep), 4128 + 1) << "4128 handles and the sentinel";
    ExpectNear(AxisSweepPeek::WorldMin(*sweep), btVector3(-1000, -1000, -1000), "world minimum");
    ExpectNear(AxisSweepPeek::WorldMax(*sweep), btVector3(1000, 1000, 1000), "world maximum");
    EXPECT_TRUE(AxisSweepPeek::HasRaycastAccelerator(*sweep));
    // The broadphase does not delete the cache it was given; the next two checks tie that cache to
    // m_pairCache, which the scene frees itself.
    EXPECT_FALSE(AxisSweepPeek::OwnsPairCache(*sweep)) << "the scene releases the pair cache itself";
    EXPECT_NE(dynamic_cast<btHashedOverlappingPairCache*>(scene->m_broadphase->getOverlappingPairCache()), nullptr);
    EXPECT_EQ(scene->m_broadphase->getOverlappingPairCache(), scene->m_pairCache);

    // The ground first: static, its top face at y = 0, its shape the only one listed.
    ASSERT_EQ(world->getNumCollisionObjects(), 4001);
    ASSERT_EQ(scene->m_collisionShapes.size(), 1);
    const btRigidBody* ground = btRigidBody::upcast(world->getCollisionObjectArray()[0]);
    ASSERT_NE(ground, nullptr);
    EXPECT_TRUE(ground->isStaticObject());
    EXPECT_EQ(ground->getInvMass(), 0.0f);
    EXPECT_EQ(ground->getCollisionShape(), scene->m_collisionShapes[0]);
    // A half height of 50 with the centre at y = -50 puts the top face at y = 0.
    ExpectNear(static_cast<const btBoxShape*>(ground->getCollisionShape())->getHalfExtentsWithMargin(),
               btVector3(250, 50, 250), "ground half extents");
    ExpectNear(ground->getWorldTransform().getOrigin(), btVector3(0, -50, 0), "ground centre");
    EXPECT_NE(ground->getMotionState(), nullptr);

    // Then the boxes, layer by layer, row by row along z, along x in a row.
    const btCollisionShape* boxShape = scene->m_boxShape;
    ASSERT_NE(boxShape, nullptr);
    ExpectNear(static_cast<const btBoxShape*>(boxShape)->getHalfExtentsWithMargin(), btVector3(1, 1, 1),
               "box half extents");
    // Each layer is shifted by 0.2 along both x and z, so layer k starts at -15 + 0.2k.
    double shift = 0;
    for (int k = 0; k < 40; ++k, shift += 0.2) {
        for (int j = 0; j < 10; ++j) {
            for (int i = 0; i < 10; ++i) {
                // The ground takes slot 0, so box (i, j, k) sits at 1 + 100k + 10j + i; the last
                // box, (9, 9, 39), is at index 4000.
                const int index = 1 + k * 100 + j * 10 + i;
                const btRigidBody* box = btRigidBody::upcast(world->getCollisionObjectArray()[index]);
                ASSERT_NE(box, nullptr) << index;
                ASSERT_EQ(box->getCollisionShape(), boxShape) << index;
                // An inverse mass of 0.5 means each box has mass 2.
                ASSERT_FLOAT_EQ(box->getInvMass(), 0.5f) << index;
                ASSERT_FLOAT_EQ(box->getFriction(), 0.5f) << index;
                ASSERT_EQ(box->getUserIndex(), -1) << index;
                ASSERT_NE(box->getMotionState(), nullptr) << index;
                const btVector3 centre = box->getWorldTransform().getOrigin();
                // Boxes are 2 units wide and 3 apart. Example: for i = 9 and k = 39, x = -15 + 7.8
                // + 27 = 19.8.
                ASSERT_NEAR(centre.x(), -15 + shift + 3 * i, 1e-4) << index;
                ASSERT_NEAR(centre.y(), 2 + 3 * k, 1e-4) << index;
                ASSERT_NEAR(centre.z(), -15 + shift + 3 * j, 1e-4) << index;
            }
        }
    }
    // The first box has no shift, so its origin can be compared exactly.
    EXPECT_EQ(world->getCollisionObjectArray()[1]->getWorldTransform().getOrigin(), btVector3(-15, 2, -15));
    // y = 2 + 3 * 39 = 119, and x = z = 19.8 as traced above.
    ExpectNear(world->getCollisionObjectArray()[4000]->getWorldTransform().getOrigin(), btVector3(19.8f, 119, 19.8f),
               "last box");

    // One step moves the boxes down and leaves the ground where it is.
    scene->stepSimulation(1.0f / 60.0f);
    // Gravity acts on the top box in the first step, while the static ground keeps its exact
    // origin.
    EXPECT_LT(world->getCollisionObjectArray()[4000]->getWorldTransform().getOrigin().y(), 119.0f);
    EXPECT_EQ(ground->getWorldTransform().getOrigin(), btVector3(0, -50, 0));
}

TEST(BenchmarkDemoTest, TeardownIsSafeBeforeInitTwiceAndAfterward) {
    // Never built: nothing to step and nothing to release but empty lists.
    std::unique_ptr<BenchmarkDemo> scene = MakeScene();
    // With no world, a step and two teardowns must neither crash nor create anything.
    scene->stepSimulation(1.0f / 60.0f);
    scene->exitPhysics();
    scene->exitPhysics();
    EXPECT_EQ(scene->m_dynamicsWorld, nullptr);

    // Built, torn down twice, stepped afterwards, then destroyed.
    scene = MakeScene();
    scene->initPhysics();
    scene->stepSimulation(1.0f / 60.0f);
    scene->exitPhysics();
    // Every part the build allocated, including the shared box shape and the pair cache, is nulled
    // after teardown.
    EXPECT_EQ(scene->m_dynamicsWorld, nullptr);
    EXPECT_EQ(scene->m_solver, nullptr);
    EXPECT_EQ(scene->m_broadphase, nullptr);
    EXPECT_EQ(scene->m_dispatcher, nullptr);
    EXPECT_EQ(scene->m_collisionConfiguration, nullptr);
    EXPECT_EQ(scene->m_boxShape, nullptr);
    EXPECT_EQ(scene->m_pairCache, nullptr);
    EXPECT_EQ(scene->m_collisionShapes.size(), 0);
    // A second teardown and a step on the torn-down scene must find nothing left to touch.
    scene->exitPhysics();
    scene->stepSimulation(1.0f / 60.0f);
}

// Under the leak checker of the sanitizer build, the program fails at exit
// if any rebuild leaves something behind (the shared box shape and the pair
// cache are not in the framework's teardown).
TEST(BenchmarkDemoTest, RebuildsLeaveNothingBehind) {
    // Four full build-and-destroy cycles, so a leak in any one of them shows at exit.
    for (int build = 0; build < 4; ++build) {
        std::unique_ptr<BenchmarkDemo> scene = MakeScene();
        scene->initPhysics();
        if (build == 1) scene->initPhysics();  // a second build on one instance replaces the first
        scene->stepSimulation(1.0f / 60.0f);
        scene->stepSimulation(1.0f / 60.0f);
        // Still 4001 objects, not 8002, even after the double build of round 1.
        EXPECT_EQ(scene->m_dynamicsWorld->getNumCollisionObjects(), 4001);
    }
}
