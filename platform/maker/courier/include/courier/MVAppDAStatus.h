// The data-access status interface: a data provider reports the progress of a fetch
// through it (bounds and positions of time and rows, its state) and asks it whether
// the user wants the fetch stopped. The application supplies the implementation.
#pragma once

#include <plinth/MVBaseObject.h>
#include <plinth/MVString.h>
#include <win32/types.h>

// The states a data provider passes to SetCurrentState; the application shows its
// fetch progress while the state is MVDA_FETCHING.
enum tagMVDAState {
    MVDA_IDLE = 0,
    MVDA_CONNECTING = 1,
    MVDA_FETCHING = 2,
    MVDA_FETCHED = 3,
    MVDA_CANCELLED = 4,
    MVDA_NONE = 5
};

class MVAppDAStatus : public MVBaseObject {
public:
    MVAppDAStatus() : MVBaseObject(1) {}
    ~MVAppDAStatus() override {}

    // Times and row counts are 32-bit values held in longs.
    virtual void SetMinMaxTime(long minimum, long maximum) = 0;
    virtual void SetMinMaxRows(long minimum, long maximum) = 0;
    virtual void SetCurrentState(tagMVDAState state) = 0;
    virtual void SetCurrentTime(long time) = 0;
    virtual void SetCurrentRow(long row) = 0;
    virtual void SetEndingRowTime(long rows, long time) = 0;
    virtual MVBool IsCancelled() = 0;
    // Deletes the object: the provider that was handed it gives it back this way.
    virtual void Delete() = 0;
};

// The factory a data provider calls to get a status object for one fetch.
typedef MVAppDAStatus* (*MVDAStatusFactory)();
