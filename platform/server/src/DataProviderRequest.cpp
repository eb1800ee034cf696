// Turning a request of the previous version into the data provider's definition.
#include "DataProviderRequest.h"

#include <plinth/MVFileManager.h>
#include <sieve/MVQuery.h>
#include <sluice31/MVRequest31.h>

#include <cctype>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace server {

namespace {

namespace fs = std::filesystem;

// Converts a request into a QueryDefinition of one cube, with a list of the operands that a
// workbook answers. ReadRequestDefinition starts from a file and ReadRequestText from text in
// memory; both fill the _MVRequest of a local _MVQuery and pass it to ConvertRequest, which goes
// through SplitObject and ConvertCondition. Failure comes back as false with the reason in error.
// The definition is assigned only after everything has been converted, whereas the workbook list
// is filled on the way and may be partial after a failure.
bool IsRegularFile(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

// Whether the file begins with the request signature.
bool HasRequestSignature(const fs::path& path) {
    // Binary mode keeps the bytes as they are in the file. A file that cannot be opened or is
    // shorter than the signature makes the read fail, which counts as having no signature.
    std::ifstream in(path, std::ios::binary);
    const size_t length = std::strlen(MV_REQ31_SIGNATURE);
    std::string head(length, '\0');
    return in.read(head.data(), (std::streamsize)length) && head == MV_REQ31_SIGNATURE;
}

// Splits at the first point and, unlike ParseRef, trims nothing. Names such as ".City" and
// "Customers." are refused, since one side would be empty.
bool SplitObject(const std::string& name, QueryObjectRef& ref, std::string& error) {
    const size_t point = name.find('.');
    if (point == std::string::npos || point == 0 || point + 1 == name.size()) {
        error = "the request's object \"" + name + "\" names no class and object";
        return false;
    }
    ref.className = name.substr(0, point);
    ref.objectName = name.substr(point + 1);
    return true;
}

bool ConvertCondition(const _MVReqCondition& source, QueryCondition& target, std::vector<WorkbookOperand>& workbook,
                      std::string& error) {
    const std::string object = source.GetObjectName().str();
    if (!SplitObject(object, target.object, error))
        return false;
    // These are the operators that BuildCubeSql puts into the SQL as they stand, so anything else
    // has to be stopped here.
    static const char* const kOperators[] = {"=", "<>", "<", "<=", ">", ">="};
    target.op = source.GetOperator().str();
    bool known = false;
    for (const char* op : kOperators)
        known = known || target.op == op;
    if (!known) {
        error = "the condition on \"" + object + "\" uses the operator \"" + target.op +
                "\", which is not supported";
        return false;
    }
    if (source.GetOperandCount() != 1) {
        error = "the condition on \"" + object + "\" must have exactly one operand";
        return false;
    }
    const _MVReqConditionOperand* operand = source.GetOperandAt(0);
    switch (operand->GetType()) {
    case MV_OPERAND_CONSTANT:
        // A QueryOperand holds a single text, so a list of constants has no place in the
        // definition.
        if (operand->GetValues().GetSize() != 1) {
            error = "the condition on \"" + object + "\" compares with several constants";
            return false;
        }
        // The value is typed by its object when the query is run.
        target.operand.kind = QueryOperand::Kind::Text;
        target.operand.text = operand->GetFirstValue().str();
        return true;
    case MV_OPERAND_PROMPT:
        target.operand.kind = QueryOperand::Kind::Prompt;
        target.operand.text = operand->GetFirstValue().str();
        return true;
    case MV_OPERAND_EXCEL_CELL:
    case MV_OPERAND_EXCEL_NAME: {
        // Asked as the prompt of its reference, which the workbook's variable answers.
        const std::string reference = operand->GetFirstValue().str();
        if (reference.empty()) {
            error = "the condition on \"" + object + "\" names no workbook cells";
            return false;
        }
        // The reference serves as the prompt's question, and that text is the key under which
        // BuildCubeSql looks up the answer. The WorkbookOperand repeats it so that the two can be
        // matched.
        target.operand.kind = QueryOperand::Kind::Prompt;
        target.operand.text = reference;
        WorkbookOperand w;
        w.reference = reference;
        w.sourceKind = operand->GetType() == MV_OPERAND_EXCEL_NAME ? 2 : 1;
        // Several cell values can become IN or NOT IN, which BuildCubeSql builds for = and <>
        // only; with "<" or ">=" it throws on more than one value.
        w.multiValued = target.op == "=" || target.op == "<>";
        workbook.push_back(w);
        return true;
    }
    default:
        error = "the condition on \"" + object + "\" compares with something other than a constant or a prompt";
        return false;
    }
}

bool ConvertRequest(const _MVRequest& request, QueryDefinition& definition, std::vector<WorkbookOperand>& workbook,
                    std::string& error) {
    // Entries from an earlier call must not mix with those that ConvertCondition appends below.
    workbook.clear();
    QueryCube cube;
    const MVListMVString& results = request.GetResultObjects();
    // GetNext returns the current element and moves p on; the loop ends when p becomes null.
    for (MVPosition p = results.GetHeadPosition(); p;) {
        QueryObjectRef ref;
        if (!SplitObject(results.GetNext(p).str(), ref, error))
            return false;
        cube.results.push_back(ref);
    }
    if (cube.results.empty()) {
        error = "the request has no result object";
        return false;
    }
    // A request without conditions may have no condition part, which leaves the cube's conditions
    // empty.
    if (const _MVReqConditionPart* part = request.GetConditionPart()) {
        for (int i = 0; i < part->GetConditionCount(); ++i) {
            QueryCondition condition;
            if (!ConvertCondition(*part->GetConditionAt(i), condition, workbook, error))
                return false;
            cube.conditions.push_back(condition);
        }
    }
    for (const _MVReqSort& source : request.GetSorts()) {
        QuerySort sort;
        if (!SplitObject(source.object.str(), sort.object, error))
            return false;
        sort.descending = source.order == MV_SORT_DESCENDING;
        cube.sorts.push_back(sort);
    }
    // Starting from a fresh definition also sets maxRows back to 0 and drops any cubes the caller
    // passed in.
    definition = QueryDefinition();
    definition.cubes.push_back(cube);
    return true;
}

} // namespace

// A line break rules out a file name at once. Otherwise "/data/a" and "C:\a" or "C:/a" count as
// names, but "C:a" does not, because a slash must follow the colon. The size test comes first so
// that index 2 exists.
bool IsRequestFileName(const std::string& text) {
    if (text.find('\n') != std::string::npos)
        return false;
    return (!text.empty() && text[0] == '/') ||
           (text.size() > 2 && std::isalpha((unsigned char)text[0]) && text[1] == ':' &&
            (text[2] == '\\' || text[2] == '/'));
}

bool ReadRequestDefinition(const std::string& path, QueryDefinition& definition,
                           std::vector<WorkbookOperand>& workbook, std::string& error) {
    const fs::path given(MVResolvePath(MVString(path)).str());
    if (!IsRegularFile(given)) {
        error = "the request file \"" + path + "\" does not exist or is not a file";
        return false;
    }
    fs::path requestPath = given;
    // The content decides, not the extension: a file that starts with the signature is used
    // directly under whatever name it has.
    if (!HasRequestSignature(given)) {
        // The data file of a request: the request lies beside it under the same name.
        requestPath.replace_extension(MVFileManager::GetExtension(MV_FILE_REQUEST).str());
        // The name has changed, so it is resolved again before the check that it exists.
        requestPath = fs::path(MVResolvePath(MVString(requestPath.string())).str());
        if (!IsRegularFile(requestPath)) {
            error = "there is no request beside \"" + path + "\"";
            return false;
        }
    }

    MVFileManager* files = MVFileManager::Instance();
    MVFileDescriptor* descriptor = files->GetFileDescriptor(MVString(requestPath.string()), MV_FILE_ANY);
    MVDirectory* folder = descriptor ? files->CreateDirectory(descriptor) : nullptr;
    // The request is obtained from this query, so the query stays in scope until ConvertRequest
    // has finished reading.
    _MVQuery query(MVString(requestPath.stem().string()));
    _MVRequest* request = query.GetRequest();
    MVBool warning = FALSE;
    // The checks run from left to right, so the converter is not called with a null descriptor,
    // folder or request.
    bool ok = descriptor && folder && request && MVConvert31Request(descriptor, request, folder, warning);
    if (!ok)
        error = "the request \"" + requestPath.string() + "\" cannot be read";
    else
        ok = ConvertRequest(*request, definition, workbook, error);
    // There is no return between creating these objects and this point, so a failed conversion
    // releases them too. The folder was made from the descriptor and goes first.
    if (folder)
        files->DestroyDirectory(folder);
    if (descriptor)
        files->DestroyFileDescriptor(descriptor);
    return ok;
}

bool IsRequestText(const std::string& text) {
    // compare shortens the range to the text's length, so a text shorter than the signature simply
    // compares unequal. The signature must be at the very start, with no blanks before it.
    return text.compare(0, std::strlen(MV_REQ31_SIGNATURE), MV_REQ31_SIGNATURE) == 0;
}

// Needs neither descriptor nor folder, since the text is already in memory; from ConvertRequest
// on, the outcome is the same as for a file.
bool ReadRequestText(const std::string& text, QueryDefinition& definition, std::vector<WorkbookOperand>& workbook,
                     std::string& error) {
    _MVQuery query(MVString("request"));
    _MVRequest* request = query.GetRequest();
    MVBool warning = FALSE;
    if (!request || !MVConvert31RequestText(MVString(text), request, warning)) {
        error = "the converted request cannot be read";
        return false;
    }
    return ConvertRequest(*request, definition, workbook, error);
}

} // namespace server
