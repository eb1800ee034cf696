// Start and stop of the dialog framework, its screen-update switch, and the
// application's GUI object.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVTypes.h>

// Starts the framework; dialogs run only between a start and the matching stop.
// Starts nest: each successful start needs its own stop.
MVSuccess MVGUIInitialize(long flags);
MVSuccess MVGUITerminate();
MVBool MVGUIIsInitialized();

// Makes the next MVGUIInitialize fail once, so that callers' failure paths can be
// reached in tests.
void MVGUIFailNextInitialize();

// Brackets a batch of control changes (FALSE before, TRUE after). The framework
// keeps the state, so that drivers and tests can see a batch left open.
void MVEnableScreenUpdate(MVBool enable);
MVBool MVIsScreenUpdateEnabled();

// The application's GUI object: made once by the application after its first login
// and kept until it stops. While it exists it is the framework's current one.
class MVGUIObject : public MVBaseObject {
public:
    MVGUIObject();
    ~MVGUIObject() override;
    static MVGUIObject* GetCurrent();
};
