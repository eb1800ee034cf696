// Password hashing and generation over libsodium.
#include "Passwords.h"

#include <sodium.h>

#include <stdexcept>

namespace server {

namespace {
// Hashes passwords, checks them against a stored hash and generates random ones. Each of the three
// functions calls EnsureSodium first, because libsodium has to be initialised before use;
// sodium_init may be repeated and returns 1 when the work is already done, so only a negative
// result throws.
void EnsureSodium() {
    if (sodium_init() < 0)
        throw std::runtime_error("the cryptography library cannot start");
}
} // namespace

std::string HashPassword(const std::string& password) {
    EnsureSodium();
    // The result is zero-terminated text holding the salt and cost settings beside the hash.
    // Hashing one password twice therefore gives different texts, and only VerifyPassword can
    // compare them.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("out of memory while hashing a password");
    return out;
}

// A malformed hash gives false, just as a wrong password does.
bool VerifyPassword(const std::string& hash, const std::string& password) {
    EnsureSodium();
    return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

std::string GeneratePassword(std::size_t length) {
    EnsureSodium();
    // 57 characters, leaving out I, O, l, 0 and 1. sizeof also counts the closing zero, hence the
    // minus one below: the index runs evenly from 0 to 56.
    static const char alphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz23456789";
    std::string out;
    out.reserve(length);
    for (std::size_t i = 0; i < length; ++i)
        out += alphabet[randombytes_uniform(sizeof alphabet - 1)];
    return out;
}

} // namespace server
