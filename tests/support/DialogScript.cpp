// The scripted dialog driver as a test fixture.
#include "support/DialogScript.h"

#include <easel/GUI.h>

#include <gtest/gtest.h>


// Puts its own driver in place of the current dialog driver for its lifetime and gives the old one
// back at the end. The builder methods wrap their arguments in an MVDialogStep and queue it
// through Step, while Line has the driver parse the step from text; both return the script, so
// calls chain. The query methods read the global shown record, not the driver. Since each script
// restores the driver it found, nested scripts must end in reverse order of creation.
DialogScript::DialogScript()
{
    m_previous = MVSetDialogDriver(&m_driver);
    MVClearShownRecord();
    // A framework that is already running is left alone, and m_startedGui stays false so that the
    // destructor does not shut it down.
    if (!MVGUIIsInitialized())
        m_startedGui = MVGUIInitialize(0) == TRUE;
}

DialogScript::~DialogScript()
{
    // ADD_FAILURE does not stop the test, so each failure is reported and the cleanup below still
    // runs.
    for (const std::string& f : m_driver.GetFailures())
        ADD_FAILURE() << "dialog driver: " << f;
    for (const std::string& s : m_driver.DescribeRemaining())
        ADD_FAILURE() << "dialog step never used: " << s;
    // This must happen before m_driver is destroyed, or the framework would keep a pointer to a
    // dead driver.
    MVSetDialogDriver(m_previous);
    // The second check covers a test that has already terminated the framework itself.
    if (m_startedGui && MVGUIIsInitialized())
        MVGUITerminate();
}

DialogScript& DialogScript::Step(const MVDialogStep& step)
{
    m_driver.AddStep(step);
    return *this;
}

DialogScript& DialogScript::Line(const std::string& line)
{
    std::string error;
    // A line that does not parse fails the test but queues nothing by this call's success path;
    // the chain carries on with the next step.
    if (!m_driver.AddLine(line, error))
        ADD_FAILURE() << "dialog step \"" << line << "\": " << error;
    return *this;
}

DialogScript& DialogScript::Click(unsigned short t, unsigned short c) { return Step(MVDialogStep::Click(t, c)); }
DialogScript& DialogScript::Type(unsigned short t, unsigned short c, const std::string& text)
{
    return Step(MVDialogStep::Type(t, c, text));
}
DialogScript& DialogScript::Check(unsigned short t, unsigned short c, bool on) { return Step(MVDialogStep::Check(t, c, on)); }
DialogScript& DialogScript::Radio(unsigned short t, unsigned short c) { return Step(MVDialogStep::Radio(t, c)); }
DialogScript& DialogScript::Select(unsigned short t, unsigned short c, const std::string& item)
{
    return Step(MVDialogStep::Select(t, c, item));
}
DialogScript& DialogScript::SelectIndex(unsigned short t, unsigned short c, long index)
{
    return Step(MVDialogStep::SelectIndex(t, c, index));
}
DialogScript& DialogScript::Activate(unsigned short t, unsigned short c, const std::string& item)
{
    return Step(MVDialogStep::Activate(t, c, item));
}
DialogScript& DialogScript::EditLabel(unsigned short t, unsigned short c, const std::string& text)
{
    return Step(MVDialogStep::EndLabelEdit(t, c, text));
}
DialogScript& DialogScript::RightClick(unsigned short t, unsigned short c, const std::string& item)
{
    // Without an item the click is aimed at the control itself, otherwise at the named item in it.
    return Step(item.empty() ? MVDialogStep::RightClick(t, c) : MVDialogStep::RightClickItem(t, c, item));
}
DialogScript& DialogScript::Tab(unsigned short tab) { return Step(MVDialogStep::ShowTab(tab)); }
DialogScript& DialogScript::Answer(int value) { return Step(MVDialogStep::Answer(value)); }
DialogScript& DialogScript::AnswerButton(const std::string& text) { return Step(MVDialogStep::AnswerText(text)); }
DialogScript& DialogScript::ChooseFile(const std::string& path) { return Step(MVDialogStep::ChooseFile(path)); }
DialogScript& DialogScript::CancelFile() { return Step(MVDialogStep::CancelFile()); }
DialogScript& DialogScript::ChooseFolder(const std::string& path) { return Step(MVDialogStep::ChooseFolder(path)); }
DialogScript& DialogScript::CancelFolder() { return Step(MVDialogStep::CancelFolder()); }
DialogScript& DialogScript::ChooseMenu(unsigned short id) { return Step(MVDialogStep::ChooseMenuItem(id)); }
DialogScript& DialogScript::DismissMenu() { return Step(MVDialogStep::DismissMenu()); }

const std::vector<MVShownEntry>& DialogScript::Shown() const { return MVGetShownRecord(); }

std::vector<unsigned long> DialogScript::DialogTemplates() const
{
    std::vector<unsigned long> out;
    // Boxes and other kinds are skipped: dialog 4501, a box, then modeless 4502 gives {4501,
    // 4502}.
    for (const MVShownEntry& e : MVGetShownRecord())
        if (e.kind == MVShownEntry::Kind::Dialog || e.kind == MVShownEntry::Kind::Modeless)
            out.push_back(e.id);
    return out;
}

std::vector<std::string> DialogScript::BoxTexts() const
{
    std::vector<std::string> out;
    for (const MVShownEntry& e : MVGetShownRecord())
        if (e.kind == MVShownEntry::Kind::Box)
            out.push_back(e.text);
    return out;
}

std::vector<std::string> DialogScript::TakeFailures() { return m_driver.TakeFailures(); }
