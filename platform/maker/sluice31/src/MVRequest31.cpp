// Reading and converting request files of the previous version. The whole file is
// read first (within a size limit) and parsed field by field, so a damaged file is
// refused before anything reaches the request.
#include <sluice31/MVRequest31.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

// Request files of the previous version are small; anything far larger is not one.
const size_t kMaxRequestBytes = 4u << 20;

// Empty parts are kept, so n separators give n + 1 parts and an empty text gives one empty part.
// Callers rely on this when they compare the number of parts with what a field needs.
std::vector<std::string> SplitParts(const std::string& text) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        size_t end = text.find(MV_REQ31_PART_SEPARATOR, start);
        parts.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return parts;
}

bool ReadWhole(MVFileDescriptor* descriptor, std::string& bytes) {
    MVFileManager* fm = MVFileManager::Instance();
    if (!fm->FileExists(descriptor)) return false;
    MVFile* file = fm->CreateFileRead(descriptor);
    if (!file) return false;
    bool ok = file->Open().Succeeded();
    char chunk[4096];
    while (ok) {
        unsigned long got = 0;
        if (!file->Read(chunk, sizeof chunk, got).Succeeded()) { ok = false; break; }
        // A read that succeeds with no bytes marks the end of the file, so an empty file is read
        // successfully here and is refused later for its missing signature.
        if (got == 0) break;
        bytes.append(chunk, got);
        // The limit is tested after each chunk, so bytes never grows more than one chunk (4096
        // bytes) beyond it before the loop stops.
        if (bytes.size() > kMaxRequestBytes) ok = false;
    }
    // Both the failed and the successful paths come through here, because the loop reports trouble
    // through ok instead of returning. The file object is therefore closed and destroyed in each
    // case.
    if (file->IsOpen()) file->Close();
    fm->DestroyFile(file);
    return ok;
}

// Accepts exactly one digit, so "", "-1" and "12" fail. The value is stored before the range test:
// "3" with a range of 0 to 2 sets value to 3 and still answers false, so use it only after
// success.
bool ParseShortFlag(const std::string& text, short low, short high, short& value) {
    if (text.size() != 1 || text[0] < '0' || text[0] > '9') return false;
    value = (short)(text[0] - '0');
    return value >= low && value <= high;
}

// All the values go into one operand: a K field with the parts 10 and 20 gives a single constant
// operand holding two values, not two operands.
bool AddOperand(_MVReqCondition* condition, short type, const std::vector<std::string>& values) {
    if (!condition) return false;  // an operand before any condition
    _MVReqConditionOperand* operand = condition->AddOperand();
    if (!operand) return false;
    MVArrayMVString array;
    for (const auto& v : values) array.Add(MVString(v));
    operand->SetType(type);
    operand->SetValues(array);
    return true;
}

// Fields are stored in the request as they are met, so a false answer can leave it partly filled;
// ParseInto clears it then. The request must be empty on entry, because a universe key already
// present makes the "$" field look like a duplicate.
bool Parse(const std::string& bytes, _MVRequest& request, MVBool& warning) {
    const size_t sigLen = std::strlen(MV_REQ31_SIGNATURE);
    if (bytes.compare(0, sigLen, MV_REQ31_SIGNATURE) != 0) return false;
    if (bytes.find('\0') != std::string::npos) return false;
    size_t pos = bytes.find(MV_REQ31_SEPARATOR, sigLen);
    // Only blanks and line ends may stand between the signature and the first field.
    if (pos == std::string::npos || bytes.find_first_not_of(" \r\n\t", sigLen) < pos) return false;
    // Stays on the latest C field until the next one, so a sort or result field in between does
    // not detach the operands that follow.
    _MVReqCondition* condition = nullptr;
    bool ended = false;
    while (pos != std::string::npos && !ended) {
        size_t next = bytes.find(MV_REQ31_SEPARATOR, pos + 1);
        // The field runs from just after its separator to just before the next one: with pos 5 and
        // next 12 it is the 6 bytes from 6 to 11. Without a next separator it takes the rest.
        std::string field = bytes.substr(pos + 1, next == std::string::npos ? std::string::npos : next - pos - 1);
        pos = next;
        if (field.empty()) return false;
        char tag = field[0];
        std::string text = field.substr(1);
        switch (tag) {
        case '&':
            // The loop stops here, so text after the "&" tag, such as a final line end, is ignored
            // and later fields are not looked at.
            ended = true;
            break;
        case '$':
            if (text.empty() || !request.GetUniverseKey().IsEmpty()) return false;
            request.SetUniverseKey(MVString(text));
            break;
        case '"':
            request.SetTitle(MVString(text));
            break;
        case 'R':
            if (text.empty()) return false;
            request.GetResultObjects().AddTail(MVString(text));
            break;
        case 'C': {
            auto parts = SplitParts(text);
            if (parts.size() != 2 || parts[0].empty() || parts[1].empty()) return false;
            _MVReqConditionPart* part = request.CreateConditionPart();
            condition = part ? part->AddCondition() : nullptr;
            if (!condition) return false;
            condition->SetObjectName(MVString(parts[0]));
            condition->SetOperator(MVString(parts[1]));
            break;
        }
        case 'K':
            // Unlike the other operand kinds, a constant may be empty: a bare K field gives one
            // empty value.
            if (!AddOperand(condition, MV_OPERAND_CONSTANT, SplitParts(text))) return false;
            break;
        case 'P':
            // The text is passed whole as a single value, so a part separator inside it does not
            // split it; the same holds for O, E and N.
            if (text.empty() || !AddOperand(condition, MV_OPERAND_PROMPT, {text})) return false;
            break;
        case 'O':
            if (text.empty() || !AddOperand(condition, MV_OPERAND_OBJECT, {text})) return false;
            break;
        case 'E':
            if (text.empty() || !AddOperand(condition, MV_OPERAND_EXCEL_CELL, {text})) return false;
            break;
        case 'N':
            if (text.empty() || !AddOperand(condition, MV_OPERAND_EXCEL_NAME, {text})) return false;
            break;
        case 'S': {
            auto parts = SplitParts(text);
            if (parts.size() != 2 || parts[0].empty() || (parts[1] != "A" && parts[1] != "D")) return false;
            _MVReqSort sort;
            sort.object = MVString(parts[0]);
            sort.order = parts[1] == "A" ? MV_SORT_ASCENDING : MV_SORT_DESCENDING;
            request.GetSorts().push_back(sort);
            break;
        }
        case 'V': {
            auto parts = SplitParts(text);
            _MVReqVariable variable;
            // The count is tested first, since the later tests index parts[0] to parts[2].
            if (parts.size() != 3 || parts[0].empty() || !ParseShortFlag(parts[1], 0, 2, variable.type) ||
                !ParseShortFlag(parts[2], 0, 1, variable.multiValued))
                return false;
            variable.name = MVString(parts[0]);
            request.GetVariables().push_back(variable);
            break;
        }
        default:
            // A field of a kind this version does not know: skipped, and the caller told.
            warning = TRUE;
            break;
        }
    }
    // A text that stops before its "&" field counts as cut short, even if each field so far was
    // sound.
    return ended && !request.GetUniverseKey().IsEmpty();
}

}  // namespace

// One byte is kept for the terminator, so a size of 1 reads nothing and answers 0, the same as the
// end of the file. Unusable arguments leave the buffer untouched, while a failed read makes it an
// empty string.
long MVReadString(MVFile* file, char* buffer, long size) {
    if (!file || !buffer || size < 1 || !file->IsOpen()) return -1;
    unsigned long got = 0;
    if (!file->Read(buffer, (unsigned long)(size - 1), got).Succeeded()) {
        buffer[0] = '\0';
        return -1;
    }
    buffer[got] = '\0';
    return (long)got;
}

namespace {

MVSuccess ParseInto(const std::string& bytes, _MVRequest* request, MVBool& warning) {
    MVBool skipped = FALSE;
    // The size is tested here as well because text from memory has not passed through ReadWhole
    // and its limit.
    if (bytes.size() > kMaxRequestBytes || !Parse(bytes, *request, skipped)) {
        request->Clear();
        return MVSuccess::Failed();
    }
    // The caller's warning is set only on success; after a failure it stays FALSE, even if unknown
    // fields were skipped before the damage.
    warning = skipped;
    return MVSuccess::Ok();
}

// With no parts it writes just the separator and the tag, which is the form of the closing "&"
// field.
void AppendField(std::string& out, char tag, const std::vector<std::string>& parts) {
    out += MV_REQ31_SEPARATOR;
    out += tag;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += MV_REQ31_PART_SEPARATOR;
        out += parts[i];
    }
}

char OperandTag(short type) {
    switch (type) {
    case MV_OPERAND_CONSTANT: return 'K';
    case MV_OPERAND_PROMPT: return 'P';
    case MV_OPERAND_OBJECT: return 'O';
    case MV_OPERAND_EXCEL_CELL: return 'E';
    case MV_OPERAND_EXCEL_NAME: return 'N';
    default: return 0;
    }
}

}  // namespace

MVSuccess MVConvert31Request(MVFileDescriptor* file, _MVRequest* request, MVDirectory* folder,
                             MVBool& warning) {
    warning = FALSE;
    if (!file || !request) return MVSuccess::Failed();
    // Clearing before the file is read leaves the request empty even when the file is missing, and
    // gives Parse the empty request it needs.
    request->Clear();
    (void)folder;  // the request file names everything it needs; no side file is read
    std::string bytes;
    if (!ReadWhole(file, bytes)) return MVSuccess::Failed();
    return ParseInto(bytes, request, warning);
}

MVSuccess MVConvert31RequestText(const MVString& text, _MVRequest* request, MVBool& warning) {
    warning = FALSE;
    if (!request) return MVSuccess::Failed();
    request->Clear();
    return ParseInto(text.str(), request, warning);
}

// The order matters for reading back: each condition is followed at once by its operands, since
// the reader ties an operand to the latest condition, and "&" comes last because reading stops
// there.
MVString MVWrite31Request(const _MVRequest& request) {
    std::string out = MV_REQ31_SIGNATURE;
    AppendField(out, '$', {request.GetUniverseKey().str()});
    // An empty title needs no field, as the reader starts from a cleared request.
    if (!request.GetTitle().IsEmpty()) AppendField(out, '"', {request.GetTitle().str()});
    const MVListMVString& results = request.GetResultObjects();
    for (MVPosition p = results.GetHeadPosition(); p;) AppendField(out, 'R', {results.GetNext(p).str()});
    if (const _MVReqConditionPart* part = request.GetConditionPart()) {
        for (int c = 0; c < part->GetConditionCount(); ++c) {
            const _MVReqCondition* condition = part->GetConditionAt(c);
            AppendField(out, 'C', {condition->GetObjectName().str(), condition->GetOperator().str()});
            for (int o = 0; o < condition->GetOperandCount(); ++o) {
                const _MVReqConditionOperand* operand = condition->GetOperandAt(o);
                const char tag = OperandTag(operand->GetType());
                if (!tag) continue;  // an operand of no kind has nothing to carry
                std::vector<std::string> values;
                for (int v = 0; v < operand->GetValues().GetSize(); ++v)
                    values.push_back(operand->GetValues().GetAt(v).str());
                AppendField(out, tag, values);
            }
        }
    }
    for (const _MVReqSort& sort : request.GetSorts())
        AppendField(out, 'S', {sort.object.str(), sort.order == MV_SORT_DESCENDING ? "D" : "A"});
    for (const _MVReqVariable& v : request.GetVariables())
        AppendField(out, 'V', {v.name.str(), std::to_string(v.type), std::to_string(v.multiValued)});
    AppendField(out, '&', {});
    return MVString(out);
}

// Entry i of each array describes the same variable. The type codes pass through in the request's
// numbering (0 date, 2 text), which differs from MVVariableType, where 0 is text and 2 is date.
// Without a request the arrays keep their old contents.
MVSuccess MVReqGetVariablesInfo(_MVRequest* request, MVArrayMVString& names, MVArrayShort& types,
                                MVArrayShort& multiValued) {
    if (!request) return MVSuccess::Failed();
    names.RemoveAll();
    types.RemoveAll();
    multiValued.RemoveAll();
    for (const auto& v : request->GetVariables()) {
        names.Add(v.name);
        types.Add(v.type);
        multiValued.Add(v.multiValued);
    }
    return MVSuccess::Ok();
}
