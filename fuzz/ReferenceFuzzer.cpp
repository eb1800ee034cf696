// Reference texts: A1 areas, R1C1 references in the host's letters, Application.Range
// and a defined name's RefersTo. An area reads back from its written address, and a
// RefersTo that was accepted is accepted again as the same text.
#include "FuzzSupport.h"

#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/References.h"
#include "model/Grid.h"

#include <excel/Excel.h>
#include <excel/dispids.h>
#include <ole/ole.h>

#include <vector>

namespace {

// Calls a member with text arguments (in their order); the result in out.
HRESULT Call(IDispatch* d, DISPID id, WORD flags, const std::vector<std::string>& args, VARIANT* out) {
  std::vector<VARIANT> ordered;
  // COM expects DISPPARAMS arguments last first, so the list is walked backwards: {"Fuzz", "=A1"}
  // is passed as "=A1", then "Fuzz".
  for (auto it = args.rbegin(); it != args.rend(); ++it) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = lx4::ole::AllocBstr(*it);
    ordered.push_back(v);
  }
  // The array pointer and count come from ordered, so nothing may be added to it once p is built.
  // A call without arguments passes a null array and a count of 0.
  DISPPARAMS p{ordered.empty() ? nullptr : ordered.data(), nullptr, static_cast<UINT>(ordered.size()), 0};
  EXCEPINFO info{};
  VariantInit(out);
  HRESULT hr = d->Invoke(id, IID_NULL, 0, flags, &p, out, &info, nullptr);
  // The strings of an EXCEPINFO belong to the caller. Info starts zeroed, and SysFreeString
  // accepts null, so this also holds when the call reported no exception.
  SysFreeString(info.bstrSource);
  SysFreeString(info.bstrDescription);
  SysFreeString(info.bstrHelpFile);
  for (VARIANT& v : ordered) VariantClear(&v);
  return hr;
}

// Reads a property as UTF-8. A failed call and an answer that is not a string both come back as an
// empty text, so callers that need a value must check for empty.
std::string TextOf(IDispatch* d, DISPID id) {
  VARIANT v;
  if (FAILED(Call(d, id, DISPATCH_PROPERTYGET, {}, &v)) || v.vt != VT_BSTR) {
    VariantClear(&v);
    return {};
  }
  std::string text = lx4::ole::BstrToUtf8(v.bstrVal);
  VariantClear(&v);
  return text;
}

// Both pointers are set once in LLVMFuzzerInitialize, before the first input, and stay valid for
// the whole run.
IDispatch* g_app = nullptr;
IDispatch* g_names = nullptr;

// A text that is no area is simply skipped. An accepted one is written twice, with row and column
// both absolute and then both relative, and each form must parse to the same rectangle.
void CheckArea(const std::string& text) {
  auto area = xlsim::ParseA1Area(text);
  if (!area) return;
  for (bool absolute : {true, false}) {
    xlsim::AddressStyle style;
    style.rowAbsolute = style.colAbsolute = absolute;
    const std::string written = xlsim::FormatRect(*area, style);
    auto back = xlsim::ParseA1Area(written);
    fuzz::Check(back && *back == *area, "an area's address reads back as another area: " + written);
  }
}

void CheckRange(const std::string& text) {
  VARIANT range;
  if (Call(g_app, XlDispid::Range, DISPATCH_PROPERTYGET, {text}, &range) != S_OK || range.vt != VT_DISPATCH) {
    VariantClear(&range);
    return;
  }
  // The address has to be read before VariantClear, which releases the range object that range
  // holds.
  const std::string address = TextOf(range.pdispVal, XlDispid::Address);
  VariantClear(&range);
  fuzz::Check(!address.empty(), "a range has no address");
  VARIANT again;
  fuzz::Check(Call(g_app, XlDispid::Range, DISPATCH_PROPERTYGET, {address}, &again) == S_OK && again.vt == VT_DISPATCH,
              "a range's address is not a range: " + address);
  fuzz::Check(TextOf(again.pdispVal, XlDispid::Address) == address, "a range's address reads back as another range");
  VariantClear(&again);
}

// The input gets a leading "=" for the first Add. What RefersTo answers is then passed on as it
// is, so it must carry its own "=" and be accepted under the same name, "Fuzz", which by then is
// already defined.
void CheckRefersTo(const std::string& text) {
  VARIANT name;
  if (Call(g_names, XlDispid::Add, DISPATCH_METHOD, {"Fuzz", "=" + text}, &name) != S_OK || name.vt != VT_DISPATCH) {
    VariantClear(&name);
    return;
  }
  const std::string refersTo = TextOf(name.pdispVal, XlDispid::RefersTo);
  VariantClear(&name);
  VARIANT again;
  fuzz::Check(Call(g_names, XlDispid::Add, DISPATCH_METHOD, {"Fuzz", refersTo}, &again) == S_OK &&
                  again.vt == VT_DISPATCH,
              "a name's RefersTo is refused when given again: " + refersTo);
  fuzz::Check(TextOf(again.pdispVal, XlDispid::RefersTo) == refersTo, "a name's RefersTo reads back otherwise: " + refersTo);
  VariantClear(&again);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  lx4::excel::Excel& excel = lx4::excel::Excel::Start();
  g_app = excel.Application();
  if (XlConnect() != 0) {
    std::fprintf(stderr, "the add-in's layer cannot attach\n");
    std::abort();
  }
  excel.AddSheet("Prices");
  // Sheet1 is made active after the second sheet is added, so that every run starts from the same
  // active sheet.
  excel.ActivateSheet("Sheet1");
  VARIANT book, names;
  Call(g_app, XlDispid::ActiveWorkbook, DISPATCH_PROPERTYGET, {}, &book);
  Call(book.pdispVal, XlDispid::Names, DISPATCH_PROPERTYGET, {}, &names);
  // The names variant is deliberately not cleared: its reference keeps the collection alive for
  // CheckRefersTo. The workbook variant was needed just to reach it.
  g_names = names.pdispVal;  // kept for the whole run
  VariantClear(&book);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::Text(data, size);
  CheckArea(text);
  MVString r1c1(text);
  // The conversion gets its own copy of the text, since it rewrites its argument in place;
  // CheckRange and CheckRefersTo still see the input unchanged.
  if (XlIsR1C1Reference(r1c1)) {
    MVString converted(text);
    XlConvertR1C1ToA1(converted);
  }
  CheckRange(text);
  CheckRefersTo(text);
  return 0;
}
