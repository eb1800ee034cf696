// The fixture of the query-command and result-writing tests: the simulated Excel with
// the add-in attached, a home with the user "anna" and the sales universe "Shop" of
// the domain "Sales", anna logged in through the manager, and helpers that store a
// query given by its text and write it into the active sheet.
#pragma once

#include "ManagerFixture.h"

#include "lx4/addin/StatusBar.h"
#include "lx4/excel/RangeOps.h"
#include "lx4/excel/RangeStore.h"
#include "lx4/excel/Variants.h"
#include "lx4/settings/LXOptions.h"

#include "support/ExcelFixture.h"

#include <plinth/MVFileManager.h>

#include <filesystem>
#include <string>
#include <vector>

class QueryCommandsFixture : public ManagerFixtureOn<ExcelFixture> {
protected:
    using Base = ManagerFixtureOn<ExcelFixture>;

    void SetUp() override
    {
        Base::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
        LXRangeStore::Clear();
        home.addUser("anna", "secret", userRights);
        home.addSalesUniverse("Sales", "Shop", {"anna"});
        home.addPersonalUniverse("anna", "Mine");
        ASSERT_NO_FATAL_FAILURE(LoginAs("anna", "secret"));
        manager->SetDAStatusFactory(LX4CreateDAStatusbar);
        LXOptions* options = manager->GetOptions();
        ASSERT_NE(options, nullptr);
        // No strategy question: ranges grow and shrink by cells at their far edges.
        options->SetNimbrelDefaultStrategy(NB_PREDEFINED_CELLS);
        options->SetNimbrelRowStrategy(2);
        options->SetNimbrelColumnStrategy(2);
        options->SetDocumentObjectNames(TRUE);
        options->SetDocumentUseDefaultFormatting(TRUE);
        options->SetDocumentAutoFit(TRUE);
        options->SetDocumentHideRangeNames(FALSE);
        options->SetErrorDisplayMessages(FALSE);
        ASSERT_EQ(manager->SetupDirectories(), 0);
        ASSERT_NE(manager->GetDirectoryLXY(), nullptr);
        root = manager->GetDirectoryLXY()->GetFullName().str();
        folder = Folder("Sales", "Shop");
        ASSERT_NE(folder, nullptr);
    }

    void TearDown() override
    {
        if (manager->GetCurrentQuery() != nullptr)
            manager->CloseCurrentQuery(0);
        for (MVDirectory* dir : folders)
            MVFileManager::Instance()->DestroyDirectory(dir);
        LXRangeStore::Clear();
        Base::TearDown();
    }

    // The query files' folder of a domain and universe under the root, made when missing.
    MVDirectory* Folder(const std::string& domain, const std::string& universe)
    {
        std::filesystem::path path = std::filesystem::path(root) / domain / universe;
        std::filesystem::create_directories(path);
        MVDirectory* dir = MVFileManager::Instance()->CreateDirectory(MVString(path.string()), FALSE);
        if (dir != nullptr)
            folders.push_back(dir);
        return dir;
    }

    MVUniqueUniverseID UniverseId(const char* domain = "Sales", const char* universe = "Shop")
    {
        return manager->GetUniverseID(manager->FindUniverse(domain, universe, 1));
    }

    // Creates (or replaces, the question answered yes) the query file of that text,
    // fetched and saved; with write, its result goes to the active cell as a new range.
    int Store(const std::string& name, const std::string& text, bool write = false)
    {
        return StoreIn(folder, UniverseId(), name, text, write);
    }
    int StoreIn(MVDirectory* in, MVUniqueUniverseID id, const std::string& name, const std::string& text,
                bool write = false)
    {
        int code = manager->CreateQueryWithParameter(in, name.c_str(), 0, text.c_str(), id, 0);
        if (code != 0 || !manager->IsQueryOpen())
            return code != 0 ? code : -100;
        // A query made from a text learns its universe's names as a converted one does.
        if (manager->ResolveCurrentQueryUniverse() == nullptr)
            code = -103;
        if (code == 0)
            code = manager->RefreshCurrentQuery();
        if (code == 0)
            code = manager->SaveCurrentQuery();
        if (code == 0 && write)
            code = manager->OutputCurrentQuery(1);
        int closed = manager->CloseCurrentQuery(code == 0 ? 1 : 0);
        return code != 0 ? code : closed;
    }
    int WriteAt(const std::string& cell, const std::string& name, const std::string& text)
    {
        if (!excel().Select(cell))
            return -101;
        return Store(name, text, true);
    }

    // The store's entry of that QueryRef, loaded afresh from the workbook.
    DynamicRangeStruct* Entry(DWORD queryRef)
    {
        LXRangeStore::Clear();
        LXRangeStore::Load();
        for (POSITION pos = LXRangeStore::AllRanges.GetHeadPosition(); pos;) {
            auto* entry = static_cast<DynamicRangeStruct*>(LXRangeStore::AllRanges.GetNext(pos));
            if (entry->Properties.QueryRef == queryRef)
                return entry;
        }
        return nullptr;
    }
    // The RefersTo text of a defined name, empty when the workbook has none.
    std::string RefersTo(const std::string& name)
    {
        for (auto& [n, refersTo] : excel().DefinedNames())
            if (n == name)
                return refersTo;
        return std::string();
    }
    std::string Text(const std::string& cell) { return excel().Cell(cell).text; }

    // A property of a sub-object of a cell (Interior, Font, Borders(index)).
    long Format(const std::string& cell, DISPID part, DISPID property, int index = 0)
    {
        LXExcelRange range = *XlGetRangeByReference(cell.c_str());
        LXVariant v = index != 0 ? range.GetProperty(part, XlShortArg(index)) : range.GetProperty(part);
        LXExcelObject object(XlTakeDispatch(v));
        LXVariant value = object.GetProperty(property);
        return XlVariantLong(value);
    }

    // anna's rights; a derived fixture may take some away in its constructor.
    std::vector<long> userRights = server::AllRights();
    std::string root;
    MVDirectory* folder = nullptr;
    std::vector<MVDirectory*> folders;
};
