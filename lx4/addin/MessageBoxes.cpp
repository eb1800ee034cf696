// The add-in's message and confirm boxes add nothing but their destructors.
#include "lx4/addin/MessageBoxes.h"

LXMessageBox::~LXMessageBox() = default;
LXConfirmBox::~LXConfirmBox() = default;
