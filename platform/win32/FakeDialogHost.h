// A headless DialogHost for tests: no windows; when a dialog runs, the script given for its
// template plays the user (UserClick, UserScroll...). A dialog its script leaves open ends
// with -1, so a test never hangs.
#pragma once

#include "platform/win32/DialogHost.h"

#include <functional>
#include <map>
#include <vector>

class FakeDialogHost : public DialogHost {
public:
    using Script = std::function<void(HWND dialog)>;

    FakeDialogHost() : previous_(SetDialogHost(this)) {}
    ~FakeDialogHost() override { SetDialogHost(previous_); }
    FakeDialogHost(const FakeDialogHost&) = delete;
    FakeDialogHost& operator=(const FakeDialogHost&) = delete;

    void OnDialog(int templateId, Script script) { scripts_[templateId] = std::move(script); }
    // Template ids of the dialogs run, in order, and of those their scripts left open.
    const std::vector<int>& Shown() const { return shown_; }
    const std::vector<int>& LeftOpen() const { return leftOpen_; }
    // The owner each dialog was given, in the order shown.
    const std::vector<HWND>& Owners() const { return owners_; }

    bool Create(DialogWindow& dialog) override;
    void RunModal(DialogWindow& dialog) override;
    void Destroy(DialogWindow&) override {}
    void Refresh(DialogControl&) override {}
    void RefreshCaption(DialogWindow&) override {}

private:
    DialogHost* previous_;
    std::map<int, Script> scripts_;
    std::vector<int> shown_;
    std::vector<int> leftOpen_;
    std::vector<HWND> owners_;
};
