// Pieces shared by the reader and the writer of workbook files: part names and
// relationship types, the default colour palette, border styles, number formats,
// cell references, error texts and the escaping of text in XML.
#pragma once

#include "XlsxFile.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace xlsx::detail {

inline constexpr const char* kNsMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kNsRel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* kNsPkgRel = "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* kNsContentTypes = "http://schemas.openxmlformats.org/package/2006/content-types";
inline constexpr const char* kNsMacro = "http://schemas.microsoft.com/office/excel/2006/main";
inline constexpr const char* kNsBinaryNames = "urn:lx4:binary-names";

inline constexpr const char* kRelOfficeDocument =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument";
inline constexpr const char* kRelWorksheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet";
inline constexpr const char* kRelChartsheet =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chartsheet";
inline constexpr const char* kRelMacrosheet =
    "http://schemas.microsoft.com/office/2006/relationships/xlMacrosheet";
inline constexpr const char* kRelDrawing =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/drawing";
inline constexpr const char* kRelChart =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/chart";
inline constexpr const char* kRelStyles =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles";
inline constexpr const char* kRelSharedStrings =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings";
// Our own part holding the binary names of a workbook; other programs ignore it.
inline constexpr const char* kRelBinaryNames = "urn:lx4:relationships:binary-names";
inline constexpr const char* kBinaryNamesPart = "lx4/binaryNames.xml";
inline constexpr const char* kCtBinaryNames = "application/vnd.lx4.binary-names+xml";

// The default palette: colour index 1..56 -> 0xRRGGBB.
int PaletteRgb(int index);
// The colour index whose colour is nearest to rgb (exact when it is on the palette).
int NearestColorIndex(int rgb);
// Colour index 1..56 <-> the "indexed" colour numbers of the file (8..63).
inline int IndexedOf(int colorIndex) { return colorIndex + 7; }
// -1 for the system colours (64, 65) and out-of-range numbers.
int ColorIndexOfIndexed(int indexed);

// Line style and weight <-> the border style word of the file ("thin", "dashed"...).
// Empty when the combination has no style word.
std::string BorderStyleWord(const BorderLine& line);
std::optional<BorderLine> BorderLineOf(std::string_view word);

// The format code of a built-in number format id, or nullptr.
const char* BuiltinNumberFormat(int id);
// The built-in id whose code is exactly `code`, or -1.
int BuiltinNumberFormatId(const std::string& code);
inline constexpr int kDefaultDateFormatId = 14;
// Whether a number shown in this format is a date or a time.
bool IsDateFormat(int id, const std::string& code);

// "A1" <-> position. Parsing accepts '$' and any row and column (range-checked by
// the caller); nullopt for text that is not a cell reference.
std::string CellName(int row, int col);
std::optional<CellRef> ParseCellName(std::string_view text);
std::string AreaName(const Area& a);
std::optional<Area> ParseAreaName(std::string_view text);

// Error number <-> error text ("#DIV/0!"); 0 or empty for an unknown one.
std::string ErrorTextOf(int number);
int ErrorNumberOf(std::string_view text);

// Text in XML can carry neither most control characters nor a literal that looks
// like an escape; both are written as _xHHHH_.
std::string EscapeText(const std::string& text);
std::string UnescapeText(const std::string& text);

std::string Base64Encode(const std::vector<unsigned char>& bytes);
bool Base64Decode(std::string_view text, std::vector<unsigned char>& out);

// Number text as the file writes it: the shortest text that reads back exactly.
std::string NumberText(double d);
bool ParseNumber(std::string_view text, double& out);

}  // namespace xlsx::detail
