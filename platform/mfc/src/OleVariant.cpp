// COleVariant and COleDateTime.
#include <mfc/afxdisp.h>

#include <cstring>

// Wraps an automation VARIANT in an object that owns its contents, and turns date variants into a
// value with a status. Constructors call VariantInit before anything else, because VariantCopy
// clears its target and would otherwise act on stray memory; failed copies and conversions throw.
// COleDateTime records null or invalid in m_status instead, and Parts checks that before a getter
// reads the date.
COleVariant::COleVariant(const VARIANT& src) {
  VariantInit(this);
  if (HRESULT hr = VariantCopy(this, &src); FAILED(hr)) AfxThrowOleException(hr);
}

COleVariant::COleVariant(const COleVariant& src) : tagVARIANT() {
  VariantInit(this);
  if (HRESULT hr = VariantCopy(this, &src); FAILED(hr)) AfxThrowOleException(hr);
}

// A null pointer gives an empty string, not an empty variant; the tag is VT_BSTR either way.
COleVariant::COleVariant(LPCSTR text) {
  VariantInit(this);
  vt = VT_BSTR;
  bstrVal = lx4::ole::AllocBstr(text ? text : "");
}

COleVariant::COleVariant(const CString& text) : COleVariant(static_cast<LPCSTR>(text)) {}

COleVariant::COleVariant(BYTE value) {
  VariantInit(this);
  vt = VT_UI1;
  bVal = value;
}

// Only VT_BOOL changes the result; other types give VT_I2. A true value is normalised, so 5 is
// stored as VARIANT_TRUE (-1).
COleVariant::COleVariant(short value, VARTYPE type) {
  VariantInit(this);
  if (type == VT_BOOL) {
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  } else {
    vt = VT_I2;
    iVal = value;
  }
}

// VT_ERROR keeps the number as a status code; a type other than it or VT_BOOL falls back to VT_I4.
COleVariant::COleVariant(LONG value, VARTYPE type) {
  VariantInit(this);
  if (type == VT_BOOL) {
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
  } else if (type == VT_ERROR) {
    vt = VT_ERROR;
    scode = value;
  } else {
    vt = VT_I4;
    lVal = value;
  }
}

COleVariant::COleVariant(float value) {
  VariantInit(this);
  vt = VT_R4;
  fltVal = value;
}

COleVariant::COleVariant(double value) {
  VariantInit(this);
  vt = VT_R8;
  dblVal = value;
}

COleVariant::COleVariant(CY value) {
  VariantInit(this);
  vt = VT_CY;
  cyVal = value;
}

const COleVariant& COleVariant::operator=(const VARIANT& src) {
  if (HRESULT hr = VariantCopy(this, &src); FAILED(hr)) AfxThrowOleException(hr);
  return *this;
}

const COleVariant& COleVariant::operator=(const COleVariant& src) {
  // The cast picks the VARIANT overload; without it this operator would call itself without end.
  return *this = static_cast<const VARIANT&>(src);
}

// With no source the value is converted in place.
void COleVariant::ChangeType(VARTYPE type, LPVARIANT src) {
  HRESULT hr = VariantChangeType(this, src ? src : this, 0, type);
  if (FAILED(hr)) AfxThrowOleException(hr);
}

// Takes over the bits of src, so a string or interface keeps its one owner. The old value is
// cleared first, and src is then emptied without freeing.
void COleVariant::Attach(VARIANT& src) {
  if (HRESULT hr = VariantClear(this); FAILED(hr)) AfxThrowOleException(hr);
  std::memcpy(static_cast<VARIANT*>(this), &src, sizeof(VARIANT));
  VariantInit(&src);
}

// The caller must clear the result, since this object forgets the contents without freeing them.
VARIANT COleVariant::Detach() {
  VARIANT out = *this;
  VariantInit(this);
  return out;
}

// ---- COleDateTime ----

COleDateTime::COleDateTime(const VARIANT& src) : m_dt(0), m_status(valid) {
  if (src.vt == VT_NULL) {
    m_status = null;
    return;
  }
  VARIANT date;
  VariantInit(&date);
  if (FAILED(VariantChangeType(&date, &src, 0, VT_DATE))) {
    m_status = invalid;
    return;
  }
  m_dt = date.date;
}

COleDateTime::COleDateTime(int year, int month, int day, int hour, int minute, int second) : m_dt(0), m_status(valid) {
  SetDateTime(year, month, day, hour, minute, second);
}

COleDateTime PASCAL COleDateTime::GetCurrentTime() {
  SYSTEMTIME st;
  GetLocalTime(&st);
  st.wMilliseconds = 0;
  COleDateTime now;
  if (!SystemTimeToVariantTime(&st, &now.m_dt)) now.m_status = invalid;
  return now;
}

bool COleDateTime::Parts(SYSTEMTIME& st) const {
  return m_status == valid && VariantTimeToSystemTime(m_dt, &st);
}

int COleDateTime::GetYear() const { SYSTEMTIME st; return Parts(st) ? st.wYear : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetMonth() const { SYSTEMTIME st; return Parts(st) ? st.wMonth : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetDay() const { SYSTEMTIME st; return Parts(st) ? st.wDay : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetHour() const { SYSTEMTIME st; return Parts(st) ? st.wHour : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetMinute() const { SYSTEMTIME st; return Parts(st) ? st.wMinute : AFX_OLE_DATETIME_ERROR; }
int COleDateTime::GetSecond() const { SYSTEMTIME st; return Parts(st) ? st.wSecond : AFX_OLE_DATETIME_ERROR; }
// The system counts from 0 for Sunday, so Sunday gives 1 and Saturday 7.
int COleDateTime::GetDayOfWeek() const { SYSTEMTIME st; return Parts(st) ? st.wDayOfWeek + 1 : AFX_OLE_DATETIME_ERROR; }

int COleDateTime::GetDayOfYear() const {
  SYSTEMTIME st;
  if (!Parts(st)) return AFX_OLE_DATETIME_ERROR;
  // Both dates are at midnight, so their difference is whole days: 1 February is 31 days after 1
  // January and gives 32.
  SYSTEMTIME first{st.wYear, 1, 0, 1, 0, 0, 0, 0};
  double start;
  SystemTimeToVariantTime(&first, &start);
  SYSTEMTIME day{st.wYear, st.wMonth, 0, st.wDay, 0, 0, 0, 0};
  double d;
  SystemTimeToVariantTime(&day, &d);
  return static_cast<int>(d - start) + 1;
}

int COleDateTime::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  SYSTEMTIME st{};
  // Checked before the casts to WORD, which would wrap: year 67536 would pass as 2000.
  bool inRange = year >= 100 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 && day <= 31 &&
                 hour >= 0 && hour <= 23 && minute >= 0 && minute <= 59 && second >= 0 && second <= 59;
  if (inRange) {
    st = SYSTEMTIME{static_cast<WORD>(year), static_cast<WORD>(month), 0, static_cast<WORD>(day),
                    static_cast<WORD>(hour), static_cast<WORD>(minute), static_cast<WORD>(second), 0};
  }
  if (!inRange || !SystemTimeToVariantTime(&st, &m_dt)) {
    m_status = invalid;
    return 1;
  }
  m_status = valid;
  return 0;
}
