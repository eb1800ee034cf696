// What the workbook, range, name and formatting operations share: the Excel context
// they work in, keeping an object result in one of its members, and taking an object
// result that the operation cannot do without.
#pragma once

#include "lx4/excel/ExcelContext.h"
#include "lx4/excel/Variants.h"

namespace lx4ops {

inline LXExcelContext& Ctx()
{
    return *XlGetContext();
}

// Stores an object result in a context member; null when Excel gave no object.
template <typename T>
T* Keep(T& member, VARIANT result)
{
    IDispatch* dispatch = XlTakeDispatch(result);
    if (dispatch == nullptr)
        return nullptr;
    member.Attach(dispatch);
    return &member;
}

// An object result the operation needs, as an object of its own: Excel answering
// without one is a failed call.
template <typename T>
T TakeObject(VARIANT result)
{
    IDispatch* dispatch = XlTakeDispatch(result);
    if (dispatch == nullptr)
        AfxThrowOleException(E_UNEXPECTED);
    return T(dispatch);
}

} // namespace lx4ops
