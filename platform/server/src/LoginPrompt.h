// The session library's own dialogs, run through the dialog driver: the login dialog
// (user, password, session mode) and the password change.
#pragma once

#include <optional>
#include <string>

namespace server {

struct Credentials {
    std::string user;
    std::string password;
    long mode = 1;
};

// Why the login dialog is shown again.
enum class LoginProblem { None, WrongCredentials, ModeNotAllowed };

// Shows the login dialog proposing the user and mode; nullopt when the person refuses.
std::optional<Credentials> PromptLogin(const Credentials& proposed, LoginProblem problem);

struct PasswordChange {
    std::string oldPassword;
    std::string newPassword;
};
// Shows the password-change dialog; nullopt when the person cancels.
std::optional<PasswordChange> PromptPasswordChange(const std::string& user);

} // namespace server
