// Storing the add-in's variable server in a workbook: the archive of the server as
// the bytes of the binary name "LXVarServer", which Excel keeps per workbook and
// which the C API reaches through the sheet that is active; the hidden properties
// sheet is made active around the calls so that the name belongs with the add-in's
// other workbook data.
#include "lx4/query/VariableServer.h"

#include "lx4/excel/CApi.h"
#include "lx4/excel/WorkbookOps.h"

#include <plinth/MVMemory.h>
#include <win32/windows.h>

#include <memory>
#include <new>

MV_IMPLEMENT_RUNTIME(LXVariableServer, MVVariableServer)

namespace {

const char kPropertiesSheet[] = "#Lexora#";
// A counted string: the length byte 11, then the characters, no terminator.
char kBinaryName[] = "\x0BLXVarServer";

XLOPER NameOperand()
{
    XLOPER name{};
    name.xltype = xltypeStr;
    name.val.str = kBinaryName;
    return name;
}

// Runs calls with the properties sheet active and gives the user's sheet back after
// them, also when Excel raises; false when the workbook has no properties sheet or
// there is no active sheet (nothing was called).
template <typename Calls>
bool WithPropertiesSheetActive(Calls calls)
{
    LXExcelWorksheet* active = XlGetActiveSheet();
    if (!active) return false;
    LXExcelWorksheet previous(*active);
    LXExcelWorkbook* workbook = XlGetActiveWorkbook();
    if (!workbook) return false;
    LXExcelWorksheet* found = XlFindWorksheet(*workbook, kPropertiesSheet);
    if (!found) return false;
    LXExcelWorksheet properties(*found);
    try {
        XlActivateSheet(properties);
        calls();
        XlActivateSheet(previous);
    } catch (CException* e) {
        try {
            XlActivateSheet(previous);
        } catch (CException* again) {
            again->Delete();
        }
        e->Delete();
    }
    return true;
}

}  // namespace

void LXVariableServer::SerializeOut()
{
    if (IsEmpty()) return;
    try {
        std::unique_ptr<MVMemory> memory(new MVMemory(0, 0));
        if (!memory) return;
        std::unique_ptr<MVMemoryOutputStream> stream(new MVMemoryOutputStream(memory.get()));
        if (!stream) return;
        std::unique_ptr<MVArchiveOut> archive(new (std::nothrow) MVArchiveOut(stream.get(), nullptr));
        if (!archive) return;
        // The base leaves the login's password variables out of what it writes.
        MVVariableServer::WriteToArchive(*archive);
        // A half-written archive would replace a good stored server with bytes that
        // cannot be read back: keep what the workbook holds instead.
        if (archive->HasFailed()) return;

        XLOPER name = NameOperand();
        XLOPER data{};
        data.xltype = xltypeBigData;
        data.val.bigdata.h.lpbData = const_cast<XLBYTE*>(memory->GetData());
        data.val.bigdata.cbData = (long)memory->GetSize();
        WithPropertiesSheetActive([&] {
            // The name alone deletes the old one; then it is defined anew.
            XlCall(xlDefineBinaryName, nullptr, 1, &name);
            XlCall(xlDefineBinaryName, nullptr, 2, &name, &data);
        });
        archive.reset();
        stream.reset();
        memory.reset();
    } catch (CException* e) {
        e->Delete();
    }
}

void LXVariableServer::SerializeIn()
{
    try {
        XLOPER name = NameOperand();
        XLOPER result{};
        int rc = xlretFailed;
        WithPropertiesSheetActive([&] { rc = XlCall(xlGetBinaryName, &result, 1, &name); });
        if (rc != xlretSuccess || (result.xltype & 0x0FFF) != xltypeBigData) return;

        void* bytes = GlobalLock(result.val.bigdata.h.hdata);
        long size = result.val.bigdata.cbData;
        {
            std::unique_ptr<MVMemory> memory(new MVMemory(0, 0));
            if (memory && bytes && size >= 0 && memory->Fill(bytes, (unsigned long)size, FALSE).Succeeded()) {
                memory->Rewind();
                std::unique_ptr<MVMemoryInputStream> stream(new MVMemoryInputStream(memory.get()));
                std::unique_ptr<MVArchiveIn> archive(stream ? new (std::nothrow) MVArchiveIn(stream.get(), nullptr)
                                                            : nullptr);
                if (archive) MVVariableServer::ReadFromArchive(*archive);
            }
        }
        GlobalUnlock(result.val.bigdata.h.hdata);
        // Excel's block goes back to Excel.
        XlCall(xlFree, nullptr, 1, &result);
    } catch (CException* e) {
        e->Delete();
    }
}

MVArchiveIn& operator>>(MVArchiveIn& ar, LXVariableServer*& server)
{
    server = static_cast<LXVariableServer*>(ar.ReadObject(MV_RUNTIME_CLASS(LXVariableServer)));
    return ar;
}
