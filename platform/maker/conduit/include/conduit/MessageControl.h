// The bus client's message control: tells the maker's libraries whether they may
// show their own message boxes (not while the add-in is quiet). It lives on the
// foundation heap, like every object the add-in hands to the maker's libraries.
#pragma once

#include <plinth/MVBaseObject.h>

class MVMessageControl : public MVBaseObject {
public:
    MVMessageControl() : MVBaseObject(1) {}
    ~MVMessageControl() override = default;

    void SetQuiet(int quiet) { m_quiet = quiet != 0; }
    int IsQuiet() const { return m_quiet ? 1 : 0; }

private:
    bool m_quiet = false;
};
