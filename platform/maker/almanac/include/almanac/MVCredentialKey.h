// The key of the stored-login scrambling: the offset table and the length mask's rule.
// It is a setting of the machine, kept in a key file beside the machine registry and
// readable by its owner only, so that it is not a constant built into the program.
#pragma once

#include <plinth/MVTypes.h>
#include <win32/types.h>

struct MVCredentialKey {
    enum { OffsetCount = 26 };

    // Each entry lies in -31..-1: a character of 32 or more never becomes a zero byte.
    signed char offsets[OffsetCount];
    // The length mask is (running key mod maskModulus) + maskBase; the key keeps it
    // within 60..255 (maskBase >= 60, maskBase + maskModulus - 1 <= 255).
    DWORD maskModulus;
    DWORD maskBase;
};

// Fills key from the key file. When the file does not exist yet it is written first
// with a key drawn at random (within the rules above), so no two machines share one.
// Fails, leaving key untouched, when the file cannot be read or holds a key that
// breaks the rules above; a damaged file is never overwritten.
MVSuccess MVPrfAppl_GetCredentialKey(MVCredentialKey& key);

// A fixed sound key, for tests only: the library never writes it.
const MVCredentialKey& MVPrfAppl_TestCredentialKey();
