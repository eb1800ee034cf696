// COleDispatchDriver: argument passing, results, references and the mapping of
// failures onto the two exception classes.
#include <mfc/afxdisp.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records each call and answers by DISPID: 1 echoes its arguments as text,
// 2 raises an automation error, 3 fails the call itself, 4 returns itself.
class Recorder : public lx4::ole::DispatchObject {
 public:
  HRESULT STDMETHODCALLTYPE Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params,
                                   VARIANT* result, EXCEPINFO* info, UINT*) override {
    lastFlags = flags;
    // Keeps the first named argument's id, or 0 when the call has none; a property put is told
    // apart by it.
    named = params->cNamedArgs ? params->rgdispidNamedArgs[0] : 0;
    args.clear();
    // Automation passes arguments last one first. Putting each at the front of the list turns them
    // back into the order of the call.
    for (UINT i = 0; i < params->cArgs; ++i) {
      VARIANT& v = params->rgvarg[i];
      VARIANT text;
      // Has to be a valid empty variant before the conversion, which clears its target first. The
      // clear after use frees the string it was given.
      VariantInit(&text);
      // An omitted optional argument arrives as an error value, which is tested for before trying
      // to convert it to text.
      if (v.vt == VT_ERROR) args.insert(args.begin(), "missing");
      else if (SUCCEEDED(VariantChangeType(&text, &v, VARIANT_ALPHABOOL, VT_BSTR)))
        args.insert(args.begin(), lx4::ole::BstrToUtf8(text.bstrVal));
      else args.insert(args.begin(), "?");
      VariantClear(&text);
    }
    switch (member) {
      case 1:
        // A caller that wants no result passes null, so the echo is built only when there is
        // somewhere to put it.
        if (result) {
          std::string joined;
          for (auto& a : args) joined += (joined.empty() ? "" : ",") + a;
          result->vt = VT_BSTR;
          result->bstrVal = lx4::ole::AllocBstr(joined);
        }
        return S_OK;
      case 2:
        // The details count only together with the DISP_E_EXCEPTION returned next; case 3 fails
        // without any and so ends in the other exception class.
        lx4::ole::FillExcepInfo(info, 1004, 0x800A03EC, "Excel", "Unable to get the Range property");
        return DISP_E_EXCEPTION;
      case 3:
        return DISP_E_MEMBERNOTFOUND;
      case 4:
        if (result) {
          // The caller receives a reference of its own and has to release it, so one is added
          // before the pointer is handed out.
          AddRef();
          result->vt = VT_DISPATCH;
          result->pdispVal = this;
        }
        return S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  }
  WORD lastFlags = 0;
  DISPID named = 0;
  // Holds the arguments of the latest call only, as each Invoke clears it first.
  std::vector<std::string> args;
};

}  // namespace

TEST(DispatchDriver, ArgumentsArriveInOrderWithMissingOnesAndPutsAreNamed) {
  auto* rec = new Recorder;
  // The driver takes over the recorder's first reference and releases it at the end of the test,
  // so rec is not deleted here.
  COleDispatchDriver driver(rec);
  VARIANT missing;
  VariantInit(&missing);
  missing.vt = VT_ERROR;
  missing.scode = DISP_E_PARAMNOTFOUND;
  CString out;
  // Each VTS macro is a short string literal, and side by side they join into one list of type
  // codes. Their order must match the variable arguments of the call, since the driver has nothing
  // else to tell it what to read.
  static const BYTE params[] = VTS_I4 VTS_VARIANT VTS_BSTR VTS_BOOL VTS_I2 VTS_R8;
  driver.InvokeHelper(1, DISPATCH_METHOD, VT_BSTR, &out, params, static_cast<LONG>(32), &missing, "macro",
                      TRUE, 3, 2.5);
  EXPECT_EQ(out, "32,missing,macro,True,3,2.5");
  EXPECT_EQ(rec->lastFlags, DISPATCH_METHOD);

  // The value is the only argument, and it is passed under the name DISPID_PROPERTYPUT, as
  // automation requires for a put.
  driver.SetProperty(1, VT_I2, 7);
  EXPECT_EQ(rec->lastFlags, DISPATCH_PROPERTYPUT);
  EXPECT_EQ(rec->named, DISPID_PROPERTYPUT);
  EXPECT_EQ(rec->args, (std::vector<std::string>{"7"}));
  driver.SetProperty(1, VT_BSTR, "Sheet1");
  EXPECT_EQ(rec->args, (std::vector<std::string>{"Sheet1"}));

  short number = 0;
  // The recorder returns its text echo "42", and VT_I2 makes the driver convert it before storing
  // it in number.
  driver.InvokeHelper(1, DISPATCH_PROPERTYGET, VT_I2, &number, reinterpret_cast<const BYTE*>(VTS_I2), 42);
  EXPECT_EQ(number, 42);  // the text "42" converted to the requested type
}

TEST(DispatchDriver, AutomationErrorsAndCallFailuresBecomeTheirOwnExceptions) {
  auto* rec = new Recorder;
  COleDispatchDriver driver(rec);
  try {
    driver.InvokeHelper(2, DISPATCH_PROPERTYGET, VT_DISPATCH, nullptr, nullptr);
    FAIL() << "no exception";
  } catch (CException* e) {
    // Checked before the cast, because the handler catches the common base class and the fields
    // below exist only in this one.
    ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(COleDispatchException)));
    auto* d = static_cast<COleDispatchException*>(e);
    EXPECT_EQ(d->m_wCode, 1004);
    EXPECT_EQ(d->m_scError, static_cast<SCODE>(0x800A03EC));
    EXPECT_EQ(d->m_strSource, "Excel");
    EXPECT_EQ(d->m_strDescription, "Unable to get the Range property");
    // These exceptions are thrown as pointers, so the handler that ends them has to delete them.
    e->Delete();
  }
  try {
    driver.InvokeHelper(3, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
    FAIL() << "no exception";
  } catch (CException* e) {
    ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(COleException)));
    EXPECT_EQ(static_cast<COleException*>(e)->m_sc, DISP_E_MEMBERNOTFOUND);
    e->Delete();
  }
  try {
    short n;
    // The call itself succeeds and echoes the text; the failure comes from turning that result
    // into a short.
    driver.InvokeHelper(1, DISPATCH_METHOD, VT_I2, &n, reinterpret_cast<const BYTE*>(VTS_BSTR), "not a number");
    FAIL() << "no exception";
  } catch (CException* e) {
    ASSERT_TRUE(e->IsKindOf(RUNTIME_CLASS(COleException)));
    EXPECT_EQ(static_cast<COleException*>(e)->m_sc, DISP_E_TYPEMISMATCH);
    e->Delete();
  }
  COleDispatchDriver empty;
  try {
    // A driver with no object attached throws instead of calling through a null pointer.
    empty.InvokeHelper(1, DISPATCH_METHOD, VT_EMPTY, nullptr, nullptr);
    FAIL() << "no exception";
  } catch (CException* e) {
    EXPECT_TRUE(e->IsKindOf(RUNTIME_CLASS(COleException)));
    e->Delete();
  }
}

TEST(DispatchDriver, ReferencesAreTakenAndGivenBackExactlyOnce) {
  auto* rec = new Recorder;  // one reference, handed to the first driver
  {
    COleDispatchDriver first(rec);
    COleDispatchDriver copy(first);
    // One reference came with the recorder and the copy added another.
    EXPECT_EQ(rec->RefCount(), 2u);
    COleDispatchDriver assigned;
    assigned = first;
    // Assigning a driver to itself must leave the count alone; releasing before adding could
    // destroy the object if this were the last reference.
    assigned = assigned;
    EXPECT_EQ(rec->RefCount(), 3u);
    LPDISPATCH self = nullptr;
    first.InvokeHelper(4, DISPATCH_PROPERTYGET, VT_DISPATCH, &self, nullptr);
    EXPECT_EQ(self, static_cast<IDispatch*>(rec));
    EXPECT_EQ(rec->RefCount(), 4u);  // an object result carries its own reference
    COleDispatchDriver holder;
    // Attaching takes over the reference that self already carries and detaching hands it back, so
    // the count stays at 4 throughout.
    holder.AttachDispatch(self);
    LPDISPATCH detached = holder.DetachDispatch();
    EXPECT_EQ(rec->RefCount(), 4u);
    detached->Release();
    // The release above brought the count to 3 and this makes it 4. After the borrowed driver has
    // changed nothing, the last Release returns it to 3, one for each driver that still owns a
    // reference: first, copy and assigned.
    rec->AddRef();
    COleDispatchDriver borrowed(rec, FALSE);  // no auto-release: gives nothing back
    borrowed.ReleaseDispatch();
    EXPECT_EQ(rec->RefCount(), 4u);
    rec->Release();
  }
  COleDispatchDriver created;
  COleException error;
  // The name is not registered, so no object is made, and the reason is written to the exception
  // object passed in and not thrown.
  EXPECT_FALSE(created.CreateDispatch("No.Such.Class", &error));
  EXPECT_EQ(error.m_sc, CO_E_CLASSSTRING);
}
