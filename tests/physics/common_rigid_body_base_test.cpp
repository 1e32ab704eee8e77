/*
 * Checks CommonRigidBodyBase, the shared base of rigid-body examples. RecordingScene builds a
 * world from parts whose destructors append to m_events, which gives the exact order in which
 * exitPhysics frees bodies, motion states, shapes and world parts. PickScene uses the base's own
 * createEmptyDynamicsWorld and createRigidBody, and FakeHelper supplies a fixed camera, a 101 x
 * 101 window and a held-key switch. Together they drive ray building, mouse picking, dragging,
 * release, rendering and the save key. m_events is shared by all the Recording types and must be
 * cleared before a recorded run.
 */
#include "physics/CommonRigidBodyBase.h"

#include <btBulletDynamicsCommon.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "TestDir.h"
#include "physics/GUIHelper.h"

namespace {

// What the teardown destroyed, in order.
std::vector<std::string> m_events;

// Logs "motion state <name>" when destroyed; the name pointer must outlive the object, which holds
// for the string literals used here.
struct RecordingMotionState : btDefaultMotionState {
    RecordingMotionState(const char* name, const btTransform& at) : btDefaultMotionState(at), name_(name) {}
    ~RecordingMotionState() override { m_events.push_back(std::string("motion state ") + name_); }
    const char* name_;
};
struct RecordingBody : btRigidBody {
    RecordingBody(const char* name, const btRigidBodyConstructionInfo& info) : btRigidBody(info), name_(name) {}
    ~RecordingBody() override { m_events.push_back(std::string("body ") + name_); }
    const char* name_;
};
// A sphere rather than a box: a box's inline virtuals, emitted here for the
// derived class, trip a false uninitialised-use warning in the library header.
struct RecordingShape : btSphereShape {
    RecordingShape(const char* name, btScalar radius) : btSphereShape(radius), name_(name) {}
    ~RecordingShape() override { m_events.push_back(std::string("shape ") + name_); }
    const char* name_;
};
// Inherits the world's constructor so it can be built from the recording parts below.
struct RecordingWorld : btDiscreteDynamicsWorld {
    using btDiscreteDynamicsWorld::btDiscreteDynamicsWorld;
    ~RecordingWorld() override { m_events.push_back("world"); }
};
// The solver, broadphase and configuration need no arguments and only add a destruction record.
struct RecordingSolver : btSequentialImpulseConstraintSolver {
    ~RecordingSolver() override { m_events.push_back("solver"); }
};
struct RecordingBroadphase : btDbvtBroadphase {
    ~RecordingBroadphase() override { m_events.push_back("broadphase"); }
};
struct RecordingDispatcher : btCollisionDispatcher {
    using btCollisionDispatcher::btCollisionDispatcher;
    ~RecordingDispatcher() override { m_events.push_back("dispatcher"); }
};
struct RecordingConfiguration : btDefaultCollisionConfiguration {
    ~RecordingConfiguration() override { m_events.push_back("configuration"); }
};

// Identity rotation with the origin at the given point.
btTransform At(btScalar x, btScalar y, btScalar z) {
    btTransform t;
    t.setIdentity();
    t.setOrigin(btVector3(x, y, z));
    return t;
}

// A world whose every part reports its destruction: a ground, a box, a body
// without a motion state, a null entry in the shape list and a constraint
// that belongs to the test.
struct RecordingScene : CommonRigidBodyBase {
    // Without a GUI helper. The destructor tears down again, which must be harmless after an
    // explicit exitPhysics.
    RecordingScene() : CommonRigidBodyBase(nullptr) {}
    ~RecordingScene() override { exitPhysics(); }

    // The configuration must exist before the dispatcher that takes it, and the world takes all
    // four parts, so the build order is fixed.
    void initPhysics() override {
        m_collisionConfiguration = new RecordingConfiguration;
        m_dispatcher = new RecordingDispatcher(m_collisionConfiguration);
        m_broadphase = new RecordingBroadphase;
        m_solver = new RecordingSolver;
        m_dynamicsWorld = new RecordingWorld(m_dispatcher, m_broadphase, m_solver, m_collisionConfiguration);

        btCollisionShape* groundShape = new RecordingShape("ground", 50);
        btCollisionShape* boxShape = new RecordingShape("box", 1);
        m_collisionShapes.push_back(groundShape);
        // A null slot between two shapes checks that teardown skips null entries in the shape
        // list.
        m_collisionShapes.push_back(nullptr);
        m_collisionShapes.push_back(boxShape);

        btRigidBody::btRigidBodyConstructionInfo groundInfo(0, new RecordingMotionState("ground", At(0, -1, 0)),
                                                            groundShape);
        m_dynamicsWorld->addRigidBody(new RecordingBody("ground", groundInfo));
        btRigidBody::btRigidBodyConstructionInfo boxInfo(1, new RecordingMotionState("box", At(0, 1, 0)), boxShape);
        box = new RecordingBody("box", boxInfo);
        m_dynamicsWorld->addRigidBody(box);
        // The bare body has no motion state, so its position comes from m_startWorldTransform
        // instead.
        btRigidBody::btRigidBodyConstructionInfo bareInfo(1, nullptr, boxShape);
        bareInfo.m_startWorldTransform = At(5, 1, 0);
        m_dynamicsWorld->addRigidBody(new RecordingBody("bare", bareInfo));

        // A single-body point-to-point constraint pinned at (0, 1, 0) in the box's frame. The
        // world holds only a pointer to it, and the test deletes it after teardown.
        constraint = new btPoint2PointConstraint(*box, btVector3(0, 1, 0));
        m_dynamicsWorld->addConstraint(constraint);
    }

    btRigidBody* box = nullptr;
    btTypedConstraint* constraint = nullptr;
};

// A front end with a camera on the z axis, looking at the box along -z
// through a 101 x 101 window, so the middle pixel looks straight ahead.
struct FakeCamera : GUICamera {
    // Eye at z = 20 looking at (0, 1, 0) with a vertical field of view of pi / 3 radians; in a 101
    // x 101 window pixel (50, 50) is the exact centre.
    btVector3 getCameraPosition() const override { return btVector3(0, 1, 20); }
    btVector3 getCameraTargetPosition() const override { return btVector3(0, 1, 0); }
    btVector3 getCameraUpVector() const override { return btVector3(0, 1, 0); }
    float getCameraVerticalFieldOfView() const override { return 1.0471976f; }
};
struct FakeRenderer : GUIRenderInterface {
    GUICamera* getActiveCamera() override { return &camera; }
    int getScreenWidth() const override { return 101; }
    int getScreenHeight() const override { return 101; }
    FakeCamera camera;
};
struct FakeApp : GUIAppInterface {
    // Reports only heldKey as held, so a test picks one modifier key at a time.
    bool isKeyHeld(int key) const override { return key == heldKey; }
    int heldKey = 0;
};
// Counts sync, render and camera-reset calls and otherwise does nothing, so tests can tell whether
// the base reached the helper.
struct FakeHelper : GUIHelper {
    void setUpAxis(int) override {}
    void createPhysicsDebugDrawer(btDiscreteDynamicsWorld*) override {}
    void autogenerateGraphicsObjects(btDiscreteDynamicsWorld*) override {}
    void syncPhysicsToGraphics(const btDiscreteDynamicsWorld*) override { ++syncs; }
    void render(const btDiscreteDynamicsWorld*) override { ++renders; }
    void resetCamera(float, float, float, float, float, float) override { ++cameraResets; }
    GUIRenderInterface* getRenderInterface() override { return &renderer; }
    GUIAppInterface* getAppInterface() override { return &app; }
    FakeRenderer renderer;
    FakeApp app;
    int syncs = 0;
    int renders = 0;
    int cameraResets = 0;
};

// The framework's default world with a large ground and a box at (0, 1, 0).
struct PickScene : CommonRigidBodyBase {
    explicit PickScene(GUIHelper* helper) : CommonRigidBodyBase(helper) {}
    ~PickScene() override { exitPhysics(); }

    // Ground of mass 0 with half extents (50, 1, 50) centred at y = -1, so its top face is at y =
    // 0. Box of mass 1 with half extent 1 centred at (0, 1, 0), so it spans z from -1 to 1.
    void initPhysics() override {
        createEmptyDynamicsWorld();
        btCollisionShape* groundShape = new btBoxShape(btVector3(50, 1, 50));
        btCollisionShape* boxShape = new btBoxShape(btVector3(1, 1, 1));
        m_collisionShapes.push_back(groundShape);
        m_collisionShapes.push_back(boxShape);
        ground = createRigidBody(0, At(0, -1, 0), groundShape);
        box = createRigidBody(1, At(0, 1, 0), boxShape);
    }

    btRigidBody* ground = nullptr;
    btRigidBody* box = nullptr;
};

// Same per-component check as elsewhere, but with a tolerance given per call, since ray maths at
// 10000 units needs a looser bound.
void ExpectNear(const btVector3& got, const btVector3& want, double tolerance, const char* what) {
    EXPECT_NEAR(got.x(), want.x(), tolerance) << what;
    EXPECT_NEAR(got.y(), want.y(), tolerance) << what;
    EXPECT_NEAR(got.z(), want.z(), tolerance) << what;
}

}  // namespace

TEST(CommonRigidBodyBaseTest, TeardownFreesBodiesBeforeShapesAndTheWorldBeforeItsParts) {
    // Clears what earlier tests may have left in the shared log.
    m_events.clear();
    RecordingScene scene;
    scene.initPhysics();
    scene.stepSimulation(1.0f / 60.0f);
    scene.exitPhysics();
    const std::vector<std::string> want = {
        "body bare",                           // last added first; it has no motion state
        "motion state box",     "body box",     "motion state ground", "body ground",
        "shape ground",         "shape box",    // first to last, the null entry skipped
        "world",                "solver",       "broadphase",          "dispatcher", "configuration",
    };
    EXPECT_EQ(m_events, want);
    EXPECT_EQ(scene.m_dynamicsWorld, nullptr);
    EXPECT_EQ(scene.m_solver, nullptr);
    EXPECT_EQ(scene.m_broadphase, nullptr);
    EXPECT_EQ(scene.m_dispatcher, nullptr);
    EXPECT_EQ(scene.m_collisionConfiguration, nullptr);
    EXPECT_EQ(scene.m_collisionShapes.size(), 0);

    // The constraint only left the world; its owner releases it.
    delete scene.constraint;

    // Nothing is left for a second teardown or a step.
    m_events.clear();
    // The pointers are null and the lists empty, so neither call may destroy anything twice.
    scene.exitPhysics();
    scene.stepSimulation(1.0f / 60.0f);
    EXPECT_TRUE(m_events.empty());
}

// Nothing is built, so each entry point must see the null world and return false, null or do
// nothing.
TEST(CommonRigidBodyBaseTest, WithoutAWorldEveryOperationDoesNothing) {
    FakeHelper helper;
    PickScene scene(&helper);
    scene.stepSimulation(1.0f / 60.0f);
    scene.renderScene();
    scene.physicsDebugDraw(1);
    scene.debugDraw(1);
    EXPECT_FALSE(scene.pickBody(btVector3(0, 1, 20), btVector3(0, 1, -20)));
    EXPECT_FALSE(scene.movePickedBody(btVector3(0, 1, 20), btVector3(0, 1, -20)));
    // This key code with state 1 saves the world in the save-key test; here there is no world to
    // save.
    EXPECT_FALSE(scene.keyboardCallback(65282, 1));
    // With no world, and here no shape, no body is made.
    EXPECT_EQ(scene.createRigidBody(1, At(0, 0, 0), nullptr), nullptr);
    scene.removePickingConstraint();
    scene.exitPhysics();
    scene.exitPhysics();
    // None of the no-op calls may reach the helper.
    EXPECT_EQ(helper.syncs + helper.renders + helper.cameraResets, 0);
}

// Builds with no GUI helper, so the world, body and camera defaults of the base can be checked
// without a front end.
TEST(CommonRigidBodyBaseTest, DefaultWorldAndRigidBodies) {
    PickScene scene(nullptr);
    scene.initPhysics();
    ASSERT_NE(scene.m_dynamicsWorld, nullptr);
    EXPECT_EQ(scene.m_dynamicsWorld->getGravity(), btVector3(0, -10, 0));
    EXPECT_NE(dynamic_cast<btDbvtBroadphase*>(scene.m_broadphase), nullptr);
    EXPECT_EQ(scene.m_dynamicsWorld->getNumCollisionObjects(), 2);

    EXPECT_TRUE(scene.ground->isStaticObject());
    // Mass 0 makes the ground static, with zero inverse inertia.
    EXPECT_EQ(scene.ground->getInvInertiaDiagLocal(), btVector3(0, 0, 0));
    EXPECT_EQ(scene.box->getInvMass(), 1.0f);
    // A box of mass 1 and half extent 1 has inertia 1/12 * (2^2 + 2^2) = 2/3 per axis, so the
    // inverse is 1.5.
    ExpectNear(scene.box->getInvInertiaDiagLocal(), btVector3(1.5f, 1.5f, 1.5f), 1e-5, "unit box of mass 1");
    for (const btRigidBody* body : {scene.ground, scene.box}) {
        EXPECT_EQ(body->getUserIndex(), -1);
        EXPECT_NE(body->getMotionState(), nullptr);
    }
    // Without a front end there is no ray to cast and nothing to draw.
    EXPECT_EQ(scene.getRayTo(50, 50), btVector3(0, 0, 0));
    EXPECT_FALSE(scene.mouseButtonCallback(0, 1, 50, 50));
    EXPECT_EQ(scene.m_pickedBody, nullptr);
    scene.renderScene();
    scene.resetCamera();
}

// Picks, drags and releases the box with the mouse, checks that modifier keys and static bodies
// block a pick, and checks that a body still held is dropped at teardown.
TEST(CommonRigidBodyBaseTest, MousePicksMovesAndReleasesADynamicBody) {
    FakeHelper helper;
    PickScene scene(&helper);
    scene.initPhysics();
    btDiscreteDynamicsWorld* world = scene.m_dynamicsWorld;
    const btVector3 eye(0, 1, 20);

    // The middle pixel looks straight at the target, 10000 units out.
    ExpectNear(scene.getRayTo(50, 50), btVector3(0, 1, 20 - 10000), 1e-2, "middle ray");
    EXPECT_NEAR((scene.getRayTo(0, 0) - eye).length(), 10000, 1e-2);
    EXPECT_GT(scene.getRayTo(0, 0).y(), eye.y()) << "row 0 is the top of the window";

    // A modifier key held leaves the press to the camera.
    for (int key : {65307, 65308}) {
        helper.app.heldKey = key;
        EXPECT_FALSE(scene.mouseButtonCallback(0, 1, 50, 50));
        EXPECT_EQ(scene.m_pickedBody, nullptr) << key;
    }
    helper.app.heldKey = 0;

    // Picking saves the activation state in m_savedState and forces DISABLE_DEACTIVATION so the
    // body keeps simulating while held.
    const int stateBefore = scene.box->getActivationState();
    EXPECT_FALSE(scene.mouseButtonCallback(0, 1, 50, 50));
    ASSERT_EQ(scene.m_pickedBody, scene.box);
    ASSERT_NE(scene.m_pickedConstraint, nullptr);
    EXPECT_EQ(world->getNumConstraints(), 1);
    EXPECT_EQ(scene.m_savedState, stateBefore);
    EXPECT_EQ(scene.box->getActivationState(), DISABLE_DEACTIVATION);
    // The centre ray hits the box's front face at z = 1. The picking distance is then 20 - 1 = 19,
    // and the pivot in the box's frame is (0, 1, 1) - (0, 1, 0) = (0, 0, 1).
    ExpectNear(scene.m_hitPos, btVector3(0, 1, 1), 1e-3, "hit on the box's front face");
    EXPECT_NEAR(scene.m_oldPickingDist, 19, 1e-3);
    ExpectNear(scene.m_oldPickingPos, scene.getRayTo(50, 50), 1e-3, "ray end");
    auto* p2p = static_cast<btPoint2PointConstraint*>(scene.m_pickedConstraint);
    ExpectNear(p2p->getPivotInA(), btVector3(0, 0, 1), 1e-3, "pivot in the box's frame");
    // Picking sets a small tau and an impulse clamp of 30 on the constraint it creates.
    EXPECT_FLOAT_EQ(p2p->m_setting.m_tau, 0.001f);
    EXPECT_FLOAT_EQ(p2p->m_setting.m_impulseClamp, 30.0f);

    // Moving keeps the picked point at its distance along the new ray.
    EXPECT_FALSE(scene.mouseMoveCallback(50, 30));
    const btVector3 want = eye + (scene.getRayTo(50, 30) - eye).normalized() * 19;
    ExpectNear(p2p->getPivotInB(), want, 1e-3, "moved pivot");

    // Releasing the button lets the body go and restores its state.
    EXPECT_FALSE(scene.mouseButtonCallback(0, 0, 50, 30));
    EXPECT_EQ(scene.m_pickedBody, nullptr);
    EXPECT_EQ(scene.m_pickedConstraint, nullptr);
    EXPECT_EQ(world->getNumConstraints(), 0);
    EXPECT_EQ(scene.box->getActivationState(), stateBefore);
    // With nothing held there is nothing to move.
    EXPECT_FALSE(scene.movePickedBody(eye, btVector3(0, 1, -20)));

    // A static body is hit but not picked.
    EXPECT_FALSE(scene.mouseButtonCallback(0, 1, 50, 100));
    EXPECT_EQ(scene.m_pickedBody, nullptr);
    EXPECT_NEAR(scene.m_hitPos.y(), 0, 1e-3) << "the ground's top face";

    // A body still held when the example ends goes with the teardown.
    EXPECT_FALSE(scene.mouseButtonCallback(0, 1, 50, 50));
    EXPECT_NE(scene.m_pickedConstraint, nullptr);
    // Teardown removes and frees the picking constraint and nulls its pointer.
    scene.exitPhysics();
    EXPECT_EQ(scene.m_pickedConstraint, nullptr);

    // Only a built world is synced and rendered, once each for one renderScene.
    scene.initPhysics();
    scene.renderScene();
    EXPECT_EQ(helper.syncs, 1);
    EXPECT_EQ(helper.renders, 1);
}

// Runs in the ScopedWorkDir directory so the saved file lands there.
TEST(CommonRigidBodyBaseTest, SaveKeyWritesTheWorldToAFile) {
    ScopedWorkDir dir;
    PickScene scene(nullptr);
    scene.initPhysics();
    // A release of the save key and a press of another key must both not save.
    EXPECT_FALSE(scene.keyboardCallback(65282, 0));
    EXPECT_FALSE(scene.keyboardCallback('s', 1));
    EXPECT_FALSE(std::ifstream("testFile.bullet").good());

    // The press returns true and writes testFile.bullet.
    EXPECT_TRUE(scene.keyboardCallback(65282, 1));
    std::ifstream file("testFile.bullet", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_GT(bytes.size(), 100u);
    // Bullet's serialised file starts with "BULLET" followed by 'f' for float precision.
    EXPECT_EQ(bytes.substr(0, 7), "BULLETf") << "single-precision world";

    scene.exitPhysics();
    // With the world gone the save key is ignored.
    EXPECT_FALSE(scene.keyboardCallback(65282, 1));
}
