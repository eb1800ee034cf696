// The strategy decision before a cube is placed: when it asks through the Nimbrel
// prompt and when it does not, the empty target taken without asking, the prompt's
// answer written into the range record, and the row strategy of a run of cubes.
#include "lx4/query/StrategyDecision.h"

#include "lx4/excel/RangeOps.h"
#include "lx4/excel/WorkbookOps.h"
#include "lx4/settings/LXOptions.h"

#include "support/DialogScript.h"
#include "support/ExcelFixture.h"
#include "support/Home.h"

#include <plinth/MVModule.h>
#include <win32/platform.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

const unsigned short kPrompt = 4581;

} // namespace

class StrategyDecision : public ExcelFixture {
protected:
    void SetUp() override
    {
        lx4::win32::ReloadRegistry();
        ASSERT_TRUE(TRUE == MVLoadModule("lx4res", &m_module[0], &m_module[1]));
        ExcelFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(AttachAddin());
        options = std::make_unique<LXOptions>(nullptr, FALSE);
        options->SetNimbrelDefaultStrategy(0x12);
        options->SetDocumentObjectNames(FALSE);
        options->SetErrorDisplayMessages(TRUE);
        record.RowStrategy = 2;
        record.ColumnStrategy = 4;
        record.UserStrategy = 0x12;
    }
    void TearDown() override
    {
        entry.Range.Release();
        options.reset();
        ExcelFixture::TearDown();
        MVUnloadModule(m_module[0], m_module[1]);
        lx4::win32::ReloadRegistry();
    }

    int Decide(unsigned cubeIndex, unsigned cubeCount, unsigned rows, unsigned columns, int newArea,
               bool withEntry)
    {
        LXStrategyDecision decision;
        decision.Options = options.get();
        decision.CurrentRange = withEntry ? &entry : nullptr;
        decision.Record = &record;
        decision.EmptyTarget = &emptyTarget;
        return LXDecideStrategy(decision, cubeIndex, cubeCount, rows, columns, newArea);
    }
    void Entry(const char* reference, WORD userStrategy, NB_Strategy rows, NB_Strategy columns, BOOL header)
    {
        entry.Range = *XlGetRangeByReference(reference);
        entry.Properties.UserStrategy = userStrategy;
        entry.Properties.RowStrategy = rows;
        entry.Properties.ColumnStrategy = columns;
        entry.Properties.Header = header;
        record = entry.Properties;
    }
    std::string Selection()
    {
        LXExcelWindow window(*XlGetActiveWindow());
        return XlGetRangeAddress(*XlGetSelectedRange(window), XlConst::xlA1);
    }

    lx4test::TestHome home;
    DialogScript script;
    std::unique_ptr<LXOptions> options;
    DynamicRangeStruct entry;
    QueryPropertiesStruct record;
    MVBool emptyTarget = FALSE;

private:
    void* m_module[2] = {};
};

TEST_F(StrategyDecision, NewQueryOnEmptyCellsOverwritesWithoutAsking)
{
    ASSERT_TRUE(excel().Select("C3"));
    ASSERT_TRUE(excel().Type("C8", "outside"));  // just below the target
    EXPECT_EQ(Decide(0, 1, 5, 2, 1, false), 0);
    EXPECT_EQ(record.RowStrategy, 1);
    EXPECT_EQ(record.ColumnStrategy, 1);
    EXPECT_EQ(record.UserStrategy, 0x18);
    EXPECT_TRUE(emptyTarget);
    EXPECT_TRUE(script.DialogTemplates().empty());
}

TEST_F(StrategyDecision, NewQueryOverDataAsksAndTakesTheAnswer)
{
    // With object names shown the target has a header row: C3:D8 reaches D8.
    options->SetDocumentObjectNames(TRUE);
    ASSERT_TRUE(excel().Select("C3"));
    ASSERT_TRUE(excel().Type("D8", "in the way"));
    script.Radio(kPrompt, 1283).Click(kPrompt, 1);
    Decide(0, 1, 5, 2, 1, false);
    EXPECT_EQ(script.DialogTemplates(), (std::vector<unsigned long>{kPrompt}));
    EXPECT_EQ(record.RowStrategy, 4);
    EXPECT_EQ(record.ColumnStrategy, 2);
    EXPECT_EQ(record.UserStrategy, 0x14);
    EXPECT_FALSE(emptyTarget);
    EXPECT_EQ(Selection(), "$C$3:$D$8");  // shown to the user while asked
}

TEST_F(StrategyDecision, WhenNothingIsAsked)
{
    const struct {
        const char* what;
        WORD userStrategy;
        BOOL displayMessages;
        unsigned rows, columns;
    } cases[] = {
        {"the range does not ask", 0x04, TRUE, 9, 3},
        {"the range asks but the result keeps its size", 0x14, TRUE, 3, 3},
        {"the result keeps its size", 0x18, TRUE, 3, 3},
        {"a result of no rows counts as one row", 0x18, TRUE, 0, 3},
        {"error messages are off", 0x18, FALSE, 9, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        options->SetErrorDisplayMessages(c.displayMessages);
        // Area 1 holds 3 data rows under its header when the result keeps its size,
        // 1 data row for the case of no rows.
        Entry(c.rows == 0 ? "B2:D3" : "B2:D5", c.userStrategy, 5, 1, TRUE);
        Decide(0, 1, c.rows, c.columns, 0, true);
        EXPECT_EQ(record.RowStrategy, 5);
        EXPECT_EQ(record.ColumnStrategy, 1);
        EXPECT_EQ(record.UserStrategy, c.userStrategy);
        entry.Range.Release();
    }
    EXPECT_TRUE(script.DialogTemplates().empty());

    // A new area when the options do not ask: the record stays as the caller filled it.
    options->SetNimbrelDefaultStrategy(0x04);
    record.RowStrategy = 4;
    record.ColumnStrategy = 2;
    ASSERT_TRUE(excel().Select("C3"));
    Decide(0, 1, 5, 2, 1, false);
    EXPECT_EQ(record.RowStrategy, 4);
    EXPECT_FALSE(emptyTarget);
}

TEST_F(StrategyDecision, RefreshThatChangedSizeAsksAboutItsArea)
{
    Entry("B2:D5,F2:G3", 0x18, 1, 2, FALSE);
    // The second area, 2 x 2, gets 4 rows: the prompt is restricted; the user keeps
    // Custom and picks rows 2 (rows 4 is greyed).
    script.Radio(kPrompt, 1292).Click(kPrompt, 1);
    Decide(1, 2, 4, 2, 0, true);
    EXPECT_EQ(script.DialogTemplates(), (std::vector<unsigned long>{kPrompt}));
    EXPECT_EQ(record.RowStrategy, 2);
    EXPECT_EQ(record.ColumnStrategy, 2);
    EXPECT_EQ(record.UserStrategy, 0x18);
    EXPECT_EQ(Selection(), "$F$2:$G$5");
}

TEST_F(StrategyDecision, PromptNotEndedByOKChangesNothing)
{
    Entry("B2:D5", 0x12, 2, 4, FALSE);
    script.Radio(kPrompt, 1283).Step(MVDialogStep::Close(kPrompt));
    Decide(0, 1, 6, 3, 0, true);
    EXPECT_EQ(record.RowStrategy, 2);
    EXPECT_EQ(record.ColumnStrategy, 4);
    EXPECT_EQ(record.UserStrategy, 0x12);
}

TEST_F(StrategyDecision, ARunOfCubesMovesCellsByRows)
{
    const struct {
        NB_Strategy stored;
        unsigned cubeCount;
        NB_Strategy placed;
    } cases[] = {{4, 3, 2}, {5, 2, 2}, {3, 3, 2}, {1, 3, 1}, {4, 1, 4}};
    for (const auto& c : cases) {
        Entry("B2:D5", 0x08, c.stored, 4, FALSE);
        Decide(0, c.cubeCount, 9, 3, 0, true);
        EXPECT_EQ(record.RowStrategy, c.placed) << c.stored << " in a run of " << c.cubeCount;
        entry.Range.Release();
    }
}
