// The converter's fixture: a logged-in manager over the simulated Excel in a temporary
// home, with helpers that lay out the previous version's files on the C: drive
// (excel5.ini in the Windows folder, its settings file, mvapi.ini, the request folder).
#pragma once

#include "lx4/convert/WorkbookConverter.h"
#include "lx4/excel/NameOps.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/WorkbookOps.h"

#include "../addin/ManagerFixture.h"
#include "support/ExcelFixture.h"

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

class ConverterFixture : public ManagerFixtureOn<ExcelFixture> {
protected:
    void SetUp() override
    {
        ManagerFixtureOn<ExcelFixture>::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
    }

    std::filesystem::path Drive() const { return home.path() / "drive_c"; }
    void WriteFile(const std::filesystem::path& path, const std::string& text)
    {
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
    }
    // excel5.ini pointing at C:\old\lexora.ini, which names C:\old\storage.
    void WriteOldSettings(bool withStorageFolder = true)
    {
        WriteFile(Drive() / "windows/excel5.ini", "[LEXORA]\r\nINIPATH=C:\\old\\lexora.ini\r\n");
        WriteFile(Drive() / "old/lexora.ini", "[Objects]\r\nSTORAGE=C:\\old\\storage\r\n");
        if (withStorageFolder)
            std::filesystem::create_directories(Drive() / "old/storage");
    }
    static std::unique_ptr<MVRegisterySection> Section()
    {
        return std::unique_ptr<MVRegisterySection>(MVPrfUser_GetApplicationSection()->CreateSubSection("Conversion"));
    }
    LXExcelWorkbook Book() { return *XlGetActiveWorkbook(); }
    void Name(const char* text, const char* reference)
    {
        LXExcelRange range = *XlGetRangeByReference(reference);
        ASSERT_NE(XlAddRangeName(text, range), nullptr) << text;
    }
    bool Defined(const std::string& name)
    {
        for (const auto& [n, refersTo] : excel().DefinedNames())
            if (n == name)
                return true;
        return false;
    }
};
