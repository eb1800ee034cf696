// The C API as the simulated Excel answers it: the main window handle, the clock,
// OnTime timers, binary names kept per workbook, and the freeing of what it returned.
#include "CApi.h"

#include "State.h"
#include "xlsx/XlsxNames.h"

#include <excel/xlcall.h>

#include <cstring>

namespace xlsim {

namespace {

// Masks with 0x0FFF so that the ownership bits 0x1000 and 0x4000 do not hide the type. The first
// byte is the length: the bytes 3, 'a', 'b', 'c' give "abc". A null operand, another type or a
// null pointer gives an empty string.
std::string CountedText(const XLOPER* x) {
  if (!x || (x->xltype & 0x0FFF) != xltypeStr || !x->val.str) return {};
  // Read as unsigned, since a plain char may be signed and lengths 128 to 255 would then turn
  // negative.
  auto len = static_cast<unsigned char>(x->val.str[0]);
  return std::string(x->val.str + 1, len);
}

// Compares the whole masked type instead of testing a bit: big data is 0x0802 and contains the
// string bit 0x0002, but must not pass for a string.
bool IsType(const XLOPER* x, int type) { return x && (x->xltype & 0x0FFF) == type; }

int Free(int count, LPXLOPER opers[]) {
  State& s = S();
  for (int i = 0; i < count; ++i) {
    XLOPER* x = opers[i];
    if (!x || !(x->xltype & xlbitXLFree)) continue;
    int type = x->xltype & 0x0FFF;
    // The erase doubles as the ownership test: only a block still on record is deleted, so an
    // unknown pointer or one already given back is left alone.
    if (type == xltypeBigData && s.binaryBlocks.erase(x->val.bigdata.h.hdata)) {
      delete[] static_cast<unsigned char*>(x->val.bigdata.h.hdata);
      x->val.bigdata.h.hdata = nullptr;
    } else if (type == xltypeStr && s.binaryBlocks.erase(x->val.str)) {
      delete[] x->val.str;
      x->val.str = nullptr;
    }
    // Nil also clears xlbitXLFree, so freeing the same operand again skips it.
    x->xltype = xltypeNil;
  }
  return xlretSuccess;
}

// Operand 0 is the time and operand 1 the macro; operand 2 is not read. A false value in operand 3
// cancels a timer, while a missing or non-boolean one schedules. Times are compared exactly, so a
// caller must keep the very number it scheduled with.
int OnTime(LPXLOPER pxRes, int count, LPXLOPER opers[]) {
  if (count < 2) return xlretInvCount;
  State& s = S();
  if (!IsType(opers[0], xltypeNum) || !IsType(opers[1], xltypeStr)) return xlretInvXloper;
  double when = opers[0]->val.num;
  std::string macro = CountedText(opers[1]);
  bool insert = true;
  if (count >= 4 && IsType(opers[3], xltypeBool)) insert = opers[3]->val.xbool != 0;
  if (insert) {
    s.timers.push_back({when, macro});
  } else {
    // Cancelling needs the same time and macro; none found is Excel's failure.
    auto it = std::find_if(s.timers.begin(), s.timers.end(), [&](const Timer& t) { return t.when == when && t.macro == macro; });
    if (it == s.timers.end()) return xlretFailed;
    s.timers.erase(it);
  }
  if (pxRes) {
    pxRes->xltype = xltypeBool;
    pxRes->val.xbool = 1;
  }
  return xlretSuccess;
}

// Binary names belong to the workbook of the active sheet.
int DefineBinaryName(int count, LPXLOPER opers[]) {
  if (count < 1) return xlretInvCount;
  if (!IsType(opers[0], xltypeStr)) return xlretInvXloper;
  auto book = ActiveBook();
  if (!book) return xlretFailed;
  // Names are stored in upper case and GetBinaryName looks them up the same way, so case does not
  // matter.
  std::string key = UpperAscii(CountedText(opers[0]));
  if (!xlsx::BinaryNameFault(key).empty()) return xlretInvXloper;  // no file could hold it
  auto& names = book->binaryNames();
  if (count < 2 || IsType(opers[1], xltypeMissing) || IsType(opers[1], xltypeNil)) {
    names.erase(key);  // the name alone deletes it
  } else {
    if (!IsType(opers[1], xltypeBigData) || opers[1]->val.bigdata.cbData < 0) return xlretInvXloper;
    const unsigned char* bytes = opers[1]->val.bigdata.h.lpbData;
    long n = opers[1]->val.bigdata.cbData;
    // A null pointer is accepted only with length 0, which stores an empty block; that differs
    // from deleting the name.
    if (n > 0 && !bytes) return xlretInvXloper;
    names[key] = std::vector<unsigned char>(bytes, bytes + n);
  }
  book->setSaved(false);
  return xlretSuccess;
}

int GetBinaryName(LPXLOPER pxRes, int count, LPXLOPER opers[]) {
  if (count < 1) return xlretInvCount;
  if (!IsType(opers[0], xltypeStr) || !pxRes) return xlretInvXloper;
  auto book = ActiveBook();
  if (!book) return xlretFailed;
  auto& names = book->binaryNames();
  auto it = names.find(UpperAscii(CountedText(opers[0])));
  if (it == names.end()) return xlretFailed;
  // The handle is the block itself; the add-in gives it back with xlFree.
  auto* block = new unsigned char[it->second.size() + 1];
  if (!it->second.empty()) std::memcpy(block, it->second.data(), it->second.size());
  // Recorded so that Free recognises the block, and so that Excel::Stop can delete it if the
  // add-in never returns it.
  S().binaryBlocks.insert(block);
  pxRes->xltype = xltypeBigData | xlbitXLFree;
  pxRes->val.bigdata.h.hdata = block;
  pxRes->val.bigdata.cbData = static_cast<long>(it->second.size());
  return xlretSuccess;
}

}  // namespace

int CallEntry(int xlfn, LPXLOPER pxRes, int count, LPXLOPER opers[]) {
  if (!Running()) return xlretFailed;
  // The callers use a C interface, which has no way to receive an exception, so anything thrown
  // below becomes xlretFailed.
  try {
    State& s = S();
    switch (xlfn) {
      case xlFree: return Free(count, opers);
      case xlGetHwnd:
        if (!pxRes) return xlretInvXloper;
        // Only the low 16 bits fit, as in the 16-bit API.
        pxRes->xltype = xltypeInt;
        // A handle 0x0001A2F4 gives 0xA2F4, which reads as -23820 in the short; a caller has to
        // compare the low 16 bits only.
        pxRes->val.w = static_cast<short>(reinterpret_cast<std::uintptr_t>(s.main) & 0xFFFF);
        return xlretSuccess;
      case xlfNow:
        if (count != 0) return xlretInvCount;
        if (pxRes) {
          pxRes->xltype = xltypeNum;
          pxRes->val.num = CurrentClock();
        }
        return xlretSuccess;
      case xlcOnTime: return OnTime(pxRes, count, opers);
      case xlDefineBinaryName: return DefineBinaryName(count, opers);
      case xlGetBinaryName: return GetBinaryName(pxRes, count, opers);
      case xlcRun: {
        if (count < 1 || !IsType(opers[0], xltypeStr)) return xlretInvXloper;
        long result = 0;
        if (!RunMacro(CountedText(opers[0]), &result)) return xlretFailed;
        if (pxRes) {
          pxRes->xltype = xltypeNum;
          pxRes->val.num = static_cast<double>(result);
        }
        return xlretSuccess;
      }
      default: return xlretInvXlfn;
    }
  } catch (...) {
    return xlretFailed;
  }
}

}  // namespace xlsim
