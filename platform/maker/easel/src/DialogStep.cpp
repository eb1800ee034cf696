// Steps of a dialog script: builders, the one-line form and its reader.
#include <easel/DialogStep.h>

#include "Text.h"

#include <cctype>
#include <cstdlib>

using Step = MVDialogStep;
using K = MVUserAction::Kind;

namespace {

// Builds dialog steps from code or from one line of text, and writes them back as text. The
// builders fill a step directly, while Parse picks the target from the first word and passes
// dialog lines on to ParseAction, which can also be called alone for an action without a template.
// The readers consume a shared rest string word by word, so the order of their calls decides what
// each one sees. Failures return false with a reason in error, and the output may by then be
// partly filled.
Step DialogAction(unsigned short templateId, K kind, unsigned short control)
{
    Step s;
    s.target = Step::Target::Dialog;
    s.templateId = templateId;
    s.action.kind = kind;
    s.action.control = control;
    return s;
}

// An action on the item of a list or tree named by its text.
Step DialogItemAction(unsigned short templateId, K kind, unsigned short control, const std::string& item)
{
    Step s = DialogAction(templateId, kind, control);
    s.action.text = item;
    // RightClick is valid with or without an item, so Describe goes by this flag, not by the text,
    // to decide whether to print one.
    s.action.hasItem = true;
    return s;
}

// Splits off the next blank-separated word; rest keeps what follows from the one
// blank after it, so that a typed text may begin with blanks.
std::string NextWordExact(std::string& rest)
{
    size_t b = rest.find_first_not_of(" \t");
    if (b == std::string::npos) {
        rest.clear();
        return "";
    }
    size_t e = rest.find_first_of(" \t", b);
    std::string word = rest.substr(b, e == std::string::npos ? std::string::npos : e - b);
    // Only one blank is dropped: "1009" followed by two blanks and "Sales" gives the word "1009"
    // and leaves " Sales" with its blank.
    rest = e == std::string::npos ? "" : rest.substr(e + 1);
    return word;
}

// Splits off the next blank-separated word; rest keeps what follows (trimmed left).
std::string NextWord(std::string& rest)
{
    std::string word = NextWordExact(rest);
    size_t r = rest.find_first_not_of(" \t");
    rest = r == std::string::npos ? "" : rest.substr(r);
    return word;
}

// The whole word must be a decimal number: "12" passes, while "12a" fails because strtol stops at
// the "a". value is overwritten even then, so use it only after true.
bool ReadNumber(const std::string& word, long& value)
{
    // strtol would stop at the terminator of an empty word and make it pass as 0.
    if (word.empty())
        return false;
    char* end = nullptr;
    value = std::strtol(word.c_str(), &end, 10);
    return end && *end == '\0';
}

// Accepts 1 to 65535. The range is checked on the long before the cast, since 65537 would
// otherwise wrap to 1.
bool ReadId(const std::string& word, unsigned short& id, std::string& error)
{
    long v;
    if (!ReadNumber(word, v) || v <= 0 || v > 65535) {
        error = "\"" + word + "\" is not a control id";
        return false;
    }
    id = (unsigned short)v;
    return true;
}

// An item named by "#<index>" or by its text.
bool ReadItem(const std::string& rest, MVUserAction& a, std::string& error)
{
    long v;
    // "#0" names the first index, while "#" alone or "#abc" is not a number and falls through to
    // be taken as the item's text.
    if (rest.size() > 1 && rest[0] == '#' && ReadNumber(rest.substr(1), v)) {
        if (v < 0) {
            error = "a negative index";
            return false;
        }
        a.index = v;
    } else if (rest.empty()) {
        error = "no item named";
        return false;
    } else
        a.text = rest;
    a.hasItem = true;
    return true;
}

// Removes line ends only, so that blanks closing a typed text survive and lines ending in "\r\n"
// read the same as others.
std::string StripLineEnd(std::string s)
{
    while (!s.empty() && (s.back() == '\r' || s.back() == '\n'))
        s.pop_back();
    return s;
}

std::string Lower(std::string s)
{
    // The cast to unsigned char is needed because tolower is undefined for negative values other
    // than EOF, which a plain char above 127 can be.
    for (char& c : s)
        c = (char)std::tolower((unsigned char)c);
    return s;
}

} // namespace

Step Step::Type(unsigned short t, unsigned short c, const std::string& text)
{
    Step s = DialogAction(t, K::Type, c);
    s.action.text = text;
    return s;
}
Step Step::Click(unsigned short t, unsigned short c) { return DialogAction(t, K::Click, c); }
Step Step::Check(unsigned short t, unsigned short c, bool on)
{
    Step s = DialogAction(t, K::Check, c);
    s.action.on = on;
    return s;
}
Step Step::Radio(unsigned short t, unsigned short c) { return DialogAction(t, K::Radio, c); }
Step Step::Select(unsigned short t, unsigned short c, const std::string& item)
{
    return DialogItemAction(t, K::Select, c, item);
}
// Selects by position instead of by text; Describe writes an index of 0 or more as "#" and the
// number.
Step Step::SelectIndex(unsigned short t, unsigned short c, long index)
{
    Step s = DialogAction(t, K::Select, c);
    s.action.index = index;
    s.action.hasItem = true;
    return s;
}
Step Step::Activate(unsigned short t, unsigned short c, const std::string& item)
{
    return DialogItemAction(t, K::Activate, c, item);
}
Step Step::EndLabelEdit(unsigned short t, unsigned short c, const std::string& text)
{
    Step s = DialogAction(t, K::EndLabelEdit, c);
    s.action.text = text;
    return s;
}
Step Step::RightClick(unsigned short t, unsigned short c) { return DialogAction(t, K::RightClick, c); }
Step Step::RightClickItem(unsigned short t, unsigned short c, const std::string& item)
{
    return DialogItemAction(t, K::RightClick, c, item);
}
// The tab's template id fills both the template and the control, the same pair Parse produces for
// "<template> tab".
Step Step::ShowTab(unsigned short tab) { return DialogAction(tab, K::ShowTab, tab); }
Step Step::Enter(unsigned short t) { return DialogAction(t, K::Enter, 0); }
Step Step::Escape(unsigned short t) { return DialogAction(t, K::Escape, 0); }
Step Step::Close(unsigned short t) { return DialogAction(t, K::Close, 0); }
Step Step::Help(unsigned short t) { return DialogAction(t, K::Help, 0); }

Step Step::Point(unsigned short t, const std::string& target)
{
    Step s = DialogAction(t, K::Point, 0);
    s.action.text = target;
    return s;
}

Step Step::Answer(int value)
{
    Step s;
    s.target = Target::Box;
    s.value = value;
    return s;
}
Step Step::AnswerText(const std::string& buttonText)
{
    Step s;
    s.target = Target::Box;
    s.text = buttonText;
    return s;
}
Step Step::ChooseFile(const std::string& path)
{
    Step s;
    s.target = Target::File;
    s.path = path;
    return s;
}
Step Step::CancelFile()
{
    Step s;
    s.target = Target::File;
    s.cancel = true;
    return s;
}
Step Step::ChooseFolder(const std::string& path)
{
    Step s;
    s.target = Target::Folder;
    s.path = path;
    return s;
}
Step Step::CancelFolder()
{
    Step s;
    s.target = Target::Folder;
    s.cancel = true;
    return s;
}
Step Step::ChooseMenuItem(unsigned short id)
{
    Step s;
    s.target = Target::Menu;
    s.value = id;
    return s;
}
Step Step::ChooseMenuText(const std::string& text)
{
    Step s;
    s.target = Target::Menu;
    s.text = text;
    return s;
}
Step Step::DismissMenu()
{
    Step s;
    s.target = Target::Menu;
    s.cancel = true;
    return s;
}

// Reads an action without its template, such as "click 1". The verb is matched in any case, but
// texts and item names keep theirs.
bool Step::ParseAction(const std::string& line, MVUserAction& a, std::string& error)
{
    std::string rest = StripLineEnd(line);
    std::string verb = Lower(NextWord(rest));
    // Starts from a fresh action so nothing from an earlier line remains in a reused object.
    a = MVUserAction();
    if (verb == "enter" || verb == "escape" || verb == "close" || verb == "f1") {
        a.kind = verb == "enter" ? K::Enter : verb == "escape" ? K::Escape : verb == "close" ? K::Close : K::Help;
        return true;
    }
    if (verb == "tab") {
        a.kind = K::ShowTab;
        return ReadId(NextWord(rest), a.control, error);
    }
    if (verb == "point") {
        a.kind = K::Point;
        a.text = rest;
        if (a.text.empty()) {
            error = "point needs what is pointed at";
            return false;
        }
        return true;
    }
    // These verbs share one shape: a control id comes next, and the kind decides what may follow
    // it.
    struct Verb {
        const char* name;
        K kind;
    };
    static const Verb verbs[] = {{"type", K::Type},         {"click", K::Click},   {"check", K::Check},
                                 {"radio", K::Radio},       {"select", K::Select}, {"activate", K::Activate},
                                 {"label", K::EndLabelEdit}, {"rightclick", K::RightClick}};
    const Verb* found = nullptr;
    for (const Verb& v : verbs)
        if (verb == v.name)
            found = &v;
    if (!found) {
        error = verb.empty() ? "no action" : "unknown action \"" + verb + "\"";
        return false;
    }
    a.kind = found->kind;
    if (a.kind == K::Type || a.kind == K::EndLabelEdit) {
        // The exact reader keeps extra leading blanks as part of the typed text. "type 1009" with
        // nothing after it is accepted and gives an empty text.
        if (!ReadId(NextWordExact(rest), a.control, error))
            return false;
        a.text = rest;
        return true;
    }
    if (!ReadId(NextWord(rest), a.control, error))
        return false;
    switch (a.kind) {
    case K::Check: {
        std::string v = Lower(rest);
        if (v != "on" && v != "off") {
            error = "check takes on or off";
            return false;
        }
        a.on = v == "on";
        return true;
    }
    case K::Select:
    case K::Activate: return ReadItem(rest, a, error);
    // The item is optional: "rightclick 1003" is on the control itself, "rightclick 1003 #2" on
    // its item at index 2.
    case K::RightClick: return rest.empty() || ReadItem(rest, a, error);
    // Click and radio take nothing after the id. The comma expression stores the message and
    // yields false, so "click 1 2" fails with unexpected "2".
    default: return rest.empty() || (error = "unexpected \"" + rest + "\"", false);
    }
}

// The first word selects the target: box, file, folder and menu are keywords in any case, and
// anything else must be a dialog template number.
bool Step::Parse(const std::string& line, Step& step, std::string& error)
{
    std::string rest = StripLineEnd(line);
    std::string first = NextWord(rest);
    std::string word = Lower(first);
    step = Step();
    if (word == "box") {
        step.target = Target::Box;
        long v;
        if (rest.empty()) {
            error = "box needs a button value or text";
            return false;
        }
        // "box 6" answers by button value, "box Yes" by button text. The whole remainder is
        // tested, so "6 items" is a text.
        if (ReadNumber(rest, v))
            step.value = (int)v;
        else
            step.text = rest;
        return true;
    }
    if (word == "file" || word == "folder") {
        step.target = word == "file" ? Target::File : Target::Folder;
        // No path means the chooser is cancelled. The path is the whole remainder, so it may
        // contain blanks.
        step.cancel = rest.empty();
        step.path = rest;
        return true;
    }
    if (word == "menu") {
        step.target = Target::Menu;
        long v;
        // Nothing after "menu" dismisses it. A number from 1 to 65535 is an item id; others, such
        // as "0" or "70000", are taken as the item's text.
        if (rest.empty())
            step.cancel = true;
        else if (ReadNumber(rest, v) && v > 0 && v <= 65535)
            step.value = (int)v;
        else
            step.text = rest;
        return true;
    }
    long t;
    // Unlike a control id, a template of 0 is accepted.
    if (!ReadNumber(first, t) || t < 0 || t > 65535) {
        error = "a step begins with a dialog template, box, file, folder or menu";
        return false;
    }
    step.target = Target::Dialog;
    step.templateId = (unsigned short)t;
    // Kept because ParseAction reads the verb itself, while the next line removes it from rest.
    std::string afterVerb = rest;
    std::string verb = Lower(NextWord(rest));
    // Here the leading template already names the tab, as in "2001 tab", whereas ParseAction alone
    // expects "tab 2001".
    if (verb == "tab") {
        if (!rest.empty()) {
            error = "tab takes no argument: the step's template is the tab's";
            return false;
        }
        step.action.kind = K::ShowTab;
        step.action.control = step.templateId;
        return true;
    }
    return ParseAction(afterVerb, step.action, error);
}

// Writes the form Parse reads: template 200 selecting index 0 in control 1003 gives "200 select
// 1003 #0".
std::string Step::Describe() const
{
    switch (target) {
    // A value of 0 or more takes precedence over the text; for a menu, below, it must be above 0.
    case Target::Box: return "box " + (value >= 0 ? std::to_string(value) : text);
    case Target::File: return "file" + (cancel ? std::string() : " " + path);
    case Target::Folder: return "folder" + (cancel ? std::string() : " " + path);
    case Target::Menu: return "menu" + (cancel ? std::string() : " " + (value > 0 ? std::to_string(value) : text));
    case Target::Dialog: break;
    }
    std::string s = std::to_string(templateId) + " ";
    // An index of 0 or more takes precedence over the text, matching the "#" form ReadItem
    // accepts.
    std::string item = action.index >= 0 ? "#" + std::to_string(action.index) : action.text;
    std::string id = std::to_string(action.control);
    switch (action.kind) {
    case K::Type: return s + "type " + id + " " + action.text;
    case K::Click: return s + "click " + id;
    case K::Check: return s + "check " + id + (action.on ? " on" : " off");
    case K::Radio: return s + "radio " + id;
    case K::Select: return s + "select " + id + " " + item;
    case K::Activate: return s + "activate " + id + " " + item;
    case K::EndLabelEdit: return s + "label " + id + " " + action.text;
    case K::RightClick: return s + "rightclick " + id + (action.hasItem ? " " + item : std::string());
    case K::ShowTab: return s + "tab";
    case K::Enter: return s + "enter";
    case K::Escape: return s + "escape";
    case K::Close: return s + "close";
    case K::Help: return s + "f1";
    case K::Point: return s + "point " + action.text;
    }
    return s;
}
