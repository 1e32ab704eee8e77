/*
 * Builds and runs the benchmark world. initPhysics makes a collision setup, a sweep-and-prune
 * broadphase and a solver, all sized from the scene globals below. It adds the static ground for
 * scenes up to 4, and for scene 1 it stacks g_cubes dynamic boxes that all share m_boxShape.
 * Teardown runs the base class's exitPhysics, which frees the bodies, the ground shape and the
 * world parts, and then frees the box shape and pair cache that only this class holds.
 */
#include "physics/BenchmarkDemo.h"

#include <btBulletDynamicsCommon.h>

#include "physics/GUIHelper.h"

namespace {
int g_height = 40;    // layers
int g_width = 10;     // boxes per row, along x
int g_depth = 10;     // rows per layer, along z
int g_friction = 1;   // index into FRICTION_VALUES
int g_gravity = 1;    // index into GRAVITY_VALUES
// Computed once at static initialization from the defaults above, giving 40 * 10 * 10 = 4000
// boxes; it is not recomputed if the three sizes change.
int g_cubes = g_height * g_width * g_depth;

const float FRICTION_VALUES[3] = {0.05f, 0.5f, 1.3f};
const float GRAVITY_VALUES[3] = {-1.6f, -9.8f, -24.8f};

// Pools and broadphase handles sized to the box count instead of the
// library's defaults, which a scene of this size would outgrow.
constexpr int kPoolEntriesPerCube = 10;
// With 4000 boxes the broadphase gets 4128 handles, a count that has to stay within unsigned short
// for the cast in initPhysics.
constexpr int kSpareHandles = 128;
constexpr btScalar kWorldExtent = 1000;
constexpr int kSolverIterations = 5;

constexpr btScalar kFixedStep = btScalar(1.) / btScalar(60.);
constexpr int kMaxSubSteps = 1;

// The ground's top face lies at y = 0.
const btVector3 kGroundHalfExtents(250, 50, 250);
constexpr btScalar kGroundCentreY = -50;

const btVector3 kBoxHalfExtents(1, 1, 1);
constexpr btScalar kBoxMass = 2;
constexpr btScalar kBoxSpacing = 3;
constexpr double kLayerShift = 0.2;  // each layer sits this much further along x and z
}  // namespace

BenchmarkDemo::BenchmarkDemo(GUIHelper* helper, int sceneNumber)
    : CommonRigidBodyBase(helper), m_sceneNumber(sceneNumber), m_boxShape(nullptr), m_pairCache(nullptr) {}

BenchmarkDemo::~BenchmarkDemo() {
    BenchmarkDemo::exitPhysics();
}

void BenchmarkDemo::initPhysics() {
    // A second build on one instance replaces the first instead of losing it.
    if (m_dynamicsWorld) exitPhysics();

    btDefaultCollisionConstructionInfo info;
    info.m_persistentManifoldPool = nullptr;
    info.m_collisionAlgorithmPool = nullptr;
    // Both pools get 4000 * 10 = 40000 entries.
    info.m_defaultMaxPersistentManifoldPoolSize = g_cubes * kPoolEntriesPerCube;
    info.m_defaultMaxCollisionAlgorithmPoolSize = g_cubes * kPoolEntriesPerCube;
    info.m_customCollisionAlgorithmMaxElementSize = 0;
    info.m_useEpaPenetrationAlgorithm = true;
    m_collisionConfiguration = new btDefaultCollisionConfiguration(info);
    m_dispatcher = new btCollisionDispatcher(m_collisionConfiguration);

    m_pairCache = new btHashedOverlappingPairCache();
    // The pair cache is passed in rather than made by the broadphase, which is why exitPhysics
    // deletes it separately.
    m_broadphase = new btAxisSweep3(btVector3(-kWorldExtent, -kWorldExtent, -kWorldExtent),
                                    btVector3(kWorldExtent, kWorldExtent, kWorldExtent),
                                    static_cast<unsigned short>(g_cubes + kSpareHandles), m_pairCache, false);
    m_solver = new btSequentialImpulseConstraintSolver;
    m_dynamicsWorld = new btDiscreteDynamicsWorld(m_dispatcher, m_broadphase, m_solver, m_collisionConfiguration);
    m_dynamicsWorld->getSolverInfo().m_numIterations = kSolverIterations;
    m_dynamicsWorld->getSolverInfo().m_solverMode |= SOLVER_ENABLE_FRICTION_DIRECTION_CACHING;
    // Index 1 gives -9.8 along y.
    m_dynamicsWorld->setGravity(btVector3(0, GRAVITY_VALUES[g_gravity], 0));

    // Scene numbers up to 4, zero and negatives included, get the ground; only scene 1 adds boxes
    // on it.
    if (m_sceneNumber <= 4) {
        btBoxShape* groundShape = new btBoxShape(kGroundHalfExtents);
        m_collisionShapes.push_back(groundShape);
        btTransform groundTransform;
        groundTransform.setIdentity();
        groundTransform.setOrigin(btVector3(0, kGroundCentreY, 0));
        btDefaultMotionState* motionState = new btDefaultMotionState(groundTransform);
        btRigidBody::btRigidBodyConstructionInfo groundInfo(0, motionState, groundShape, btVector3(0, 0, 0));
        m_dynamicsWorld->addRigidBody(new btRigidBody(groundInfo));
    }
    // Scene 1 is the only scene there is; other numbers get the world alone.
    if (m_sceneNumber == 1) createTest1();
}

void BenchmarkDemo::createTest1() {
    m_boxShape = new btBoxShape(kBoxHalfExtents);
    btVector3 localInertia(0, 0, 0);
    m_boxShape->calculateLocalInertia(kBoxMass, localInertia);

    // With 10 boxes 3 units apart, x starts at -15, so the first layer's rows run from -15 to 12;
    // z works the same way.
    float xStart = static_cast<float>(-g_width) * kBoxSpacing * 0.5f;
    float zStart = static_cast<float>(-g_depth) * kBoxSpacing * 0.5f;
    float y = 2;
    // With 40 layers the gap is 1, so each layer rises by the 2-unit box height plus 1. Layer k
    // sits at y = 2 + 3k and the top layer at 119, which starts every box 1 unit clear of the
    // ground or the box below.
    const float layerGap = g_height > 5 ? 1.f : 5.f;

    btTransform transform;
    transform.setIdentity();
    for (int k = 0; k < g_height; ++k) {
        for (int j = 0; j < g_depth; ++j) {
            for (int i = 0; i < g_width; ++i) {
                transform.setOrigin(btVector3(xStart + kBoxSpacing * static_cast<float>(i), y,
                                              zStart + kBoxSpacing * static_cast<float>(j)));
                btDefaultMotionState* motionState = new btDefaultMotionState(transform);
                btRigidBody::btRigidBodyConstructionInfo boxInfo(kBoxMass, motionState, m_boxShape, localInertia);
                btRigidBody* body = new btRigidBody(boxInfo);
                body->setUserIndex(-1);
                m_dynamicsWorld->addRigidBody(body);
                // Index 1 gives 0.5.
                body->setFriction(FRICTION_VALUES[g_friction]);
            }
        }
        // Each layer shifts 0.2 along x and z, so the top layer sits 7.8 units off the bottom one
        // on each axis; the sum is formed in double and stored back as float.
        xStart = static_cast<float>(static_cast<double>(xStart) + kLayerShift);
        zStart = static_cast<float>(static_cast<double>(zStart) + kLayerShift);
        y += layerGap + 2.f;
    }
}

// A second call finds every pointer null and frees nothing.
void BenchmarkDemo::exitPhysics() {
    CommonRigidBodyBase::exitPhysics();
    // The box shape goes only after the base has deleted every body that uses it.
    delete m_boxShape;
    m_boxShape = nullptr;
    // The pair cache goes only after the base has deleted the broadphase that uses it.
    delete m_pairCache;
    m_pairCache = nullptr;
}

void BenchmarkDemo::stepSimulation(float deltaTime) {
    // Each call advances the world by at most one fixed 1/60 s step.
    if (m_dynamicsWorld) m_dynamicsWorld->stepSimulation(deltaTime, kMaxSubSteps, kFixedStep);
}

void BenchmarkDemo::resetCamera() {
    if (m_guiHelper) m_guiHelper->resetCamera(120, 52, -35, 0, 10.46f, 0);
}

CommonExampleInterface* BenchmarkCreateFunc(CommonExampleOptions& options) {
    // Only the helper and the scene number are taken from the options.
    return new BenchmarkDemo(options.guiHelper, options.sceneNumber);
}
