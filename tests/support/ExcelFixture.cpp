// The simulated-Excel fixture.
#include "support/ExcelFixture.h"

#include "lx4/excel/ExcelContext.h"

// Runs a simulated Excel around each test. Teardown releases the add-in before stopping Excel, and
// counts live objects last, so that only leftovers are reported.
void ExcelFixture::SetUp()
{
    lx4::excel::Excel::Start(options);
}

void ExcelFixture::TearDown()
{
    ReleaseAddin();
    lx4::excel::Excel::Stop();
    EXPECT_EQ(lx4::excel::Excel::LiveObjects(), 0) << "automation objects left alive";
}

lx4::excel::Excel& ExcelFixture::excel()
{
    return *lx4::excel::Excel::Running();
}

void ExcelFixture::AttachAddin()
{
    ASSERT_EQ(XlConnect(), 0) << "the add-in could not attach to Excel";
}

void ExcelFixture::ReleaseAddin()
{
    // Attaches can be nested, so one XlDisconnect may not be enough to clear the context.
    while (XlGetContext() != nullptr)
        XlDisconnect();
}

void ExcelFixture::RestartExcel(const lx4::excel::StartOptions& newOptions)
{
    ReleaseAddin();
    lx4::excel::Excel::Stop();
    options = newOptions;
    lx4::excel::Excel::Start(options);
}
