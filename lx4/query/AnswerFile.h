// Carrying a previous-version request's prompt answers over into a new query: the
// request's condition operands that are Excel references are retyped as Excel-cell
// or Excel-name operands, and the answer file beside the request is read into the
// variable server of the new query's data-provider client. The previous version
// wrote an Excel reference as "Excel." followed by two dot-separated parts.
#pragma once

#include <plinth/MVCollections.h>
#include <plinth/MVFileManager.h>
#include <plinth/MVString.h>

class MVDataProviderClient;
class _MVRequest;

// Operand kinds the rewriting gives.
enum { LX_EXCEL_CELL_REFERENCE = 15, LX_EXCEL_NAME_REFERENCE = 16 };

// True when text is an Excel reference of the previous version: it is rewritten in
// place (sheet part, "!", item for a cell reference; the defined name, or "_LX4.n"
// when it is the old name at index n of oldNames) and kind becomes 15 or 16. An
// Excel error while parsing makes the text no Excel reference.
bool ParseExcelReference(MVString& text, short& kind, const MVArrayMVString& oldNames);

// Retypes the request's typed-constant operands that are Excel references.
void ConvertExcelReferenceOperands(_MVRequest* request, const MVArrayMVString& oldNames);

// What the request's data provider is defined with: the request itself, in its file's
// text form, once its operands were retyped (the provider would otherwise read the
// file again and miss them); else the request's data file.
MVString ProviderDefinitionFor(const _MVRequest* request, const MVString& dataFile);

// Reads the answer file of that name in directory (file kind 177) into the client's
// variable server: pairs of lines, a variable name and its value. The request's own
// variables give their type and multi-valued flag when handle and request are both
// given (handle is only tested for null). Quiet: a missing file, server or line ends
// the reading, and what was added before stays; a file that is not text (a zero
// byte) is not read at all. A file that is not UTF-8 (one of the previous version, in
// an 8-bit code page) is read as Latin-1, with a line in the activity log. Run after
// ConvertExcelReferenceOperands.
void ReadVariableFile(MVDataProviderClient* client, void* handle, _MVRequest* request, long unused,
                      const MVString& fileName, const MVDirectory* directory, const MVArrayMVString& oldNames);
