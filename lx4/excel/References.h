// R1C1 references in the running Excel's own row and column letters (R2C3 in an
// English Excel, Z2S3 in a German one), their rewriting into A1 form, and column
// letters.
#pragma once

#include <plinth/MVString.h>

// Upper-cases the text in place and answers whether it begins with a cell
// reference in R1C1 form (row letter, number, column letter, number).
bool XlIsR1C1Reference(MVString& reference);
// Rewrites each part of the text (parts are joined by ':' for a range or ';' for a
// list) from R1C1 into A1 form; the separators are kept as they are.
void XlConvertR1C1ToA1(MVString& reference);
// One part: the upper-cased part, in A1 form when the whole part is one R1C1 cell
// reference with a row and column of at least 1; any other text is kept whole.
MVString& XlConvertR1C1PartToA1(MVString& converted, const MVString& part);
// The letters of a zero-based column number (0 A, 25 Z, 26 AA, 255 IV), in a static
// buffer valid until the next call.
const char* XlColumnLetters(unsigned int column);
