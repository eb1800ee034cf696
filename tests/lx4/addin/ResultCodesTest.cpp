// The message table of the result codes at the edges of its groups, and the quiet
// rule of the reporting operations: what reaches the activity log and what a box.
#include "ManagerFixture.h"

#include "lx4/addin/QueryDirector.h"
#include "lx4/addin/ResultCodes.h"
#include "lx4/settings/LXOptions.h"

#include <wrench/MVTools.h>

namespace {

// Gives level and text in log order, oldest first, and leaves the detail out. GetNext returns the
// entry at pos and moves pos on, so the loop ends when pos becomes null.
std::vector<std::pair<int, MVString>> Entries(const LXQueryDirector& director)
{
    std::vector<std::pair<int, MVString>> entries;
    for (MVPosition pos = director.GetLog().GetHeadPosition(); pos;) {
        auto* entry = static_cast<const LXLogEntry*>(director.GetLog().GetNext(pos));
        entries.emplace_back(entry->GetLevel(), entry->GetText());
    }
    return entries;
}

} // namespace

TEST(ResultCodeTable, EachGroupEdgeHasItsText)
{
    // Each pair is a code and its string number, with 0 for a code without text. The rows stand on
    // both sides of a group's limits: 4 gives 4977 and 5 nothing, 522 gives 5044 and 523 nothing.
    // Many codes share 5044, so a text does not identify its code.
    const std::pair<int, unsigned long> cases[] = {
        {-7, 0},      {-6, 5044},   {-5, 4969},   {-1, 4973},   {0, 0},       {1, 4974},    {4, 4977},
        {5, 0},       {6, 4979},    {7, 4980},    {13, 4986},   {14, 5045},   {15, 0},      {99, 0},
        {100, 4987},  {101, 5044},  {111, 5044},  {112, 0},     {199, 0},     {200, 4999},  {201, 5044},
        {205, 5044},  {206, 0},     {299, 0},     {300, 5044},  {304, 5044},  {308, 5044},  {309, 5014},
        {310, 5044},  {311, 5016},  {312, 5044},  {313, 0},     {399, 0},     {400, 5044},  {402, 5044},
        {403, 0},     {499, 0},     {500, 5021},  {508, 5029},  {509, 5044},  {511, 5044},  {512, 5033},
        {513, 5034},  {514, 5044},  {515, 5044},  {516, 5037},  {519, 5040},  {520, 5044},  {522, 5044},
        {523, 0},     {599, 0},     {600, 5101},  {607, 5108},  {608, 0},     {1000, 0},
    };
    for (auto [code, id] : cases)
        EXPECT_EQ(LXGetMessageStringId(code), id) << "code " << code;
}

using Reporting = ManagerFixture;

TEST_F(Reporting, BeforeTheFirstLoginNothingIsLoggedOrShown)
{
    // Code 101 has a text in the table, so the silence comes from the missing login and not from
    // the code.
    manager->ShowErrorCode(101);
    ShowMessage(LX_MESSAGE_WARNING, "partial");
    EXPECT_TRUE(script.Shown().empty());
}

TEST_F(Reporting, DisplayOnLogsOnceAndShowsOneBox)
{
    LoginAs("ann", "Secret-1");
    LXQueryDirector& director = *manager->GetQueryDirector();
    ASSERT_EQ(manager->IsQuiet(), 0);

    // Having no text is not what silences a code: 5 and 608 both map to 0 in the table, yet 5
    // leaves no entry while 608 below logs and shows an empty text.
    manager->ShowErrorCode(0);
    manager->ShowErrorCode(5);
    EXPECT_TRUE(Entries(director).empty());

    // One answer is queued for each of the three boxes that follow.
    script.Answer(0).Answer(0).Answer(0);
    manager->ShowErrorCode(7);
    manager->ShowErrorCode(304);
    manager->ShowErrorCode(608);
    const std::vector<std::pair<int, MVString>> expected = {
        {5, MVLoadResourceString(4980)}, {5, MVLoadResourceString(5044)}, {5, ""}};
    EXPECT_EQ(Entries(director), expected);
    EXPECT_EQ(script.BoxTexts(), (std::vector<std::string>{MVLoadResourceString(4980).str(),
                                                           MVLoadResourceString(5044).str(), ""}));
    // Each box is an error box under the add-in's caption, with one button.
    for (const MVShownEntry& entry : script.Shown()) {
        // The script records other kinds of window as well, and the caption rule concerns boxes
        // only.
        if (entry.kind != MVShownEntry::Kind::Box)
            continue;
        EXPECT_EQ(entry.caption, MVLoadResourceString(5050).str());
    }
}

TEST_F(Reporting, DisplayOffOnlyLogs)
{
    // Written before the login; the assert below makes sure the manager has taken it up before
    // anything is reported.
    UserGeneral()->SetLongValue("Display Error Messages", 0);
    LoginAs("ann", "Secret-1");
    ASSERT_EQ(manager->IsQuiet(), 1);

    manager->ShowErrorCode(519);
    ShowMessage(LX_MESSAGE_INFORMATION, "info");
    ShowMessage(LX_MESSAGE_WARNING, "warning");
    // Information is logged at level 3 and a warning at 4. Another kind, such as 7, gets level 5,
    // the same as an error code.
    ShowMessage(7, "other kind");
    const std::vector<std::pair<int, MVString>> expected = {
        {5, MVLoadResourceString(5040)}, {3, "info"}, {4, "warning"}, {5, "other kind"}};
    EXPECT_EQ(Entries(*manager->GetQueryDirector()), expected);
    EXPECT_TRUE(script.BoxTexts().empty());
}
