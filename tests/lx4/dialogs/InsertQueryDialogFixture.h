// The fixture of the insert-query dialog's tests: a logged-in user "ann" with a shared
// universe Sales/Orders ("Order book") and a personal universe "Mine", stored query
// files made under the query-file root, and the dialog with its controls.
#pragma once

#include "lx4/dialogs/InsertQueryDialog.h"

#include "../addin/ManagerFixture.h"

#include "support/ExcelFixture.h"

#include <easel/Controls.h>
#include <plinth/MVFileManager.h>
#include <wrench/MVTools.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace insertquery {

enum : unsigned short { kTemplate = 4503, kTree = 1019, kEdit = 1014, kRefresh = 1015, kInsert = 1016 };

inline std::string Text(unsigned long id) { return MVLoadResourceString(id).str(); }

// One line per tree item: indentation by depth, text, image and the name it carries.
inline std::vector<std::string> TreeLines(const MVTreeControl& tree)
{
    std::vector<std::string> lines;
    for (long item : tree.AllItems()) {
        auto* data = reinterpret_cast<const MVString*>(tree.GetItemData(item));
        lines.push_back(std::string(tree.Depth(item) * 2, ' ') + tree.GetItemText(item).str() + " #" +
                        std::to_string(tree.GetItemImage(item)) + (data ? " (" + data->str() + ")" : ""));
    }
    return lines;
}

} // namespace insertquery

using namespace insertquery;

// On its own, or over the simulated Excel (ExcelFixture) for what goes through queries.
template <class Base>
class InsertQueryFixtureOn : public ManagerFixtureOn<Base> {
protected:
    void SetUp() override
    {
        ManagerFixtureOn<Base>::SetUp();
        if (::testing::Test::HasFatalFailure())
            return;
        this->home.addUser("ann", "Secret-1", server::AllRights());
        this->home.addSalesUniverse("Sales", "Orders", {"ann"}, 0, "Order book");
        this->home.addPersonalUniverse("ann", "Mine");
    }

    void Login(LONG mode = 1, const std::string& user = "ann", const std::string& password = "Secret-1")
    {
        this->StoreAutoLogin(user, password, mode);
        ASSERT_EQ(this->manager->Login(1), 0);
        ASSERT_EQ(this->manager->SetupDirectories(), 0);
        ASSERT_NE(this->manager->GetDirectoryLXY(), nullptr);
        // Every case starts from an empty query folder, wherever an earlier case of the
        // process left the setting that names it.
        for (const auto& entry : fs::directory_iterator(Root()))
            fs::remove_all(entry.path());
    }

    fs::path Root() const { return this->manager->GetDirectoryLXY()->GetFullName().str(); }

    // A stored query file under the root (folders made as needed).
    void Store(const fs::path& relative, const std::string& content = "query")
    {
        fs::create_directories((Root() / relative).parent_path());
        std::ofstream(Root() / relative, std::ios::binary) << content;
    }

    // Tree paths of a query of Sales/Orders and of the personal universe "Mine".
    std::string SalesPath(const std::string& query = "") const
    {
        return "Sales\\Orders [Order book]" + (query.empty() ? "" : "\\" + query);
    }
    std::string PersonalPath(const std::string& query = "") const
    {
        std::string universe = "Mine [" + this->manager->FindUniverseLongName(".", "Mine").str() + "]";
        return Text(4687) + "\\" + universe + (query.empty() ? "" : "\\" + query);
    }

    LXQueryListDialog& Make()
    {
        m_dialog = std::make_unique<LXQueryListDialog>(this->manager, this->manager->GetDirectoryLXY());
        return *m_dialog;
    }
    MVTreeControl& Tree() { return *static_cast<MVTreeControl*>(m_dialog->FindControl(kTree)); }
    bool Enabled(unsigned short id) { return m_dialog->FindControl(id)->IsEnabled() != 0; }
    bool Checked(unsigned short id) { return static_cast<MVRadioButton*>(m_dialog->FindControl(id))->GetCheck() != 0; }

    std::unique_ptr<LXQueryListDialog> m_dialog;
};

using InsertQueryFixture = InsertQueryFixtureOn<::testing::Test>;
