// The test fixture of the add-in's Excel side: a simulated Excel started in the test
// process (with one workbook "Book1" holding "Sheet1"), the add-in's code linked in,
// and a teardown check that no automation object is left alive.
#pragma once

#include <excel/Excel.h>

#include <gtest/gtest.h>

class ExcelFixture : public ::testing::Test {
protected:
    // A derived fixture may change these in its constructor, before SetUp starts Excel.
    lx4::excel::StartOptions options;

    void SetUp() override;
    // Releases every attach the add-in still holds, stops Excel and checks that no
    // automation object is alive.
    void TearDown() override;

    lx4::excel::Excel& excel();
    // Attaches the add-in's Excel layer; fails the test when the attach does not succeed.
    void AttachAddin();
    // Releases the add-in's context whatever its count (as the close finally does).
    static void ReleaseAddin();
    // Stops Excel and starts it again with other options; the add-in is released first.
    void RestartExcel(const lx4::excel::StartOptions& newOptions);
};
