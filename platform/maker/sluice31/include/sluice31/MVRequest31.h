// The request library of the previous version. A request file (".REQ") is UTF-8
// text: the signature "REQ31", then fields, each a separator 0x1F, a tag character
// and the field's text; parts of a text are separated by 0x1E. The field tagged "&"
// ends the request. Tags:
//   $ universe key (required)     " title            R a result object
//   C a condition: object, operator; the operands that follow belong to it:
//     K constant values           P a prompt's text  O another object's name
//     E a cell reference of the workbook   N a defined name of the workbook
//       (the two a request's Excel-reference operands are retyped into)
//   S a sort: object, order (A ascending, D descending)
//   V a variable: name, type code (0 date, 1 number, 2 text), multi-valued (0 or 1)
#pragma once

#include <plinth/MVArchive.h>
#include <plinth/MVCollections.h>
#include <plinth/MVFileManager.h>
#include <sieve/MVQuery.h>

#define MV_REQ31_SIGNATURE "REQ31"
#define MV_REQ31_SEPARATOR '\x1F'
#define MV_REQ31_PART_SEPARATOR '\x1E'

// Reads the next bytes of an open file into buffer, at most size - 1 of them, and
// ends them with a zero. Answers how many were read (0 at the end of the file), or
// -1 when the file cannot be read or the arguments are not usable.
long MVReadString(MVFile* file, char* buffer, long size);

// Reads the request file into request, replacing what it held. The folder is the
// one the caller found the file in (no other file of it is needed).
// warning comes back TRUE when the file held fields this version does not carry
// over (they are skipped). Failure, with the request left empty, for a missing or
// unreadable file and for a damaged one (no signature, no end, a field out of place,
// a malformed variable, no universe key).
MVSuccess MVConvert31Request(MVFileDescriptor* file, _MVRequest* request, MVDirectory* folder,
                             MVBool& warning);

// The same, from the request's text in memory (a request written by MVWrite31Request).
MVSuccess MVConvert31RequestText(const MVString& text, _MVRequest* request, MVBool& warning);

// The request in the file's text form, as MVConvert31Request reads it back: what a
// request holds after its operands were retyped travels to whoever reads requests.
MVString MVWrite31Request(const _MVRequest& request);

// The variables of a request, one entry per variable in the three arrays: name, type
// code and multi-valued flag (1 or 0). Failure without a request.
MVSuccess MVReqGetVariablesInfo(_MVRequest* request, MVArrayMVString& names, MVArrayShort& types,
                                MVArrayShort& multiValued);
