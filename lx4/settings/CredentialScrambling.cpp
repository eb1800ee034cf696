// Scrambling of the stored automatic-login credentials: a random start byte, a running
// key that indexes the offset table, random padding and a masked length byte. The
// offset table and the mask's rule come from the machine's credential key setting.
#include "lx4/settings/CredentialScrambling.h"

#include <almanac/MVCredentialKey.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace {

// Start byte and padding are drawn from this printable range.
const int kFillFirst = 32;
const int kFillCount = 65;  // 32..96

bool s_seeded = false;

int StoredLengthFor(int n) { return 4 * (n / 4) + 6; }

unsigned char LengthMask(const MVCredentialKey& key, DWORD runningKey)
{
    return (unsigned char)(runningKey % key.maskModulus + key.maskBase);
}

DWORD RunningKeyAfter(const std::string& stored)
{
    DWORD k = (unsigned char)stored[1];
    for (int i = 2; i < (int)stored.size(); ++i)
        k += (DWORD)i + (unsigned char)stored[i];
    return k;
}

bool IsFill(unsigned char c) { return c >= kFillFirst && c < kFillFirst + kFillCount; }

// True when no character of plain scrambles to a zero byte from the start byte s: the
// stored form is written as a registry string, which would end at such a byte. Only a
// control character can meet an offset of its own size; the start byte chooses which
// offsets the characters meet.
bool StartByteKeepsEveryByte(const std::string& plain, const MVCredentialKey& key, unsigned char s)
{
    DWORD k = s;
    for (int i = 2; i <= (int)plain.size() + 1; ++i) {
        const unsigned char c =
            (unsigned char)((unsigned char)plain[i - 2] + key.offsets[k % MVCredentialKey::OffsetCount]);
        if (c == 0)
            return false;
        k += (DWORD)i + c;
    }
    return true;
}

// A start byte from which plain scrambles without a zero byte, looked for from first
// on through the whole range; false when there is none.
bool FindStartByte(const std::string& plain, const MVCredentialKey& key, int first, unsigned char& s)
{
    for (int tried = 0; tried < kFillCount; ++tried) {
        const unsigned char candidate = (unsigned char)((first - kFillFirst + tried) % kFillCount + kFillFirst);
        if (StartByteKeepsEveryByte(plain, key, candidate)) {
            s = candidate;
            return true;
        }
    }
    return false;
}

// Whether plain can be stored and read back whole with key.
bool Storable(const std::string& plain, const MVCredentialKey& key)
{
    if (plain.empty() || plain.size() > LX_MAX_CREDENTIAL_LENGTH)
        return false;
    if (plain.find('\0') != std::string::npos)  // a registry string cannot hold it
        return false;
    unsigned char s = 0;
    return FindStartByte(plain, key, kFillFirst, s);
}

}  // namespace

MVBool CanScrambleCredential(const MVString& plain)
{
    return CredentialRefusal(plain) == LX_CREDENTIAL_STORABLE ? TRUE : FALSE;
}

LXCredentialRefusal CredentialRefusal(const MVString& plain)
{
    // The text's own faults come first: they stand whatever the key.
    if (plain.str().size() > LX_MAX_CREDENTIAL_LENGTH)
        return LX_CREDENTIAL_TOO_LONG;
    if (plain.str().empty() || plain.str().find('\0') != std::string::npos)
        return LX_CREDENTIAL_UNSTORABLE_CHARACTERS;
    MVCredentialKey key;
    if (!MVPrfAppl_GetCredentialKey(key))
        return LX_CREDENTIAL_KEY_UNREADABLE;
    return Storable(plain.str(), key) ? LX_CREDENTIAL_STORABLE : LX_CREDENTIAL_UNSTORABLE_CHARACTERS;
}

MVString ScrambleCredential(const MVString& plainText)
{
    // The stored form is made of bytes: a character of several bytes takes as many.
    const std::string& plain = plainText.str();
    const int n = (int)plain.size();
    MVCredentialKey key;
    if (!MVPrfAppl_GetCredentialKey(key) || !Storable(plain, key))
        return MVString();

    if (!s_seeded) {
        srand((unsigned)time(nullptr));
        s_seeded = true;
    }

    const int L = StoredLengthFor(n);
    std::string out((size_t)L, '\0');
    // A start byte that would turn a character into a zero byte is redrawn.
    unsigned char s = 0;
    FindStartByte(plain, key, (rand() & 255) % kFillCount + kFillFirst, s);
    out[1] = (char)s;
    DWORD k = s;
    for (int i = 2; i <= n + 1; ++i) {
        const unsigned char c =
            (unsigned char)((unsigned char)plain[i - 2] + key.offsets[k % MVCredentialKey::OffsetCount]);
        out[i] = (char)c;
        k += (DWORD)i + c;
    }
    for (int i = n + 2; i < L; ++i) {
        const unsigned char c = (unsigned char)(rand() % kFillCount + kFillFirst);
        out[i] = (char)c;
        k += (DWORD)i + c;
    }
    out[0] = (char)((unsigned char)n ^ LengthMask(key, k));
    return MVString(out);
}

MVString UnscrambleCredential(const MVString& storedForm)
{
    const std::string& stored = storedForm.str();
    const int L = (int)stored.size();
    // The shortest stored form is 6 characters (1 to 3 plain ones), the longest 62.
    if (L < StoredLengthFor(1) || L > StoredLengthFor(LX_MAX_CREDENTIAL_LENGTH))
        return MVString();
    MVCredentialKey key;
    if (!MVPrfAppl_GetCredentialKey(key))
        return MVString();

    const int n = (unsigned char)stored[0] ^ LengthMask(key, RunningKeyAfter(stored));
    // A value whose length byte does not fit its own length was damaged (or written
    // with another key): reading it would give a wrong text, or run past its end.
    if (n < 1 || n > LX_MAX_CREDENTIAL_LENGTH || StoredLengthFor(n) != L)
        return MVString();
    if (!IsFill((unsigned char)stored[1]))
        return MVString();
    for (int i = n + 2; i < L; ++i)
        if (!IsFill((unsigned char)stored[i]))
            return MVString();

    std::string plain((size_t)n, '\0');
    DWORD k = (unsigned char)stored[1];
    for (int i = 2; i <= n + 1; ++i) {
        const unsigned char c = (unsigned char)stored[i];
        plain[i - 2] = (char)(unsigned char)(c - key.offsets[k % MVCredentialKey::OffsetCount]);
        k += (DWORD)i + c;
    }
    return MVString(plain);
}
