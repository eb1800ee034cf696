// The credential key setting: a small text file, registry/scramble.key in the system
// home beside the machine registry, mode 0600. Absent, it is written with a key drawn
// at random, so that every machine has its own.
#include <almanac/MVCredentialKey.h>

#include <win32/platform.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

// A fixed sound key for tests that need stored values known in advance; never written
// to a key file by the library.
const MVCredentialKey kTestKey = {
    {-13, -5, -27, -2, -19, -8, -31, -11, -4, -23, -16, -1, -29,
     -9, -21, -6, -25, -14, -3, -18, -30, -10, -22, -7, -17, -26},
    196,
    60,
};

std::string KeyFilePath() { return lx4::win32::HomeDirectory() + "/registry/scramble.key"; }

bool KeyIsSound(const MVCredentialKey& key)
{
    for (signed char offset : key.offsets)
        if (offset < -31 || offset > -1)
            return false;
    // The modulus must be at least 1 because it is a divisor. ParseKey has already capped both
    // numbers at 255, so this unsigned sum cannot wrap round to a small value and pass.
    return key.maskModulus >= 1 && key.maskBase >= 60 && key.maskBase + key.maskModulus - 1 <= 255;
}

// A key drawn from the system's random source: offsets in -31..-1, a mask base of 60 to
// 127 and a modulus that keeps the mask within 255 (at least 129 values).
MVCredentialKey RandomKey()
{
    std::random_device source;
    MVCredentialKey key{};
    std::uniform_int_distribution<int> offset(-31, -1);
    for (signed char& entry : key.offsets)
        entry = (signed char)offset(source);
    key.maskBase = (DWORD)std::uniform_int_distribution<int>(60, 127)(source);
    const int widest = 256 - (int)key.maskBase;
    key.maskModulus = (DWORD)std::uniform_int_distribution<int>(widest / 2 + 1, widest)(source);
    return key;
}

std::string FormatKey(const MVCredentialKey& key)
{
    std::ostringstream out;
    out << "# Key of the stored automatic-login credentials. Values stored with one key\n"
           "# read back only with the same key.\n"
           "offsets";
    // Without the cast to int, a signed char would be streamed as a character instead of a number.
    for (signed char offset : key.offsets)
        out << ' ' << (int)offset;
    out << "\nmask " << key.maskModulus << ' ' << key.maskBase << '\n';
    return out.str();
}

// Reads the format FormatKey writes, with the two value lines in either order. Blank lines and
// lines starting with '#' are skipped; an unknown word or a repeated line fails the whole parse.
bool ParseKey(std::istream& in, MVCredentialKey& key)
{
    MVCredentialKey read{};
    bool haveOffsets = false, haveMask = false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        if (!(words >> word) || word[0] == '#')
            continue;
        if (word == "offsets" && !haveOffsets) {
            for (signed char& offset : read.offsets) {
                int value = 0;
                // The range is checked before narrowing: 230 would otherwise become -26 and pass
                // KeyIsSound as a proper offset.
                if (!(words >> value) || value < -128 || value > 127)
                    return false;
                offset = (signed char)value;
            }
            haveOffsets = true;
        } else if (word == "mask" && !haveMask) {
            long long modulus = 0, base = 0;
            if (!(words >> modulus >> base) || modulus < 1 || modulus > 255 || base < 0 || base > 255)
                return false;
            read.maskModulus = (DWORD)modulus;
            read.maskBase = (DWORD)base;
            haveMask = true;
        } else {
            return false;
        }
        if (words >> word)  // nothing may follow the values
            return false;
    }
    if (!haveOffsets || !haveMask || !KeyIsSound(read))
        return false;
    // The caller's key is assigned only here, after both lines were found and checked, so a failed
    // parse leaves it as it was.
    key = read;
    return true;
}

}  // namespace

const MVCredentialKey& MVPrfAppl_TestCredentialKey() { return kTestKey; }

MVSuccess MVPrfAppl_GetCredentialKey(MVCredentialKey& key)
{
    const std::string path = KeyFilePath();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (!lx4::win32::CreateParentFolders(path) ||
            !lx4::win32::WriteFileAtomically(path, FormatKey(RandomKey()), 0600))
            return MVSuccess::Failed();
    }
    std::ifstream in(path);
    if (!in)
        return MVSuccess::Failed();
    return ParseKey(in, key);
}
