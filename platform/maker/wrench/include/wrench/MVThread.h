// MVThread: the tools library's thread object. The add-in starts no thread; it only
// carries the object's no-argument form, which builds the tools library's kind 2.
#pragma once

#include <plinth/MVBaseObject.h>

class MVThread : public MVBaseObject {
public:
    // The kind of thread the tools library makes (2 for a worker without a window).
    explicit MVThread(long kind);
    MVThread() : MVThread(2) {}
    ~MVThread() override;

    long GetKind() const { return m_lKind; }

private:
    long m_lKind;
};
