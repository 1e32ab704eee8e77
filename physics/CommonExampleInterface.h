// What every physics example offers its driver: a life cycle (build, step,
// tear down) and optional hooks for a graphics front end.
#pragma once

#include <cstdint>

struct GUIHelper;

// Parameters of an example factory.
struct CommonExampleOptions {
    GUIHelper* guiHelper = nullptr;  // optional graphics helper
    int sceneNumber = 0;             // which scene the example builds
    // For front ends that pass more; nothing in this program reads them.
    intptr_t option = 0;
    const char* fileName = nullptr;
    void* sharedMemory = nullptr;
    bool skipGraphicsUpdate = false;
};

class CommonExampleInterface {
public:
    virtual ~CommonExampleInterface() = default;

    virtual void initPhysics() = 0;
    virtual void exitPhysics() = 0;
    virtual void updateGraphics() {}
    virtual void stepSimulation(float deltaTime) = 0;
    virtual void renderScene() = 0;
    virtual void physicsDebugDraw(int debugDrawFlags) = 0;
    virtual void resetCamera() {}

    // Input from a front end; each returns whether it handled the event.
    virtual bool mouseMoveCallback(float x, float y) = 0;
    virtual bool mouseButtonCallback(int button, int state, float x, float y) = 0;
    virtual bool keyboardCallback(int key, int state) = 0;

    virtual void vrControllerMoveCallback(int, float*, float*, float, float*) {}
    virtual void vrControllerButtonCallback(int, int, int, float*, float*) {}
    virtual void vrHMDMoveCallback(int, float*, float*) {}
    virtual void vrGenericTrackerMoveCallback(int, float*, float*) {}
    virtual void processCommandLineArgs(int, char**) {}
};

// Makes a new example, owned by the caller, that has not built its world yet.
using CommonExampleCreateFunc = CommonExampleInterface* (*)(CommonExampleOptions& options);
