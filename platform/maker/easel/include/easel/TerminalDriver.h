// MVTerminalDriver: lets a person play the dialogs on a terminal. It prints the
// dialog and its controls and reads one action per line (the step forms without a
// template: "click 1", "type 1009 Sales", "select 1003 #0", "help" lists them).
// The end of the input cancels.
#pragma once

#include <easel/Driver.h>

#include <iosfwd>

class MVTerminalDriver : public MVDialogDriver {
public:
    MVTerminalDriver(std::istream& in, std::ostream& out);

    void RunDialog(MVDialog& dialog) override;
    int AnswerBox(const MVBoxRequest& box) override;
    bool ChooseFile(const MVFileRequest& request, std::string& path) override;
    bool ChooseFolder(const MVFolderRequest& request, std::string& path) override;
    unsigned short ChooseMenuItem(const MVContextMenu& menu) override;
    void Notice(const MVShownEntry& entry) override;

private:
    bool ReadLine(std::string& line);

    std::istream& m_in;
    std::ostream& m_out;
};
