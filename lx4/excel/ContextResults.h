// What the workbook, range and name operations share: the Excel context they work
// in, and keeping an object result in one of its members.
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

} // namespace lx4ops
