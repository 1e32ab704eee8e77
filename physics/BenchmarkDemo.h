// The benchmark scene: 4000 boxes stacked in 40 loose layers above a large
// static ground box, in a world sized for that many bodies.
#pragma once

#include "physics/CommonRigidBodyBase.h"

class btCollisionShape;
class btOverlappingPairCache;

class BenchmarkDemo : public CommonRigidBodyBase {
public:
    BenchmarkDemo(GUIHelper* helper, int sceneNumber);
    ~BenchmarkDemo() override;

    void initPhysics() override;
    // The framework's teardown, then the two parts it does not know of.
    void exitPhysics() override;
    void stepSimulation(float deltaTime) override;
    void resetCamera() override;

    int m_sceneNumber;
    // Shared by every box; not in the shape list, so released here after the bodies.
    btCollisionShape* m_boxShape;
    // Handed to the broadphase, which does not own it; released after the broadphase.
    btOverlappingPairCache* m_pairCache;

private:
    void createTest1();
};

// A new scene, owned by the caller, without its world until initPhysics.
CommonExampleInterface* BenchmarkCreateFunc(CommonExampleOptions& options);
