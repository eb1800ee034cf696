// The hash of a row's values as DISTINCT sees them, one value at a time, for whoever reads the
// values anyway (the fetch reads each value once for its hash and its cell).
#pragma once

#include "Sqlite.h"

#include <sqlite3.h>

#include <cmath>
#include <cstdint>
#include <cstring>

namespace server::hashing {

constexpr std::uint64_t kMultiplier = 0x9E3779B97F4A7C15ull;

inline std::uint64_t Mix(std::uint64_t h, std::uint64_t v) {
    h = (h ^ v) * kMultiplier;
    return h ^ (h >> 29);
}

inline std::uint64_t MixBytes(std::uint64_t h, const unsigned char* p, size_t n) {
    h = Mix(h, n);
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        h = Mix(h, v);
    }
    std::uint64_t v = 0;
    if (n)
        std::memcpy(&v, p, n);
    return Mix(h, v);
}

inline std::uint64_t Finish(std::uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    return h ^ (h >> 33);
}

// -2^63 and 2^63, exactly as doubles.
constexpr double kInt64Low = -9223372036854775808.0, kInt64High = 9223372036854775808.0;

inline bool IsIntegral(double r) {
    return r >= kInt64Low && r < kInt64High && r == std::floor(r);
}

enum Kind : std::uint64_t { kNull = 1, kNumber, kText, kBlob };

// The hash so far with one more value, of SQLite's type `type`: a NULL as a NULL, an integral
// real within the range of a 64-bit integer as that integer, any other real by its bits, texts
// and blobs by their bytes, each kind apart. Finish gives the row's hash.
inline std::uint64_t HashValue(std::uint64_t h, sqlite3_value* v, int type) {
    switch (type) {
    case SQLITE_NULL:
        return Mix(h, kNull);
    case SQLITE_INTEGER:
        return Mix(Mix(h, kNumber), (std::uint64_t)sqlite3_value_int64(v));
    case SQLITE_FLOAT: {
        double r = sqlite3_value_double(v);
        std::uint64_t bits;
        if (IsIntegral(r))
            bits = (std::uint64_t)(sqlite3_int64)r; // -0.0 is 0 here
        else
            std::memcpy(&bits, &r, sizeof bits);
        return Mix(Mix(h, kNumber), bits);
    }
    default: {
        const void* p = type == SQLITE_TEXT ? (const void*)sqlite3_value_text(v) : sqlite3_value_blob(v);
        const size_t size = (size_t)sqlite3_value_bytes(v);
        if (!p && (type == SQLITE_TEXT || size > 0))
            throw SqlError("out of memory");
        return MixBytes(Mix(h, type == SQLITE_TEXT ? kText : kBlob), static_cast<const unsigned char*>(p), size);
    }
    }
}

} // namespace server::hashing
