// The argument and result conventions of the Excel operations: how whole numbers,
// truth values, texts, objects and left-out arguments travel as VARIANTs, and how
// results are read back.
#pragma once

#include <mfc/afxdisp.h>

class LXExcelObject;

// Owns a VARIANT result and clears it when it goes out of scope.
class LXVariant : public tagVARIANT {
public:
    LXVariant() { VariantInit(this); }
    LXVariant(const VARIANT& taken) { *static_cast<VARIANT*>(this) = taken; }
    LXVariant(const LXVariant&) = delete;
    LXVariant& operator=(const LXVariant&) = delete;
    ~LXVariant() { VariantClear(this); }
};

// Arguments.
COleVariant XlShortArg(int value);         // two-byte integer
COleVariant XlBoolArg(bool value);         // boolean
COleVariant XlTextArg(const char* text);   // string made from ANSI text
COleVariant XlMissingArg();                // a left-out optional argument
// An Excel object for the call; no reference is taken, so the VARIANT must not be
// cleared (it is a plain record, never a COleVariant).
VARIANT XlObjectArg(const LXExcelObject& object);

// Results.
// Takes the object out of a result: the pointer with the reference the result
// carried, or null when the result holds no object (the result is then cleared).
IDispatch* XlTakeDispatch(VARIANT& result);
// A number from a two-byte or four-byte integer or a double (truncated); 0 otherwise.
long XlVariantLong(const VARIANT& value);
// True when the boolean (or number) is non-zero.
bool XlVariantBool(const VARIANT& value);
// The ANSI text of a string result, in the WideToAnsi buffer; the empty text for a
// result that is not a string.
const char* XlVariantText(const VARIANT& value);
