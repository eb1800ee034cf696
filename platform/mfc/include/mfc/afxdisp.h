// The framework's automation side: the OLE exceptions, COleDispatchDriver with
// InvokeHelper and its VTS_* parameter strings, COleVariant, COleDateTime, and
// object factories with the library entry points they serve.
#pragma once

#include <mfc/afx.h>
#include <mfc/afxwin.h>

// ---- exceptions -------------------------------------------------------------

class COleException : public CException {
  DECLARE_DYNAMIC(COleException)
 public:
  COleException();
  BOOL GetErrorMessage(LPSTR buffer, UINT maxChars, PUINT helpContext = nullptr) override;
  // The status code an exception stands for (E_OUTOFMEMORY for a memory
  // exception, E_UNEXPECTED for any other kind).
  static SCODE PASCAL Process(const CException* e);

  SCODE m_sc;
};

// An error the automation server reported (DISP_E_EXCEPTION with EXCEPINFO).
class COleDispatchException : public CException {
  DECLARE_DYNAMIC(COleDispatchException)
 public:
  COleDispatchException(LPCSTR description, UINT helpId, WORD code);
  BOOL GetErrorMessage(LPSTR buffer, UINT maxChars, PUINT helpContext = nullptr) override;

  WORD m_wCode;
  SCODE m_scError;
  DWORD m_dwHelpContext;
  CString m_strHelpFile;
  CString m_strDescription;
  CString m_strSource;
};

[[noreturn]] void AfxThrowOleException(SCODE sc);
[[noreturn]] void AfxThrowOleDispatchException(WORD code, LPCSTR description, UINT helpId = 0);

// ---- InvokeHelper parameter strings -----------------------------------------
// Each byte names one argument: its VARTYPE, with 0x40 for by-reference.
// Arguments travel as: VTS_I2 int (short), VTS_I4 LONG, VTS_R4/VTS_R8/VTS_DATE
// double, VTS_CY CY, VTS_BSTR LPCSTR (UTF-8), VTS_WBSTR LPCOLESTR, VTS_DISPATCH
// LPDISPATCH, VTS_SCODE SCODE, VTS_BOOL BOOL, VTS_VARIANT const VARIANT*,
// VTS_UNKNOWN LPUNKNOWN, VTS_UI1 int (BYTE); by-reference forms are pointers.
#define VT_BSTRA 14
#define VTS_NONE ""
#define VTS_I2 "\x02"
#define VTS_I4 "\x03"
#define VTS_R4 "\x04"
#define VTS_R8 "\x05"
#define VTS_CY "\x06"
#define VTS_DATE "\x07"
#define VTS_WBSTR "\x08"
#define VTS_DISPATCH "\x09"
#define VTS_SCODE "\x0A"
#define VTS_BOOL "\x0B"
#define VTS_VARIANT "\x0C"
#define VTS_UNKNOWN "\x0D"
#define VTS_BSTR "\x0E"
#define VTS_UI1 "\x11"
#define VTS_PI2 "\x42"
#define VTS_PI4 "\x43"
#define VTS_PR4 "\x44"
#define VTS_PR8 "\x45"
#define VTS_PCY "\x46"
#define VTS_PDATE "\x47"
#define VTS_PBSTR "\x48"
#define VTS_PDISPATCH "\x49"
#define VTS_PSCODE "\x4A"
#define VTS_PBOOL "\x4B"
#define VTS_PVARIANT "\x4C"
#define VTS_PUNKNOWN "\x4D"
#define VTS_PUI1 "\x51"

// ---- COleDispatchDriver -----------------------------------------------------

class COleDispatchDriver {
 public:
  COleDispatchDriver();
  explicit COleDispatchDriver(LPDISPATCH dispatch, BOOL autoRelease = TRUE);
  COleDispatchDriver(const COleDispatchDriver& other);  // takes a reference of its own
  ~COleDispatchDriver();
  const COleDispatchDriver& operator=(const COleDispatchDriver& other);

  // Creates the object through the class registry (CLSIDFromProgID, CoCreateInstance).
  BOOL CreateDispatch(REFCLSID clsid, COleException* error = nullptr);
  BOOL CreateDispatch(LPCSTR progId, COleException* error = nullptr);

  // Releases what is held (when auto-release is on), then holds the pointer.
  void AttachDispatch(LPDISPATCH dispatch, BOOL autoRelease = TRUE);
  LPDISPATCH DetachDispatch();  // hands over the held reference
  void ReleaseDispatch();
  operator LPDISPATCH() { return m_lpDispatch; }

  // Calls the member. The result is converted to vtRet and stored in *result:
  // VT_EMPTY none, VT_I2 short, VT_I4 LONG, VT_R4 float, VT_R8 / VT_DATE double,
  // VT_CY CY, VT_BSTR CString, VT_DISPATCH LPDISPATCH (one reference),
  // VT_ERROR SCODE, VT_BOOL BOOL, VT_VARIANT VARIANT (caller clears),
  // VT_UNKNOWN LPUNKNOWN. DISP_E_EXCEPTION throws COleDispatchException;
  // any other failure throws COleException.
  void InvokeHelper(DISPID member, WORD flags, VARTYPE vtRet, void* result,
                    const BYTE* paramInfo, ...);
  void InvokeHelperV(DISPID member, WORD flags, VARTYPE vtRet, void* result,
                     const BYTE* paramInfo, va_list args);
  // One argument of the given type, as InvokeHelper takes it (VT_BSTR: LPCSTR).
  // Objects (VT_DISPATCH) are put by reference.
  void SetProperty(DISPID member, VARTYPE vtProp, ...);
  void GetProperty(DISPID member, VARTYPE vtProp, void* value) const;

  LPDISPATCH m_lpDispatch;
  BOOL m_bAutoRelease;
};

// ---- COleVariant ------------------------------------------------------------

class COleVariant : public tagVARIANT {
 public:
  COleVariant() { VariantInit(this); }
  COleVariant(const VARIANT& src);
  COleVariant(const COleVariant& src);
  COleVariant(LPCSTR text);                    // VT_BSTR
  COleVariant(const CString& text);            // VT_BSTR
  COleVariant(BYTE value);                     // VT_UI1
  COleVariant(short value, VARTYPE vt = VT_I2);  // VT_I2 or VT_BOOL
  COleVariant(LONG value, VARTYPE vt = VT_I4);   // VT_I4, VT_ERROR or VT_BOOL
  COleVariant(float value);
  COleVariant(double value);
  COleVariant(CY value);
  ~COleVariant() { VariantClear(this); }

  const COleVariant& operator=(const VARIANT& src);
  const COleVariant& operator=(const COleVariant& src);
  void Clear() { VariantClear(this); }
  // Converts in place (or from src); throws COleException on failure.
  void ChangeType(VARTYPE vt, LPVARIANT src = nullptr);
  void Attach(VARIANT& src);  // takes src's content; src becomes empty
  VARIANT Detach();
  operator LPVARIANT() { return this; }
  operator LPCVARIANT() const { return this; }
};

// ---- COleDateTime -----------------------------------------------------------

#define AFX_OLE_DATETIME_ERROR (-1)

class COleDateTime {
 public:
  enum DateTimeStatus { valid = 0, invalid = 1, null = 2 };

  COleDateTime() : m_dt(0), m_status(valid) {}
  COleDateTime(DATE date) : m_dt(date), m_status(valid) {}
  COleDateTime(const VARIANT& src);
  COleDateTime(int year, int month, int day, int hour, int minute, int second);
  static COleDateTime PASCAL GetCurrentTime();

  DateTimeStatus GetStatus() const { return m_status; }
  void SetStatus(DateTimeStatus status) { m_status = status; }
  operator DATE() const { return m_dt; }

  // AFX_OLE_DATETIME_ERROR when the value is not valid.
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;
  int GetDayOfWeek() const;  // 1 = Sunday
  int GetDayOfYear() const;

  // 0 on success; an impossible date or time makes the value invalid (1).
  int SetDateTime(int year, int month, int day, int hour, int minute, int second);
  int SetDate(int year, int month, int day) { return SetDateTime(year, month, day, 0, 0, 0); }
  int SetTime(int hour, int minute, int second) { return SetDateTime(1899, 12, 30, hour, minute, second); }

  bool operator==(const COleDateTime& o) const { return m_status == o.m_status && m_dt == o.m_dt; }
  bool operator!=(const COleDateTime& o) const { return !(*this == o); }
  bool operator<(const COleDateTime& o) const { return m_dt < o.m_dt; }

  DATE m_dt;
  DateTimeStatus m_status;

 private:
  bool Parts(SYSTEMTIME& st) const;
};

// ---- object factories -------------------------------------------------------

// A class the module makes available to COM. Factories register themselves in
// the module state of the module that constructs them.
class COleObjectFactory : public CCmdTarget {
  DECLARE_DYNAMIC(COleObjectFactory)
 public:
  // Inline so that the factory belongs to the module that defines it.
  COleObjectFactory(REFCLSID clsid, CRuntimeClass* runtimeClass, BOOL multiInstance, LPCSTR progId) {
    Construct(AfxGetStaticModuleState(), clsid, runtimeClass, multiInstance, progId);
  }
  ~COleObjectFactory() override;

  REFCLSID GetClassID() const { return m_clsid; }
  BOOL IsRegistered() const { return m_dwRegister != 0; }
  BOOL Register();  // CoRegisterClassObject
  void Revoke();
  // Records the program id for the class (or removes it).
  virtual BOOL UpdateRegistry(BOOL registerIt = TRUE);

  // Over the factories of the current module.
  static BOOL PASCAL RegisterAll();
  static void PASCAL RevokeAll();
  static BOOL PASCAL UpdateRegistryAll(BOOL registerIt = TRUE);

  // Makes the object CreateInstance hands out; the default creates the
  // run-time class. Its interface comes from CCmdTarget::GetInterface.
  virtual CCmdTarget* OnCreateObject();

  IClassFactory* GetClassFactory();  // no reference added

  CLSID m_clsid{};
  CRuntimeClass* m_pRuntimeClass = nullptr;
  BOOL m_bMultiInstance = FALSE;
  LPCSTR m_lpszProgID = nullptr;
  DWORD m_dwRegister = 0;

 private:
  void Construct(AFX_MODULE_STATE* state, REFCLSID clsid, CRuntimeClass* runtimeClass,
                 BOOL multiInstance, LPCSTR progId);
  class Factory;
  Factory* factory_ = nullptr;
  AFX_MODULE_STATE* m_pModuleState = nullptr;
};

// The framework side of a library's DllGetClassObject and DllCanUnloadNow, over
// the current module's factories.
HRESULT AfxDllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID* object);
HRESULT AfxDllCanUnloadNow();
BOOL AfxOleInit();
