// Salted password hashes: the store keeps only what libsodium's password hashing
// produces, and a login compares against it.
#pragma once

#include <string>

namespace server {

std::string HashPassword(const std::string& password);
bool VerifyPassword(const std::string& hash, const std::string& password);
// A random password of printable letters and digits, for generated accounts.
std::string GeneratePassword(std::size_t length);

} // namespace server
