/*
 * Shared behaviour of rigid-body examples: stepping, drawing through an optional GUIHelper,
 * teardown of the world and all it holds, and mouse picking. Picking runs as press, moves,
 * release. mouseButtonCallback casts a ray from getRayTo into pickBody, which pins the hit dynamic
 * body with a point-to-point constraint. mouseMoveCallback then drags that constraint's pivot
 * through movePickedBody, and a release or a new pick calls removePickingConstraint. The GUI paths
 * return early when there is no helper, renderer or camera.
 */
#include "physics/CommonRigidBodyBase.h"

#include <btBulletDynamicsCommon.h>
#include <LinearMath/btSerializer.h>

#include <cmath>
#include <cstdio>

#include "physics/GUIHelper.h"

namespace {
// A fixed step of 1/60 s, at most one substep per call.
constexpr btScalar kFixedStep = btScalar(1.) / btScalar(60.);
constexpr int kMaxSubSteps = 1;

constexpr btScalar kRayLength = 10000;
// Settings of the picking constraint; the clamp limits the impulse it applies to 30.
constexpr btScalar kPickTau = btScalar(0.001);
constexpr btScalar kPickImpulseClamp = 30;
constexpr int kWorldGravityY = -10;

// Front-end key codes: the key that writes the world to a file, and the two
// modifier keys that leave a mouse press to the camera instead of picking.
constexpr int kKeySaveWorld = 65282;
constexpr int kKeyModifierA = 65308;
constexpr int kKeyModifierB = 65307;
const char kWorldFileName[] = "testFile.bullet";
}  // namespace

CommonRigidBodyBase::CommonRigidBodyBase(GUIHelper* helper)
    : m_broadphase(nullptr),
      m_dispatcher(nullptr),
      m_solver(nullptr),
      m_collisionConfiguration(nullptr),
      m_dynamicsWorld(nullptr),
      m_pickedBody(nullptr),
      m_pickedConstraint(nullptr),
      m_savedState(0),
      m_oldPickingPos(0, 0, 0),
      m_hitPos(0, 0, 0),
      m_oldPickingDist(0),
      m_guiHelper(helper) {}

void CommonRigidBodyBase::exitPhysics() {
    // The picking constraint goes first, while the world and the picked body it touches still
    // exist.
    removePickingConstraint();
    if (m_dynamicsWorld) {
        // Constraints belong to whoever made them; they only leave the world.
        for (int i = m_dynamicsWorld->getNumConstraints() - 1; i >= 0; --i) {
            m_dynamicsWorld->removeConstraint(m_dynamicsWorld->getConstraint(i));
        }
        // Last added first, so each removal finds its object at the end.
        for (int i = m_dynamicsWorld->getNumCollisionObjects() - 1; i >= 0; --i) {
            btCollisionObject* object = m_dynamicsWorld->getCollisionObjectArray()[i];
            btRigidBody* body = btRigidBody::upcast(object);
            // Motion states are freed with their bodies; shapes are not freed here, since several
            // bodies may share one.
            if (body && body->getMotionState()) delete body->getMotionState();
            m_dynamicsWorld->removeCollisionObject(object);
            delete object;
        }
    }
    // The bodies that used these shapes are gone.
    for (int j = 0; j < m_collisionShapes.size(); ++j) delete m_collisionShapes[j];
    m_collisionShapes.clear();

    // The world first, then what it was built on.
    delete m_dynamicsWorld;
    m_dynamicsWorld = nullptr;
    delete m_solver;
    m_solver = nullptr;
    delete m_broadphase;
    m_broadphase = nullptr;
    delete m_dispatcher;
    m_dispatcher = nullptr;
    delete m_collisionConfiguration;
    m_collisionConfiguration = nullptr;
}

void CommonRigidBodyBase::stepSimulation(float deltaTime) {
    if (m_dynamicsWorld) m_dynamicsWorld->stepSimulation(deltaTime, kMaxSubSteps, kFixedStep);
}

void CommonRigidBodyBase::renderScene() {
    if (!m_guiHelper || !m_dynamicsWorld) return;
    m_guiHelper->syncPhysicsToGraphics(m_dynamicsWorld);
    m_guiHelper->render(m_dynamicsWorld);
}

void CommonRigidBodyBase::physicsDebugDraw(int debugDrawFlags) {
    if (m_dynamicsWorld && m_dynamicsWorld->getDebugDrawer()) {
        m_dynamicsWorld->getDebugDrawer()->setDebugMode(debugDrawFlags);
        m_dynamicsWorld->debugDrawWorld();
    }
}

// Drags the held body along the ray under the cursor, yet reports the event unhandled even then.
bool CommonRigidBodyBase::mouseMoveCallback(float x, float y) {
    GUIRenderInterface* renderer = m_guiHelper ? m_guiHelper->getRenderInterface() : nullptr;
    GUICamera* camera = renderer ? renderer->getActiveCamera() : nullptr;
    if (!camera) return false;
    const btVector3 rayTo = getRayTo(static_cast<int>(x), static_cast<int>(y));
    movePickedBody(camera->getCameraPosition(), rayTo);
    return false;
}

bool CommonRigidBodyBase::mouseButtonCallback(int button, int state, float x, float y) {
    GUIRenderInterface* renderer = m_guiHelper ? m_guiHelper->getRenderInterface() : nullptr;
    if (!renderer || button != 0) return false;
    // State 1 is a press; any other state of button 0 releases the held body. A press while either
    // modifier key is held picks nothing.
    if (state == 1) {
        GUICamera* camera = renderer->getActiveCamera();
        GUIAppInterface* app = m_guiHelper->getAppInterface();
        const bool cameraKeyHeld = app && (app->isKeyHeld(kKeyModifierA) || app->isKeyHeld(kKeyModifierB));
        if (camera && !cameraKeyHeld) {
            pickBody(camera->getCameraPosition(), getRayTo(static_cast<int>(x), static_cast<int>(y)));
        }
    } else {
        removePickingConstraint();
    }
    return false;
}

bool CommonRigidBodyBase::keyboardCallback(int key, int state) {
    // Only a nonzero state of the save key with a world present is handled. The world is written
    // to testFile.bullet in the working directory, and the call reports the key handled even if
    // the file could not be opened.
    if (key != kKeySaveWorld || state == 0 || !m_dynamicsWorld) return false;
    btDefaultSerializer serializer;
    m_dynamicsWorld->serialize(&serializer);
    if (FILE* file = std::fopen(kWorldFileName, "wb")) {
        std::fwrite(serializer.getBufferPointer(), static_cast<size_t>(serializer.getCurrentBufferSize()), 1, file);
        std::fclose(file);
    }
    return true;
}

void CommonRigidBodyBase::createEmptyDynamicsWorld() {
    btDefaultCollisionConstructionInfo info;
    m_collisionConfiguration = new btDefaultCollisionConfiguration(info);
    m_dispatcher = new btCollisionDispatcher(m_collisionConfiguration);
    m_broadphase = new btDbvtBroadphase();
    m_solver = new btSequentialImpulseConstraintSolver;
    // Unlike the benchmark's own world, this one uses a dynamic AABB tree broadphase and default
    // pool sizes, with gravity -10 on y.
    m_dynamicsWorld = new btDiscreteDynamicsWorld(m_dispatcher, m_broadphase, m_solver, m_collisionConfiguration);
    m_dynamicsWorld->setGravity(btVector3(0, kWorldGravityY, 0));
}

void CommonRigidBodyBase::debugDraw(int debugDrawFlags) {
    // Unlike physicsDebugDraw, it still calls debugDrawWorld when the world has no debug drawer.
    if (!m_dynamicsWorld) return;
    if (m_dynamicsWorld->getDebugDrawer()) m_dynamicsWorld->getDebugDrawer()->setDebugMode(debugDrawFlags);
    m_dynamicsWorld->debugDrawWorld();
}

bool CommonRigidBodyBase::pickBody(const btVector3& rayFromWorld, const btVector3& rayToWorld) {
    if (!m_dynamicsWorld) return false;
    // Only the closest hit along the ray counts.
    btCollisionWorld::ClosestRayResultCallback hit(rayFromWorld, rayToWorld);
    m_dynamicsWorld->rayTest(rayFromWorld, rayToWorld, hit);
    if (!hit.hasHit()) return false;

    const btVector3 pickPos = hit.m_hitPointWorld;
    btRigidBody* body = const_cast<btRigidBody*>(btRigidBody::upcast(hit.m_collisionObject));
    // Static and kinematic bodies are hit but not held; the positions and pick distance below are
    // still recorded for them.
    if (body && !body->isStaticObject() && !body->isKinematicObject()) {
        // One body at a time: a constraint still held would be lost otherwise.
        removePickingConstraint();
        m_pickedBody = body;
        // The state is saved so release can restore it, and DISABLE_DEACTIVATION keeps the body
        // from sleeping while it hangs on the constraint.
        m_savedState = body->getActivationState();
        body->setActivationState(DISABLE_DEACTIVATION);
        // The pivot is the hit point in the body's centre-of-mass frame, so the constraint pulls
        // at the spot that was clicked.
        const btVector3 localPivot = body->getCenterOfMassTransform().inverse() * pickPos;
        btPoint2PointConstraint* constraint = new btPoint2PointConstraint(*body, localPivot);
        // true turns off collisions between the bodies the constraint links.
        m_dynamicsWorld->addConstraint(constraint, true);
        m_pickedConstraint = constraint;
        constraint->m_setting.m_impulseClamp = kPickImpulseClamp;
        constraint->m_setting.m_tau = kPickTau;
    }
    m_oldPickingPos = rayToWorld;
    m_hitPos = pickPos;
    // The camera-to-hit distance, which movePickedBody keeps fixed while dragging; the method
    // returns false whether or not it hit.
    m_oldPickingDist = (pickPos - rayFromWorld).length();
    return false;
}

bool CommonRigidBodyBase::movePickedBody(const btVector3& rayFromWorld, const btVector3& rayToWorld) {
    if (!m_pickedBody || !m_pickedConstraint) return false;
    btPoint2PointConstraint* constraint = static_cast<btPoint2PointConstraint*>(m_pickedConstraint);
    // The new pivot lies on the new ray at the pick distance. With a hit 50 units away, the body
    // is pulled toward the point 50 units along wherever the cursor now points.
    const btVector3 direction = (rayToWorld - rayFromWorld).normalized() * m_oldPickingDist;
    constraint->setPivotB(rayFromWorld + direction);
    return true;
}

void CommonRigidBodyBase::removePickingConstraint() {
    if (!m_pickedConstraint) return;
    // forceActivationState is needed because setActivationState leaves a body in
    // DISABLE_DEACTIVATION unchanged; activate then wakes the body so it moves on after release.
    m_pickedBody->forceActivationState(m_savedState);
    m_pickedBody->activate(false);
    // The constraint exists only while a world does, and exitPhysics removes it before deleting
    // the world, so the world is not checked here.
    m_dynamicsWorld->removeConstraint(m_pickedConstraint);
    delete m_pickedConstraint;
    m_pickedConstraint = nullptr;
    m_pickedBody = nullptr;
}

btVector3 CommonRigidBodyBase::getRayTo(int x, int y) {
    GUIRenderInterface* renderer = m_guiHelper ? m_guiHelper->getRenderInterface() : nullptr;
    GUICamera* camera = renderer ? renderer->getActiveCamera() : nullptr;
    // Without a camera, or with a window of zero width or height, the result is the origin.
    if (!camera || renderer->getScreenWidth() <= 0 || renderer->getScreenHeight() <= 0) return btVector3(0, 0, 0);

    // The view's axes: forward to the target, right, and up as seen on screen.
    const btVector3 from = camera->getCameraPosition();
    const btVector3 forward = (camera->getCameraTargetPosition() - from).normalized();
    const btVector3 right = forward.cross(camera->getCameraUpVector()).normalized();
    const btVector3 up = right.cross(forward);

    // The pixel's centre on a screen one unit ahead, from -1 to 1 across each side.
    const btScalar width = static_cast<btScalar>(renderer->getScreenWidth());
    const btScalar height = static_cast<btScalar>(renderer->getScreenHeight());
    // Maps a pixel centre to the -1..1 range: in an 800-pixel-wide window x = 0 gives -0.99875 and
    // x = 799 gives 0.99875. Screen y grows downward, so it is subtracted along up.
    const btScalar across = (btScalar(2) * (static_cast<btScalar>(x) + btScalar(0.5)) / width) - btScalar(1);
    const btScalar down = (btScalar(2) * (static_cast<btScalar>(y) + btScalar(0.5)) / height) - btScalar(1);
    // A field of view of 90 degrees, in radians, gives halfHeight 1, and an 800 by 600 window then
    // gives halfWidth 1.333.
    const btScalar halfHeight = std::tan(camera->getCameraVerticalFieldOfView() * btScalar(0.5));
    const btScalar halfWidth = halfHeight * width / height;

    const btVector3 direction = forward + right * (across * halfWidth) - up * (down * halfHeight);
    return from + direction.normalized() * kRayLength;
}

btRigidBody* CommonRigidBodyBase::createRigidBody(float mass, const btTransform& startTransform,
                                                  btCollisionShape* shape, const btVector4&) {
    // Mass 0 makes a static body with zero inertia. The colour is ignored, and the shape is not
    // added to m_collisionShapes, so it stays the caller's to free.
    if (!m_dynamicsWorld || !shape) return nullptr;
    btVector3 localInertia(0, 0, 0);
    if (mass != 0.f) shape->calculateLocalInertia(mass, localInertia);
    btDefaultMotionState* motionState = new btDefaultMotionState(startTransform);
    btRigidBody::btRigidBodyConstructionInfo info(mass, motionState, shape, localInertia);
    btRigidBody* body = new btRigidBody(info);
    body->setUserIndex(-1);
    m_dynamicsWorld->addRigidBody(body);
    return body;
}
