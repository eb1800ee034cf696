// The spreadsheet's C API as an add-in sees it: the XLOPER operand, its type bits,
// function numbers, return codes and the two call entries Excel4 and Excel4v.
// The layout follows the published Excel 4 C API; the entries live in pf_xlcall and
// forward to the running simulated Excel.
#pragma once

#include <cstdint>

extern "C" {

typedef std::uint16_t XLWORD;
typedef std::uint8_t XLBYTE;

// A rectangle of cells on one sheet; rows and columns zero-based.
typedef struct xlref {
  XLWORD rwFirst;
  XLWORD rwLast;
  XLBYTE colFirst;
  XLBYTE colLast;
} XLREF, *LPXLREF;

// Several rectangles; count rectangles follow in reftbl (declared with one).
typedef struct xlmref {
  XLWORD count;
  XLREF reftbl[1];
} XLMREF, *LPXLMREF;

typedef struct xloper {
  union {
    double num;          // xltypeNum
    char* str;           // xltypeStr: counted string, first byte is the byte length
    XLWORD xbool;        // xltypeBool
    XLWORD err;          // xltypeErr: one of the xlerr codes
    short w;             // xltypeInt
    struct {
      XLWORD count;      // always 1
      XLREF ref;
    } sref;              // xltypeSRef: a reference on the current sheet
    struct {
      XLMREF* lpmref;
      std::uint32_t idSheet;
    } mref;              // xltypeRef
    struct {
      struct xloper* lparray;  // rows * columns operands, row by row
      XLWORD rows;
      XLWORD columns;
    } array;             // xltypeMulti
    struct {
      union {
        short level;
        short tbctrl;
        std::uint32_t idSheet;
      } valflow;
      XLWORD rw;
      XLBYTE col;
      XLBYTE xlflow;
    } flow;              // xltypeFlow
    struct {
      union {
        XLBYTE* lpbData;  // given by the add-in to xlDefineBinaryName
        void* hdata;      // returned by xlGetBinaryName: a memory handle to lock
      } h;
      long cbData;
    } bigdata;           // xltypeBigData
  } val;
  XLWORD xltype;
} XLOPER, *LPXLOPER;

// Operand types.
#define xltypeNum 0x0001
#define xltypeStr 0x0002
#define xltypeBool 0x0004
#define xltypeRef 0x0008
#define xltypeErr 0x0010
#define xltypeFlow 0x0020
#define xltypeMulti 0x0040
#define xltypeMissing 0x0080
#define xltypeNil 0x0100
#define xltypeSRef 0x0400
#define xltypeInt 0x0800
#define xltypeBigData (xltypeStr | xltypeInt)

// Who frees an operand's memory: Excel (the add-in calls xlFree) or the add-in.
#define xlbitXLFree 0x1000
#define xlbitDLLFree 0x4000

// Error values of xltypeErr.
#define xlerrNull 0
#define xlerrDiv0 7
#define xlerrValue 15
#define xlerrRef 23
#define xlerrName 29
#define xlerrNum 36
#define xlerrNA 42

// Return codes of Excel4 and Excel4v.
#define xlretSuccess 0
#define xlretAbort 1
#define xlretInvXlfn 2
#define xlretInvCount 4
#define xlretInvXloper 8
#define xlretStackOvfl 16
#define xlretFailed 32
#define xlretUncalced 64

// Function number classes.
#define xlCommand 0x8000
#define xlSpecial 0x4000
#define xlIntl 0x2000
#define xlPrompt 0x1000

// Special functions.
#define xlFree (0 | xlSpecial)
#define xlStack (1 | xlSpecial)
#define xlCoerce (2 | xlSpecial)
#define xlSet (3 | xlSpecial)
#define xlSheetId (4 | xlSpecial)
#define xlSheetNm (5 | xlSpecial)
#define xlAbort (6 | xlSpecial)
#define xlGetInst (7 | xlSpecial)
#define xlGetHwnd (8 | xlSpecial)
#define xlGetName (9 | xlSpecial)
#define xlEnableXLMsgs (10 | xlSpecial)
#define xlDisableXLMsgs (11 | xlSpecial)
#define xlDefineBinaryName (12 | xlSpecial)
#define xlGetBinaryName (13 | xlSpecial)

// Worksheet functions and commands.
#define xlfNow 74
#define xlfRegister 149
#define xlcRun (17 | xlCommand)
#define xlcOnTime (148 | xlCommand)

// The call entries. Excel4 takes count operands after count; Excel4v takes them as
// an array. pxRes may be null when the result is not wanted.
int Excel4(int xlfn, LPXLOPER pxRes, int count, ...);
int Excel4v(int xlfn, LPXLOPER pxRes, int count, LPXLOPER opers[]);

// The entry a running Excel registers so that the two calls above reach it; null
// unregisters. Excel4v answers xlretFailed while no Excel is registered.
typedef int (*XlCallEntry)(int xlfn, LPXLOPER pxRes, int count, LPXLOPER opers[]);
void XlRegisterCallEntry(XlCallEntry entry);

}  // extern "C"
