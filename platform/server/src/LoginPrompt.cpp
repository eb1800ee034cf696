// The session's dialogs. Without the dialog framework there is nobody to ask, so a
// login that needs the person, and a password change, are refused.
#include "LoginPrompt.h"

#include <cstdio>

namespace server {

std::optional<Credentials> PromptLogin(const Credentials&, LoginProblem) {
    std::fprintf(stderr, "session: the login dialog is not available; the login is refused\n");
    return std::nullopt;
}

std::optional<PasswordChange> PromptPasswordChange(const std::string&) {
    std::fprintf(stderr, "session: the password dialog is not available; the password is kept\n");
    return std::nullopt;
}

} // namespace server
