// The application's start parameters.
#include <gantry/MVApplicationParameters.h>

MVApplicationParameters::MVApplicationParameters() : MVBaseObject(1) {}

MVApplicationParameters::~MVApplicationParameters() = default;

void MVApplicationParameters::SetPassword(const MVString& password)
{
    m_password = password;
    m_bHasPass = TRUE;
}
