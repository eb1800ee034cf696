// Member dispatch, argument conversion, Excel errors as automation exceptions, the
// live-object count and the faults injected by tests.
#include "Dispatch.h"

#include "../State.h"

#include <atomic>
#include <cstdio>

namespace xlsim {

namespace {
// Carries a call from Invoke to the member that answers it. Invoke finds the member in the
// object's own table, lets an armed fault fire in its place, unpacks the arguments into Args and
// turns what the member throws into an HRESULT. Members read arguments through Args, write results
// through the Set functions, and report trouble by throwing: XlError becomes an automation
// exception with a text, CallFailure a bare HRESULT. The counter here is shared by all objects;
// the base constructor raises it and the destructor lowers it.
std::atomic<long> g_live{0};

// Excel's error code for a failing member (1004).
constexpr SCODE kExcelError = static_cast<SCODE>(0x800A03EC);

// Loops because a reference may lead to another reference. Only references to a VARIANT are
// followed; other by-reference types come back as they are, and null stays null.
const VARIANT* Deref(const VARIANT* v) {
  while (v && V_VT(v) == (VT_BYREF | VT_VARIANT)) v = V_VARIANTREF(v);
  return v;
}

bool IsMissing(const VARIANT* v) {
  return v == nullptr || (V_VT(v) == VT_ERROR && V_ERROR(v) == DISP_E_PARAMNOTFOUND);
}

// Leaves the source untouched and hands the caller a VARIANT to own. Text clears it after use; the
// number and truth value results hold nothing to free.
VARIANT Convert(const VARIANT* v, VARTYPE vt) {
  VARIANT out;
  VariantInit(&out);
  if (v == nullptr) throw CallFailure{DISP_E_PARAMNOTFOUND};
  if (FAILED(VariantChangeType(&out, v, 0, vt))) throw CallFailure{DISP_E_TYPEMISMATCH};
  return out;
}
}  // namespace

[[noreturn]] void Fail(const std::string& text) { throw XlError(text); }

const char* ClassName(ObjectKind kind) {
  switch (kind) {
    case ObjectKind::Application: return "Application";
    case ObjectKind::Workbooks: return "Workbooks";
    case ObjectKind::Workbook: return "Workbook";
    case ObjectKind::Sheets: return "Sheets";
    case ObjectKind::Worksheet: return "Worksheet";
    case ObjectKind::Window: return "Window";
    case ObjectKind::Range: return "Range";
    case ObjectKind::Areas: return "Areas";
    case ObjectKind::Names: return "Names";
    case ObjectKind::Name: return "Name";
    case ObjectKind::Interior: return "Interior";
    case ObjectKind::Font: return "Font";
    case ObjectKind::Borders: return "Borders";
    case ObjectKind::Border: return "Border";
    case ObjectKind::MenuBars: return "MenuBars";
    case ObjectKind::MenuBar: return "MenuBar";
    case ObjectKind::Menus: return "Menus";
    case ObjectKind::Menu: return "Menu";
    case ObjectKind::MenuItems: return "MenuItems";
    case ObjectKind::MenuItem: return "MenuItem";
    case ObjectKind::Toolbars: return "Toolbars";
    case ObjectKind::Toolbar: return "Toolbar";
    case ObjectKind::ToolbarButtons: return "ToolbarButtons";
    case ObjectKind::ToolbarButton: return "ToolbarButton";
  }
  return "Object";
}

Args::Args(DISPPARAMS* params, bool put) {
  if (params == nullptr) return;
  UINT named = params->cNamedArgs;
  UINT positional = params->cArgs - named;
  // The put value is the named DISPID_PROPERTYPUT argument, rgvarg[0].
  if (put && named >= 1) put_ = Deref(&params->rgvarg[0]);
  // Arguments arrive last first, so they are read from the end. With cArgs 3 and one named put
  // value, positional is 2: rgvarg[2] becomes argument 0, rgvarg[1] argument 1, and rgvarg[0]
  // stays the put value.
  for (UINT i = 0; i < positional; ++i) {
    const VARIANT* v = Deref(&params->rgvarg[params->cArgs - 1 - i]);
    // A gap keeps its slot as null so that later arguments keep their index. Trailing gaps are
    // dropped below: (1, missing, 3, missing) leaves a count of 3.
    pos_.push_back(IsMissing(v) ? nullptr : v);
  }
  while (!pos_.empty() && pos_.back() == nullptr) pos_.pop_back();
}

long Args::Integer(const VARIANT* v) {
  VARIANT out = Convert(v, VT_I4);
  return V_I4(&out);
}
double Args::Number(const VARIANT* v) {
  VARIANT out = Convert(v, VT_R8);
  return V_R8(&out);
}
bool Args::Boolean(const VARIANT* v) {
  VARIANT out = Convert(v, VT_BOOL);
  return V_BOOL(&out) != VARIANT_FALSE;
}
std::string Args::Text(const VARIANT* v) {
  if (v && V_VT(v) == VT_BSTR) return lx4::ole::BstrToUtf8(V_BSTR(v));
  VARIANT out = Convert(v, VT_BSTR);
  std::string s = lx4::ole::BstrToUtf8(V_BSTR(&out));
  VariantClear(&out);
  return s;
}

long Args::integer(size_t i) const { return Integer(at(i)); }
double Args::number(size_t i) const { return Number(at(i)); }
bool Args::boolean(size_t i) const { return Boolean(at(i)); }
std::string Args::text(size_t i) const { return Text(at(i)); }
IDispatch* Args::object(size_t i) const {
  const VARIANT* v = at(i);
  // Other types give null instead of an error, so a member can try an argument as an object first
  // and then read it as text, as Sort does with its keys.
  if (v && V_VT(v) == VT_DISPATCH) return V_DISPATCH(v);
  return nullptr;
}

void SetEmpty(VARIANT* r) {
  if (r) VariantInit(r);
}
void SetText(VARIANT* r, const std::string& utf8) {
  if (!r) return;
  V_VT(r) = VT_BSTR;
  V_BSTR(r) = lx4::ole::AllocBstr(utf8);
}
void SetInt(VARIANT* r, long v) {
  if (!r) return;
  V_VT(r) = VT_I4;
  V_I4(r) = static_cast<LONG>(v);
}
void SetShort(VARIANT* r, short v) {
  if (!r) return;
  V_VT(r) = VT_I2;
  V_I2(r) = v;
}
void SetDouble(VARIANT* r, double v) {
  if (!r) return;
  V_VT(r) = VT_R8;
  V_R8(r) = v;
}
void SetBool(VARIANT* r, bool v) {
  if (!r) return;
  V_VT(r) = VT_BOOL;
  V_BOOL(r) = v ? VARIANT_TRUE : VARIANT_FALSE;
}
// Packs the error number into the low 16 bits: 2042 is 0x7FA and becomes 0x800A07FA. FromVariant
// and ReadElement mask the same bits to get 2042 back.
void SetError(VARIANT* r, int xlErr) {
  if (!r) return;
  V_VT(r) = VT_ERROR;
  V_ERROR(r) = static_cast<SCODE>(0x800A0000u | static_cast<unsigned>(xlErr));
}
void SetObject(VARIANT* r, IDispatch* object) {
  if (!r) {
    // Nobody takes the creator's reference here, so it is given up; otherwise the object would
    // stay alive and counted.
    if (object) object->Release();
    return;
  }
  V_VT(r) = VT_DISPATCH;
  V_DISPATCH(r) = object;
}

ExcelObject::ExcelObject(ObjectKind kind) : kind_(kind) { ++g_live; }
ExcelObject::~ExcelObject() { --g_live; }

ExcelObject* ExcelObject::From(IDispatch* d) {
  // Every IDispatch this library hands out is an ExcelObject; others are foreign.
  return dynamic_cast<ExcelObject*>(d);
}

HRESULT STDMETHODCALLTYPE ExcelObject::Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                              VARIANT* result, EXCEPINFO* excepInfo, UINT*) {
  // Done before the first check, so that early returns leave a valid empty result and the handlers
  // below can clear it. What the VARIANT held before is not freed.
  if (result) VariantInit(result);
  if (params && params->cNamedArgs > 0 &&
      !(params->cNamedArgs == 1 && params->rgdispidNamedArgs && params->rgdispidNamedArgs[0] == DISPID_PROPERTYPUT))
    return DISP_E_NONAMEDARGS;
  auto it = members().find(member);
  if (it == members().end()) return DISP_E_MEMBERNOTFOUND;
  const Member& m = it->second;
  const bool put = (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0;
  // A member without a putter answers a put as if it did not exist, and the next line does the
  // same for a read of a write-only member.
  if (put && !m.put) return DISP_E_MEMBERNOTFOUND;
  if (!put && !m.get && !m.method) return DISP_E_MEMBERNOTFOUND;
  if (put && (params == nullptr || params->cNamedArgs != 1)) return DISP_E_PARAMNOTOPTIONAL;

  // A fault armed for this member fires instead of the call.
  if (Running()) {
    State& s = S();
    auto fire = [&](lx4::excel::Excel::Fault fault, HRESULT hr) -> HRESULT {
      char id[16];
      std::snprintf(id, sizeof id, "0x%04lx", static_cast<unsigned long>(member));
      s.failedCall = std::string(ClassName(kind_)) + " " + id + (put ? " put" : "");
      // This kind returns the bare code; the others fill in the exception text and answer
      // DISP_E_EXCEPTION.
      if (fault == lx4::excel::Excel::Fault::CallFailure) return hr;
      std::string text = std::string("Method of ") + ClassName(kind_) + " class failed (injected)";
      lx4::ole::FillExcepInfo(excepInfo, 0, kExcelError, "Excel", text.c_str());
      return DISP_E_EXCEPTION;
    };
    ++s.callCount;
    // The count has just been raised, so with callCount at 2 and anyFaultAt at 3 the next call
    // fires. Calls refused by the checks above are not counted. Setting it to 0 makes the fault
    // fire once.
    if (s.anyFaultAt != 0 && s.callCount == s.anyFaultAt) {
      s.anyFaultAt = 0;
      return fire(s.anyFault, s.anyFaultResult);
    }
    auto& faults = s.faults;
    for (auto f = faults.begin(); f != faults.end(); ++f) {
      if (f->kind != kind_ || f->dispid != member) continue;
      // Counts matching calls down: an entry with remaining 2 lets the first through and fires on
      // the second.
      if (--f->remaining > 0) continue;
      // Copied first, because erase destroys the entry that f points to.
      PendingFault fired = *f;
      faults.erase(f);
      return fire(fired.fault, fired.hr);
    }
  }

  try {
    if (!Running()) throw XlError("Excel is not running");
    checkAlive();
    AddRef();  // the member may drop the last outside reference to this object
    struct Releaser {
      ExcelObject* o;
      ~Releaser() { o->Release(); }
    } hold{this};
    Args args(params, put);
    if (put) {
      m.put(*this, args);
    } else if (m.method && ((flags & DISPATCH_METHOD) || !m.get)) {
      // When a member has both a method and a getter, DISPATCH_METHOD picks the method. A member
      // with only a method also answers a plain property read.
      m.method(*this, args, result);
    } else {
      m.get(*this, args, result);
    }
    return S_OK;
  } catch (const XlError& e) {
    // The member may have written a result before it threw.
    if (result) VariantClear(result);
    std::string text = e.what();
    // Names the object's kind unless the text already tells what failed: "The range was deleted"
    // becomes "The range was deleted (Range)".
    if (text.find(" class failed") == std::string::npos && text.find("Excel is not") == std::string::npos)
      text = text + " (" + ClassName(kind_) + ")";
    lx4::ole::FillExcepInfo(excepInfo, 0, kExcelError, "Excel", text.c_str());
    return DISP_E_EXCEPTION;
  } catch (const CallFailure& f) {
    if (result) VariantClear(result);
    return f.hr;
  } catch (const std::bad_alloc&) {
    // This handler has to stand before the one for std::exception, which would otherwise catch
    // bad_alloc too.
    if (result) VariantClear(result);
    return E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    // Nothing may leave Invoke: any other failure is reported as Excel's.
    if (result) VariantClear(result);
    lx4::ole::FillExcepInfo(excepInfo, 0, kExcelError, "Excel", e.what());
    return DISP_E_EXCEPTION;
  }
}

}  // namespace xlsim

namespace lx4::excel {
long Excel::LiveObjects() { return xlsim::g_live.load(); }
}  // namespace lx4::excel
