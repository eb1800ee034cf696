// The credential key setting: a small text file, registry/scramble.key in the system
// home beside the machine registry, mode 0600. Absent, it is written with the default.
#include <almanac/MVCredentialKey.h>

#include <win32/platform.h>

#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>

namespace {

// The base and modulus span the whole permitted mask range: the smallest mask is 0 + 60 = 60 and
// the largest 195 + 60 = 255.
const MVCredentialKey kDefaultKey = {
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

const MVCredentialKey& MVPrfAppl_DefaultCredentialKey() { return kDefaultKey; }

MVSuccess MVPrfAppl_GetCredentialKey(MVCredentialKey& key)
{
    const std::string path = KeyFilePath();
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) {
        if (!lx4::win32::CreateParentFolders(path) ||
            !lx4::win32::WriteFileAtomically(path, FormatKey(kDefaultKey), 0600))
            return MVSuccess::Failed();
    }
    // A default just written is read back through the same parse as an existing file.
    std::ifstream in(path);
    if (!in)
        return MVSuccess::Failed();
    return ParseKey(in, key);
}
