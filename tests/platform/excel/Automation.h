// A small automation client for the simulated Excel's tests: calls by DISPID with
// VARIANT arguments, a fixture that starts Excel and checks at teardown that no
// automation object is left alive.
#pragma once

#include <excel/Excel.h>
#include <excel/dispids.h>
#include <ole/ole.h>

#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace excel_test {

// An owned VARIANT.
struct Var {
  VARIANT v;
  // Starting as VT_EMPTY matters: VariantCopy and VariantClear first release whatever the target
  // holds, so an uninitialized VARIANT would make them act on garbage.
  Var() { VariantInit(&v); }
  Var(const Var& o) {
    VariantInit(&v);
    VariantCopy(&v, &o.v);
  }
  Var& operator=(const Var& o) {
    // VariantCopy clears the old content first, so assigning an empty Var() gives up a held object
    // reference at once.
    if (this != &o) VariantCopy(&v, &o.v);
    return *this;
  }
  ~Var() { VariantClear(&v); }
  static Var Str(const std::string& s) {
    Var x;
    V_VT(&x.v) = VT_BSTR;
    // The VARIANT owns this string from here on, and the destructor's VariantClear frees it.
    V_BSTR(&x.v) = lx4::ole::AllocBstr(s);
    return x;
  }
  static Var Int(long n) {
    Var x;
    V_VT(&x.v) = VT_I4;
    V_I4(&x.v) = static_cast<LONG>(n);
    return x;
  }
  static Var Short(short n) {
    Var x;
    V_VT(&x.v) = VT_I2;
    V_I2(&x.v) = n;
    return x;
  }
  static Var Num(double d) {
    Var x;
    V_VT(&x.v) = VT_R8;
    V_R8(&x.v) = d;
    return x;
  }
  static Var Bool(bool b) {
    Var x;
    V_VT(&x.v) = VT_BOOL;
    V_BOOL(&x.v) = b ? VARIANT_TRUE : VARIANT_FALSE;
    return x;
  }
  static Var Missing() {
    Var x;
    // Automation's convention for an omitted optional argument. It holds the place in the list, so
    // that the arguments after it keep their positions.
    V_VT(&x.v) = VT_ERROR;
    V_ERROR(&x.v) = DISP_E_PARAMNOTFOUND;
    return x;
  }
  static Var Obj(IDispatch* d) {  // borrows: takes its own reference
    Var x;
    V_VT(&x.v) = VT_DISPATCH;
    V_DISPATCH(&x.v) = d;
    // Balanced by the Release that VariantClear does. A null pointer is accepted and gives a
    // VT_DISPATCH that holds nothing.
    if (d) d->AddRef();
    return x;
  }
  // The pointer is borrowed and lives no longer than this Var. In Get(Range(ref).obj(), id) the
  // temporary lasts to the end of the full expression, which is long enough for the call.
  IDispatch* obj() const { return V_VT(&v) == VT_DISPATCH ? V_DISPATCH(&v) : nullptr; }
  std::string str() const { return V_VT(&v) == VT_BSTR ? lx4::ole::BstrToUtf8(V_BSTR(&v)) : std::string(); }
  // Converts first, so a count compares equal whether it came as VT_I2, VT_I4 or VT_R8. A value
  // that can't be converted gives -99999, which makes the comparison in a test fail. The VT_R8
  // result owns nothing and needs no clearing.
  double num() const {
    VARIANT t;
    VariantInit(&t);
    if (FAILED(VariantChangeType(&t, &v, 0, VT_R8))) return -99999;
    return V_R8(&t);
  }
  // Strict about the type: a numeric 1 gives false, so a true result also shows that the property
  // came back as VT_BOOL.
  bool flag() const { return V_VT(&v) == VT_BOOL && V_BOOL(&v) != VARIANT_FALSE; }
  VARTYPE vt() const { return V_VT(&v); }
};

struct Result {
  HRESULT hr;
  Var value;
  std::string error;  // EXCEPINFO description for DISP_E_EXCEPTION
};

// Takes the arguments in their natural order and checks nothing itself, so tests that want a
// failing HRESULT call it directly. A non-null put makes the call a property put. The object
// pointer must not be null.
inline Result Invoke(IDispatch* d, DISPID id, WORD flags, std::vector<Var> args, const Var* put = nullptr) {
  // rgvarg holds the arguments in reverse order; the put value first.
  std::vector<VARIANT> ordered;
  // These are plain struct copies that share strings and references with args and put, so they are
  // not cleared here. For args {a, b} and a put of v the array is {v, b, a}, with three arguments
  // of which one is named.
  if (put) ordered.push_back(put->v);
  for (auto it = args.rbegin(); it != args.rend(); ++it) ordered.push_back(it->v);
  DISPID named = DISPID_PROPERTYPUT;
  DISPPARAMS p{ordered.empty() ? nullptr : ordered.data(), put ? &named : nullptr, static_cast<UINT>(ordered.size()),
               put ? 1u : 0u};
  Result r;
  EXCEPINFO info{};
  r.hr = d->Invoke(id, IID_NULL, 0, flags, &p, &r.value.v, &info, nullptr);
  if (r.hr == DISP_E_EXCEPTION) r.error = lx4::ole::BstrToUtf8(info.bstrDescription);
  // The caller owns the EXCEPINFO strings, and the description has been converted by now.
  // SysFreeString accepts null, and info started zeroed, so this also holds after a successful
  // call.
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  return r;
}

// Expecting success: a property get, a put and a method call.
inline Var Get(IDispatch* d, DISPID id, std::vector<Var> args = {}) {
  // A failure is recorded without ending the test, and the value is returned as it is. If that
  // value holds no object, obj() on it is null.
  Result r = Invoke(d, id, DISPATCH_PROPERTYGET, std::move(args));
  EXPECT_EQ(r.hr, S_OK) << "get " << id << ": " << r.error;
  return r.value;
}
inline void Put(IDispatch* d, DISPID id, const Var& value, std::vector<Var> args = {}) {
  Result r = Invoke(d, id, DISPATCH_PROPERTYPUT, std::move(args), &value);
  EXPECT_EQ(r.hr, S_OK) << "put " << id << ": " << r.error;
}
inline Var Call(IDispatch* d, DISPID id, std::vector<Var> args = {}) {
  Result r = Invoke(d, id, DISPATCH_METHOD, std::move(args));
  EXPECT_EQ(r.hr, S_OK) << "call " << id << ": " << r.error;
  return r.value;
}

class ExcelTest : public ::testing::Test {
 protected:
  // Virtual, so a fixture that needs other options overrides it and calls Start itself.
  void SetUp() override { Start({}); }
  void Start(lx4::excel::StartOptions options) {
    excel = &lx4::excel::Excel::Start(options);
    app = excel->Application();
  }
  void TearDown() override {
    // Stop comes before the count, so that what Excel itself holds is gone by then. A test's local
    // Vars are already destroyed here, but a Var kept as a fixture member would still be alive and
    // be counted.
    lx4::excel::Excel::Stop();
    EXPECT_EQ(lx4::excel::Excel::LiveObjects(), 0) << "automation objects left alive";
  }
  // A range of the active sheet by reference text.
  Var Range(const std::string& ref) { return Get(app, XlDispid::Range, {Var::Str(ref)}); }
  void SetValue(const std::string& ref, const Var& v) { Put(Range(ref).obj(), XlDispid::Value, v); }
  Var Value(const std::string& ref) { return Get(Range(ref).obj(), XlDispid::Value); }
  std::string Text(const std::string& ref) { return excel->Cell(ref).text; }
  Var Book() { return Get(app, XlDispid::ActiveWorkbook); }

  lx4::excel::Excel* excel = nullptr;
  IDispatch* app = nullptr;
};

}  // namespace excel_test
