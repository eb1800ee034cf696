// The dispatch layer of the simulated Excel: one base for every automation object
// (live count, fault injection, error mapping) and table-driven member dispatch, so
// that each object kind only lists its members with a getter, putter or method.
#pragma once

#include <excel/Excel.h>
#include <ole/ole.h>

#include "../model/Grid.h"

#include <string>
#include <unordered_map>
#include <vector>

namespace xlsim {

using lx4::excel::ObjectKind;

// A failure of the call itself (not an Excel error): Invoke returns hr.
struct CallFailure {
  HRESULT hr;
};

// The arguments of one call: positional in the caller's order (a missing optional
// argument is null), and the value of a property put.
class Args {
 public:
  Args(DISPPARAMS* params, bool put);
  size_t count() const { return pos_.size(); }
  bool has(size_t i) const { return i < pos_.size() && pos_[i] != nullptr; }
  const VARIANT* at(size_t i) const { return has(i) ? pos_[i] : nullptr; }
  const VARIANT* value() const { return put_; }  // the put value, never null in a putter

  // Conversions; a missing required argument or a wrong type is DISP_E_PARAMNOTFOUND
  // or DISP_E_TYPEMISMATCH.
  long integer(size_t i) const;
  long integer(size_t i, long fallback) const { return has(i) ? integer(i) : fallback; }
  double number(size_t i) const;
  bool boolean(size_t i) const;
  bool boolean(size_t i, bool fallback) const { return has(i) ? boolean(i) : fallback; }
  std::string text(size_t i) const;
  std::string text(size_t i, const std::string& fallback) const { return has(i) ? text(i) : fallback; }
  IDispatch* object(size_t i) const;  // borrowed; null when not an object

  static long Integer(const VARIANT* v);
  static double Number(const VARIANT* v);
  static bool Boolean(const VARIANT* v);
  static std::string Text(const VARIANT* v);

 private:
  std::vector<const VARIANT*> pos_;
  const VARIANT* put_ = nullptr;
};

// Result setters (the result may be null when the caller wants none).
void SetEmpty(VARIANT* r);
void SetText(VARIANT* r, const std::string& utf8);
void SetInt(VARIANT* r, long v);
void SetShort(VARIANT* r, short v);
void SetDouble(VARIANT* r, double v);
void SetBool(VARIANT* r, bool v);
void SetError(VARIANT* r, int xlErr);
// Hands a new object (which holds its one creator's reference) to the caller.
void SetObject(VARIANT* r, IDispatch* object);

class ExcelObject;
using Getter = void (*)(ExcelObject& self, Args& args, VARIANT* result);
using Putter = void (*)(ExcelObject& self, Args& args);
struct Member {
  Getter get = nullptr;
  Putter put = nullptr;
  Getter method = nullptr;
};
using MemberTable = std::unordered_map<DISPID, Member>;

class ExcelObject : public lx4::ole::DispatchObject {
 public:
  explicit ExcelObject(ObjectKind kind);
  ObjectKind kind() const { return kind_; }

  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* excepInfo, UINT* argErr) override;

  // What an object of a given pointer is, when it is one of ours.
  static ExcelObject* From(IDispatch* d);

 protected:
  ~ExcelObject() override;
  virtual const MemberTable& members() const = 0;
  // Raises when the object no longer stands for anything (a deleted name or range).
  virtual void checkAlive() const {}

 private:
  ObjectKind kind_;
};

// Raises an Excel error with the text Excel gives for a failing member.
[[noreturn]] void Fail(const std::string& text);

// The kind's class name as Excel's error texts use it ("Range", "Workbook").
const char* ClassName(ObjectKind kind);

}  // namespace xlsim
