// The stored form of the automatic-login user name and password: the registry never
// holds them as plain text. The host's setup also uses these to store a login.
#pragma once

#include <plinth/MVString.h>

// The longest credential that can be stored, in bytes of its text: the start-up login
// reads a stored value into a 64-byte buffer, and 59 bytes give a stored form of 62.
enum { LX_MAX_CREDENTIAL_LENGTH = 59 };

// The stored form of plain; empty for an empty text. Returns the empty string, too,
// when plain cannot be stored (see CanScrambleCredential); callers that must not lose
// a stored value check CanScrambleCredential first. The stored form never holds a
// zero byte: a start byte that would make one is redrawn.
MVString ScrambleCredential(const MVString& plain);

// The plain text of a stored form; the empty text for an empty, damaged or foreign
// value (one whose length, start byte or padding does not match its stored form).
MVString UnscrambleCredential(const MVString& stored);

// True when plain can be stored and read back whole: 1 to LX_MAX_CREDENTIAL_LENGTH
// bytes, no zero byte, the key is readable, and some start byte scrambles it without
// a zero byte (only a text of control characters can fail that test, and rarely).
MVBool CanScrambleCredential(const MVString& plain);

// Why a text cannot be stored, for telling the user: too many bytes (a letter beyond
// ASCII takes two to four), characters that cannot be kept (a zero byte, or control
// characters no start byte keeps), or a key that cannot be read (the machine's fault,
// not the text's).
enum LXCredentialRefusal {
    LX_CREDENTIAL_STORABLE = 0,
    LX_CREDENTIAL_TOO_LONG,
    LX_CREDENTIAL_UNSTORABLE_CHARACTERS,
    LX_CREDENTIAL_KEY_UNREADABLE,
};
LXCredentialRefusal CredentialRefusal(const MVString& plain);
