// The optional graphics side of an example. The benchmark supplies none, so
// every path through these interfaces is idle in this program; they exist so
// that an example can be shown and driven by a front end.
#pragma once

#include <LinearMath/btVector3.h>

class btDiscreteDynamicsWorld;

// The camera a front end looks through.
struct GUICamera {
    virtual ~GUICamera() = default;
    virtual btVector3 getCameraPosition() const = 0;
    virtual btVector3 getCameraTargetPosition() const = 0;
    virtual btVector3 getCameraUpVector() const = 0;
    virtual float getCameraVerticalFieldOfView() const = 0;  // radians
};

// The renderer: its active camera and the size of the window it draws into.
struct GUIRenderInterface {
    virtual ~GUIRenderInterface() = default;
    virtual GUICamera* getActiveCamera() = 0;
    virtual int getScreenWidth() const = 0;
    virtual int getScreenHeight() const = 0;
};

// The application window: what the keyboard holds down.
struct GUIAppInterface {
    virtual ~GUIAppInterface() = default;
    virtual bool isKeyHeld(int key) const = 0;
};

struct GUIHelper {
    virtual ~GUIHelper() = default;
    virtual void setUpAxis(int axis) = 0;
    virtual void createPhysicsDebugDrawer(btDiscreteDynamicsWorld* world) = 0;
    virtual void autogenerateGraphicsObjects(btDiscreteDynamicsWorld* world) = 0;
    virtual void syncPhysicsToGraphics(const btDiscreteDynamicsWorld* world) = 0;
    virtual void render(const btDiscreteDynamicsWorld* world) = 0;
    virtual void resetCamera(float distance, float yaw, float pitch, float targetX, float targetY, float targetZ) = 0;
    virtual GUIRenderInterface* getRenderInterface() = 0;
    virtual GUIAppInterface* getAppInterface() = 0;
};
