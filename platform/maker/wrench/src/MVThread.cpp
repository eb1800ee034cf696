// The tools library's thread object: it records its kind and starts nothing.
#include <wrench/MVThread.h>

MVThread::MVThread(long kind) : MVBaseObject(1), m_lKind(kind) {}

MVThread::~MVThread() = default;
