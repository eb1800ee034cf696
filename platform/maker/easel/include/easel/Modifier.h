// MVModifier: a keyboard modifier state of the framework (shift, control and alt bits).
#pragma once

#include <plinth/MVBaseObject.h>

// A keyboard modifier state of the framework (shift, control, alt bits).
class MVModifier : public MVBaseObject {
public:
    enum { MV_SHIFT = 1, MV_CONTROL = 2, MV_ALT = 4 };
    explicit MVModifier(long keys);
    MVModifier() : MVModifier(0) {}
    ~MVModifier() override;

    long GetKeys() const { return m_lKeys; }

private:
    long m_lKeys;
};
