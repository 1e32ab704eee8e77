// The base of a rigid-body example: it owns the Bullet world and the parts
// the world is built on, and tears them down in an order that never leaves
// an object pointing at something already freed.
#pragma once

#include <LinearMath/btAlignedObjectArray.h>
#include <LinearMath/btScalar.h>
#include <LinearMath/btTransform.h>
#include <LinearMath/btVector3.h>

#include "physics/CommonExampleInterface.h"

class btBroadphaseInterface;
class btCollisionDispatcher;
class btCollisionShape;
class btConstraintSolver;
class btDefaultCollisionConfiguration;
class btDiscreteDynamicsWorld;
class btRigidBody;
class btTypedConstraint;

struct CommonRigidBodyBase : public CommonExampleInterface {
    btAlignedObjectArray<btCollisionShape*> m_collisionShapes;  // deleted at teardown
    btBroadphaseInterface* m_broadphase;
    btCollisionDispatcher* m_dispatcher;
    btConstraintSolver* m_solver;
    btDefaultCollisionConfiguration* m_collisionConfiguration;
    btDiscreteDynamicsWorld* m_dynamicsWorld;  // null when there is none

    // Mouse picking: the body held by the picking constraint, if any.
    btRigidBody* m_pickedBody;
    btTypedConstraint* m_pickedConstraint;
    int m_savedState;
    btVector3 m_oldPickingPos;
    btVector3 m_hitPos;
    btScalar m_oldPickingDist;

    GUIHelper* m_guiHelper;  // optional; null in the benchmark

    explicit CommonRigidBodyBase(GUIHelper* helper);
    // Releases only the shape list's storage: the concrete example's
    // destructor tears its world down.
    ~CommonRigidBodyBase() override = default;

    void exitPhysics() override;
    void stepSimulation(float deltaTime) override;
    void renderScene() override;
    void physicsDebugDraw(int debugDrawFlags) override;
    bool mouseMoveCallback(float x, float y) override;
    bool mouseButtonCallback(int button, int state, float x, float y) override;
    bool keyboardCallback(int key, int state) override;

    virtual void createEmptyDynamicsWorld();
    virtual void debugDraw(int debugDrawFlags);
    virtual bool pickBody(const btVector3& rayFromWorld, const btVector3& rayToWorld);
    virtual bool movePickedBody(const btVector3& rayFromWorld, const btVector3& rayToWorld);
    virtual void removePickingConstraint();

    // The point 10000 units from the camera along the ray through a window pixel.
    btVector3 getRayTo(int x, int y);
    btRigidBody* createRigidBody(float mass, const btTransform& startTransform, btCollisionShape* shape,
                                 const btVector4& color = btVector4(1, 0, 0, 1));
};
