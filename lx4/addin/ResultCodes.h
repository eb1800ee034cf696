// The result codes' message table and the message operation: a failing code becomes
// a resource text, reaches the activity log and, unless the add-in is quiet, a box.
// LXManager::ShowErrorCode and LXManager::ShowError are declared with the manager.
#pragma once

#include <plinth/MVString.h>

// Kinds of message; each chooses the box's type and the log level (3, 4, 5).
enum { LX_MESSAGE_INFORMATION = 0, LX_MESSAGE_WARNING = 1, LX_MESSAGE_ERROR = 2 };

// The resource string of a code's text; 0 for a code that has none.
unsigned long LXGetMessageStringId(int code);
// The code's text: empty when the table has none.
MVString LXGetMessageText(int code);

// Shows the text in a message box of the kind unless quiet, then logs it at the
// kind's level when the manager and its Query Director exist.
void ShowMessage(int kind, const MVString& text);
