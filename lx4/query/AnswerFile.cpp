// The answer-file reader and the Excel-reference rewriting of previous-version
// requests. Answers naming Excel cells become Excel-cell variables through the Excel
// services (code 3); every other answer becomes a standard variable.
#include "lx4/query/AnswerFile.h"

#include "lx4/addin/Manager.h"
#include "lx4/addin/QueryDirector.h"

#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/query/ExcelServices.h"

#include <courier/MVDataProviderClient.h>
#include <plinth/MVTextReader.h>
#include <sieve/MVQuery.h>
#include <sluice31/MVRequest31.h>
#include <tally/MVVariableServer.h>
#include <wrench/MVTools.h>

#include <cstring>
#include <memory>

namespace {

// Answer files are a few lines of text; a far larger one is not an answer file.
const unsigned long kMaxAnswerFileBytes = 16ul << 20;

// "The answer file %b is not UTF-8 text: it was read as Latin-1."
const unsigned long kTextEightBitAnswerFile = 5064;

// What a file's bytes are: UTF-8 text, text of an 8-bit code page (a file of the
// previous version), or no answer file at all (a zero byte, or far too large).
enum class AnswerText { Refused, Utf8, EightBit };

// A leading byte-order mark (some editors mark UTF-8 files with one) is reported in
// `marked`: it is no part of the text, whatever the rest of the file is.
AnswerText ClassifyAnswerFile(MVFile& file, bool& marked)
{
    static const unsigned char kMark[] = {0xEF, 0xBB, 0xBF};
    char chunk[4096];
    unsigned long total = 0;
    int pending = 0;  // continuation bytes still expected
    // The range the next continuation byte must fall in: narrower after some lead
    // bytes, so that no overlong form, surrogate or code past U+10FFFF passes as UTF-8.
    unsigned char low = 0x80, high = 0xBF;
    bool utf8 = true;
    unsigned char head[3] = {0, 0, 0};
    for (;;) {
        unsigned long got = 0;
        if (!file.Read(chunk, sizeof chunk, got).Succeeded()) return AnswerText::Refused;
        if (got == 0) break;
        for (unsigned long i = 0; i < got; ++i) {
            auto byte = (unsigned char)chunk[i];
            if (byte == 0) return AnswerText::Refused;
            if (total + i < 3) head[total + i] = byte;
            if (!utf8) continue;
            if (pending) {
                if (byte < low || byte > high) utf8 = false;
                --pending;
                low = 0x80;
                high = 0xBF;
            } else if (byte >= 0x80) {
                if (byte >= 0xC2 && byte <= 0xDF) pending = 1;
                else if (byte >= 0xE0 && byte <= 0xEF) pending = 2;
                else if (byte >= 0xF0 && byte <= 0xF4) pending = 3;
                else utf8 = false;
                if (byte == 0xE0) low = 0xA0;        // overlong below U+0800
                else if (byte == 0xED) high = 0x9F;  // surrogates
                else if (byte == 0xF0) low = 0x90;   // overlong below U+10000
                else if (byte == 0xF4) high = 0x8F;  // past U+10FFFF
            }
        }
        total += got;
        if (total > kMaxAnswerFileBytes) return AnswerText::Refused;
    }
    marked = std::memcmp(head, kMark, sizeof kMark) == 0;
    if (!file.Rewind().Succeeded()) return AnswerText::Refused;
    return utf8 && pending == 0 ? AnswerText::Utf8 : AnswerText::EightBit;
}

// A line of an 8-bit file, each byte read as the Latin-1 character of that number.
void Latin1ToUtf8(MVString& line)
{
    std::string out;
    for (char c : line.str()) {
        auto byte = (unsigned char)c;
        if (byte < 0x80) {
            out += c;
        } else {
            out += (char)(0xC0 | (byte >> 6));
            out += (char)(0x80 | (byte & 0x3F));
        }
    }
    line = MVString(out);
}

// The value text's list: the part inside "(...)" when there is one, else the whole.
void SetValuesFromText(MVStdVariable& variable, const MVString& value)
{
    MVString text = value;
    MVString inner;
    if (value.SScanf("(%b)", &inner) && !inner.IsEmpty()) text = inner;
    if (!variable.IsMultiValued()) {
        variable.SetValue(text);
        return;
    }
    int start = 0;
    for (int semicolon = text.Find(';'); semicolon >= 0; semicolon = text.Find(';', start)) {
        variable.AddValue(text.Mid(start, semicolon - start));
        start = semicolon + 1;
    }
    // An ending ";" adds no empty value after it.
    MVString last = text.Mid(start);
    if (!last.IsEmpty()) variable.AddValue(last);
}

// Type and multi-valued flag from the markers of a value line, whose "'"s then go.
void ApplyMarkers(MVString& value, MVVariableType& type, MVBool& multi)
{
    if (value.Find('/') >= 0) type = MVVariableDate;
    else if (value.Find('\'') >= 0) type = MVVariableText;
    else type = MVVariableNumber;
    multi = value.Find('(') >= 0 ? TRUE : FALSE;
    value.Replace("'", "");
}

// Reads pairs of lines into the server until a line cannot be read.
void ReadPairs(MVTextReader& reader, MVDataProviderClient* client, MVVariableServer& server, void* handle,
               _MVRequest* request, const MVArrayMVString& oldNames, bool eightBit, bool marked)
{
    MVArrayMVString requestNames;
    MVArrayShort requestTypes, requestMulti;
    if (handle && request) MVReqGetVariablesInfo(request, requestNames, requestTypes, requestMulti);

    MVString name, value;
    bool first = true;
    while (reader.ReadLine(name).Succeeded() && reader.ReadLine(value).Succeeded()) {
        if (first && marked) name = MVString(name.str().substr(3));  // the byte-order mark
        first = false;
        if (eightBit) {
            Latin1ToUtf8(name);
            Latin1ToUtf8(value);
        }
        MVVariableType type = MVVariableText;
        MVBool multi = FALSE;
        ApplyMarkers(value, type, multi);
        if (name.IsEmpty() || value.IsEmpty()) continue;

        // A variable the server has keeps its type and flag and takes the new values.
        if (MVStdVariable* existing = server.GetVariable(name)) {
            existing->RemoveAllValues();
            SetValuesFromText(*existing, value);
            continue;
        }
        for (int i = 0; i < requestNames.GetSize(); ++i) {
            if (requestNames.GetAt(i) != name) continue;
            short code = requestTypes.GetAt(i);
            type = code == 0 ? MVVariableDate : code == 1 ? MVVariableNumber : MVVariableText;
            multi = requestMulti.GetAt(i) == 1 ? TRUE : FALSE;
            break;
        }

        MVString reference = name;
        short kind = 0;
        if (ParseExcelReference(reference, kind, oldNames)) {
            server.RemoveVariable(name);
            LXExcelVariableRecord record{};
            record.reference = &reference;
            record.sourceKind = kind == LX_EXCEL_CELL_REFERENCE ? 1 : 2;
            record.multiValued = 1;
            record.variableType = (DWORD)type;
            record.client = client;
            // Every Excel-reference answer of the file is kept: the services would
            // otherwise replace the variable they made last, as they do while picking.
            ExcelServicesForgetLastAdded();
            MVListMVString unused;
            ExcelServicesProc(LX_SERVICE_MAKE_VARIABLE, unused, &record);
            continue;
        }

        MVStdVariable variable(1);
        variable.SetType(type);
        variable.SetName(name);
        variable.SetMultiValued(multi);
        SetValuesFromText(variable, value);
        server.AddVariable(name, &variable);
    }
}

// The activity log's line for an answer file that was not UTF-8 (only once a user is
// logged in, when the log exists).
void LogEightBitFile(const MVString& fileName)
{
    LXQueryDirector* director = g_pLXManager ? g_pLXManager->GetQueryDirector() : nullptr;
    if (!director) return;
    MVString text;
    text.SPrintf(MVLoadResourceString(kTextEightBitAnswerFile), fileName);
    director->Log(text, nullptr, 3);
}

}  // namespace

bool ParseExcelReference(MVString& text, short& kind, const MVArrayMVString& oldNames)
{
    if (text.Find("Excel.") < 0) return false;
    int first = text.Find('.');
    int second = first >= 0 ? text.Find('.', first + 1) : -1;
    if (first < 0 || second < 0) return false;
    MVString sheet = text.Mid(first + 1, second - first - 1);
    MVString item = text.Mid(second + 1);
    if (item.IsEmpty()) return false;
    try {
        LXExcelWorkbook* active = XlGetActiveWorkbook();
        if (!active) return false;
        LXExcelWorkbook workbook(*active);
        if (XlFindName(item, workbook)) {
            text = item;
            kind = LX_EXCEL_NAME_REFERENCE;
            for (long i = 0; i < oldNames.GetSize(); ++i) {
                if (oldNames.GetAt((int)i) == item) {
                    text.SPrintf("_LX4.%l", i);
                    break;
                }
            }
            return true;
        }
        text = sheet + "!" + item;
        XlGetRangeByReference(text);
        kind = LX_EXCEL_CELL_REFERENCE;
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

void ConvertExcelReferenceOperands(_MVRequest* request, const MVArrayMVString& oldNames)
{
    if (!request) return;
    _MVReqConditionPart* part = request->GetConditionPart();
    if (!part) return;
    for (int c = 0; c < part->GetConditionCount(); ++c) {
        _MVReqCondition* condition = part->GetConditionAt(c);
        for (int o = 0; condition && o < condition->GetOperandCount(); ++o) {
            _MVReqConditionOperand* operand = condition->GetOperandAt(o);
            if (!operand || operand->GetType() != MV_OPERAND_CONSTANT) continue;
            MVString text = operand->GetFirstValue();
            short kind = 0;
            if (!ParseExcelReference(text, kind, oldNames)) continue;
            operand->SetType(kind);
            request->OperandChanged(operand);
            MVArrayMVString values;
            values.Add(text);
            operand->SetValues(values);
        }
    }
}

MVString ProviderDefinitionFor(const _MVRequest* request, const MVString& dataFile)
{
    if (request && request->IsModified())
        return MVWrite31Request(*request);
    return dataFile;
}

void ReadVariableFile(MVDataProviderClient* client, void* handle, _MVRequest* request, long,
                      const MVString& fileName, const MVDirectory* directory, const MVArrayMVString& oldNames)
{
    MVFileManager* fm = MVFileManager::Instance();
    MVFileDescriptor* descriptor = directory ? fm->GetFileDescriptor(directory, fileName, MV_FILE_VARIABLES) : nullptr;
    if (!descriptor) return;
    if (!fm->FileExists(descriptor)) {
        fm->DestroyFileDescriptor(descriptor);
        return;
    }
    MVFile* file = fm->CreateFileRead(descriptor);
    bool marked = false;
    const AnswerText kind =
        file && file->Open().Succeeded() ? ClassifyAnswerFile(*file, marked) : AnswerText::Refused;
    if (kind != AnswerText::Refused) {
        if (kind == AnswerText::EightBit) LogEightBitFile(fileName);
        std::unique_ptr<MVTextReader> reader(new MVTextReader(file, 256));
        if (reader && reader->AllocateBuffers(1).Succeeded() && reader->SetStripLineEnds(1).Succeeded() &&
            reader->Rewind().Succeeded()) {
            MVVariableServer* server = client ? client->GetVariableServer() : nullptr;
            if (server) ReadPairs(*reader, client, *server, handle, request, oldNames, kind == AnswerText::EightBit,
                                  marked);
        }
        reader.reset();
    }
    if (file && file->IsOpen()) file->Close();
    if (file) fm->DestroyFile(file);
    fm->DestroyFileDescriptor(descriptor);
}
