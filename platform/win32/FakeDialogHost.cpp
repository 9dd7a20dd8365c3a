// The scripted headless dialog host.
#include "platform/win32/FakeDialogHost.h"

bool FakeDialogHost::Create(DialogWindow& dialog) {
    owners_.push_back(dialog.owner);
    return true;
}

void FakeDialogHost::RunModal(DialogWindow& dialog) {
    // Recorded before the script runs, so a dialog that the script opens itself is listed after
    // this one, while leftOpen_ gets the inner one first.
    shown_.push_back(dialog.templateId);
    auto script = scripts_.find(dialog.templateId);
    if (script != scripts_.end()) script->second(dialog.Handle());
    if (!dialog.ended) {
        leftOpen_.push_back(dialog.templateId);
        dialog.ended = true;
        dialog.result = -1;
    }
}
