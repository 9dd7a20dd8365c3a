/*
 * Checks the parsing of dialog template text and drives modal dialogs through a scripted host. Run
 * registers a script for a template id and opens that dialog; the script plays the user while
 * RecordingProc logs chosen messages in a file-level list, which the test examines once the call
 * has returned. That list and the init hook are shared by the tests, so SetUp resets both.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "platform/win32/DialogTemplate.h"
#include "platform/win32/FakeDialogHost.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Resources.h"

namespace {

// One message as the procedure got it. For a notification from a control, lParam holds the
// control's handle, which the tests compare as a plain number after the dialog has closed.
struct Received {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

std::vector<Received> received;
// Called by RecordingProc while it handles WM_INITDIALOG; empty unless a test sets it.
std::function<void(HWND)> onInit;

INT_PTR RecordingProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Only these three kinds are kept, so the tests can demand exact counts whatever other
    // messages a dialog gets.
    if (message == WM_INITDIALOG || message == WM_COMMAND || message == WM_HSCROLL)
        received.push_back({message, wParam, lParam});
    // The message is logged before the hook runs, so a hook that ends the dialog still leaves its
    // record. Calling an empty std::function would throw, hence the test for one.
    if (message == WM_INITDIALOG && onInit) onInit(dialog);
    // No message makes this procedure end the dialog: that is left to the script or the hook.
    return message == WM_INITDIALOG;
}

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Both live at file scope and outlast a test; a hook left set would run in the next test's
        // dialogs.
        received.clear();
        onInit = nullptr;
    }
    // The script must be registered first, because DialogBoxParamA is modal: it returns only when
    // the dialog is over, with the value given to EndDialog or -1 on failure. 77 is the init
    // parameter that a test looks for in lParam.
    INT_PTR Run(WORD id, FakeDialogHost::Script script, HWND owner = nullptr) {
        host.OnDialog(id, std::move(script));
        return DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), owner, RecordingProc, 77);
    }
    // Copies the WM_COMMAND entries in order of arrival, so index 0 is the first notification;
    // init and scroll messages are left out.
    std::vector<Received> Commands() const {
        std::vector<Received> out;
        for (const Received& r : received)
            if (r.message == WM_COMMAND) out.push_back(r);
        return out;
    }
    FakeDialogHost host;
};

LRESULT Check(HWND dialog, int id) {
    return SendDlgItemMessageA(dialog, id, BM_GETCHECK, 0, 0);
}

} // namespace

TEST(DialogTemplate, ConfigurationTemplateHoldsEveryControl) {
    DialogTemplate t;
    std::string error;
    ASSERT_TRUE(LoadDialogTemplate(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(2003), &t, &error)) << error;
    EXPECT_TRUE(t.extended);
    EXPECT_EQ(t.cx, 350);
    EXPECT_EQ(t.cy, 255);
    // Compared as a whole, so a style bit too many fails just as a missing one does.
    EXPECT_EQ(t.style, 0x80000000u | 0x00C00000u | 0x00080000u | DS_MODALFRAME | DS_CENTER | DS_SETFONT);
    EXPECT_EQ(t.exStyle, WS_EX_CONTROLPARENT);
    EXPECT_EQ(t.fontName, "MS Sans Serif");
    EXPECT_EQ(t.pointSize, 8);
    // An assertion rather than an expectation, because the table below indexes items up to 25, the
    // last valid index of 26.
    ASSERT_EQ(t.items.size(), 26u);

    // Rows find their control by its position in the template, not by id: several controls share
    // the id -1, as rows 0, 20 and 22 show.
    struct Expected {
        std::size_t index;
        int id;
        ControlKind kind;
        int x, y, cx, cy;
        const char* text;
    };
    const Expected table[] = {
        {0, -1, ControlKind::GroupBox, 8, 4, 191, 44, "Video Mode Selection"},
        {1, 1011, ControlKind::ComboBox, 14, 15, 178, 74, ""},
        {5, 1020, ControlKind::Trackbar, 68, 61, 128, 13, ""},
        {7, 1022, ControlKind::CheckBox, 94, 77, 53, 9, "Enable SFX"},
        {12, 1045, ControlKind::CheckBox, 252, 157, 80, 12, "Exit on Mouse move"},
        {18, 2, ControlKind::PushButton, 278, 235, 59, 13, "Cancel"},
        {20, -1, ControlKind::Bitmap, 207, 5, 128, 89, "#434"},
        {22, -1, ControlKind::Label, 14, 146, 72, 8, "Fullscreen antialiasing "},
        {23, 1106, ControlKind::Label, 13, 119, 70, 8, "Gamma Control: 100%"},
        {25, 1111, ControlKind::RadioButton, 263, 147, 44, 10, "12h style"},
    };
    for (const Expected& e : table) {
        const DialogItemTemplate& item = t.items[e.index];
        SCOPED_TRACE(e.text);
        EXPECT_EQ(item.id, e.id);
        EXPECT_EQ(item.kind, e.kind);
        EXPECT_EQ(item.x, e.x);
        EXPECT_EQ(item.y, e.y);
        EXPECT_EQ(item.cx, e.cx);
        EXPECT_EQ(item.cy, e.cy);
        EXPECT_EQ(item.text, e.text);
    }
    // The bitmap's id comes out of the item's text, "#434" in the table above.
    EXPECT_EQ(BitmapResourceId(t.items[20]), 434);
    EXPECT_TRUE(t.items[2].style & WS_TABSTOP);
}

TEST(DialogTemplate, AboutTemplate) {
    DialogTemplate t;
    // The error pointer may be null when the caller has no use for the message.
    ASSERT_TRUE(LoadDialogTemplate(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(235), &t, nullptr));
    EXPECT_FALSE(t.extended);
    EXPECT_EQ(t.caption, "About");
    EXPECT_EQ(t.fontName, "Comic Sans MS");
    EXPECT_EQ(t.pointSize, 9);
    EXPECT_TRUE(t.style & DS_SYSMODAL);
    EXPECT_EQ(t.items[1].text, "Fernmoor 3D  Screensaver");
    EXPECT_EQ(BitmapResourceId(t.items[2]), 437);
    EXPECT_EQ(t.items.back().id, IDOK);
    // The button type is a number in the low bits, not a set of flags, so it is masked and
    // compared. Testing the bit alone would also accept BS_AUTOCHECKBOX, since 3 & 1 is not zero.
    EXPECT_EQ(t.items.back().style & BS_TYPEMASK, BS_DEFPUSHBUTTON);
}

TEST(DialogTemplate, MalformedTextFailsWithALine) {
    const std::string head = "DIALOG 0, 0, 10, 10\nBEGIN\n";
    const char* items[] = {
        "CONTROL \"x\", 1, \"Button\", BS_SPARKLE, 0, 0, 1, 1\nEND",           // unknown style
        "CONTROL \"x, 1, \"Button\", BS_PUSHBUTTON, 0, 0, 1, 1\nEND",          // broken quote
        "CONTROL \"x\", 1, \"Button\", BS_PUSHBUTTON, 0, 0, 1\nEND",           // short rectangle
        "CONTROL \"x\", 1, \"Button\", BS_PUSHBUTTON, 0, 0, 1, 99999999\nEND", // number too long
        "CONTROL \"x\", 70000, \"Button\", BS_PUSHBUTTON, 0, 0, 1, 1\nEND",    // id out of range
        "CONTROL \"x\", 1, \"Edit\", BS_PUSHBUTTON, 0, 0, 1, 1\nEND",          // unknown class
        "CONTROL \"434\", 1, \"Static\", SS_BITMAP, 0, 0, 1, 1\nEND",          // bitmap without "#id"
        "CONTROL \"x\", 1, \"Button\", BS_PUSHBUTTON, 0, 0, 1, 1\n",           // no END
        "END\nEND",                                                            // text after END
    };
    for (const char* item : items) {
        const std::string text = head + item;
        DialogTemplate t;
        std::string error;
        EXPECT_FALSE(ParseDialogTemplate(text.data(), text.size(), &t, &error)) << item;
        // rfind with position 0 can match only at the start, so this is a prefix test; the line
        // number itself is not checked.
        EXPECT_EQ(error.rfind("line ", 0), 0u) << item;
    }
    // The quotes are closed and the rectangle is complete: the 300 characters of text are the only
    // reason to refuse this item.
    const std::string longText =
        head + "CONTROL \"" + std::string(300, 'a') + "\", 1, \"Static\", SS_LEFT, 0, 0, 1, 1\nEND";
    DialogTemplate t;
    EXPECT_FALSE(ParseDialogTemplate(longText.data(), longText.size(), &t, nullptr));
    // A text cut off in the middle of a quote must not be read past its end.
    const std::string cut = head + "CONTROL \"abc";
    EXPECT_FALSE(ParseDialogTemplate(cut.data(), cut.size(), &t, nullptr));
}

TEST(DialogUnits, ScaleByTheFontsBaseUnits) {
    // A horizontal unit is a quarter of the base width and a vertical one an eighth of the base
    // height. So x is 8 * 6 / 4 = 12, the width 191 * 6 / 4 = 286.5 becomes 287, and the height 44
    // * 13 / 8 = 71.5 becomes 72.
    const DialogPixelRect r = DialogUnitsToPixels({6, 13}, 8, 4, 191, 44);
    EXPECT_EQ(r.x, 12);
    EXPECT_EQ(r.y, 7); // 4 * 13 / 8 = 6.5, rounded
    EXPECT_EQ(r.width, 287);
    EXPECT_EQ(r.height, 72);
}

TEST_F(DialogsTest, InitDialogCarriesTheParameterAndEndDialogTheResult) {
    const INT_PTR result = Run(100, [](HWND dialog) { EndDialog(dialog, 5); });
    EXPECT_EQ(result, 5);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].message, WM_INITDIALOG);
    EXPECT_EQ(received[0].lParam, 77);
    EXPECT_TRUE(host.LeftOpen().empty());
}

TEST_F(DialogsTest, MissingOrBrokenTemplateFails) {
    // Both ids fail before the procedure hears of a dialog and before the host shows one, so -1
    // comes back and both logs stay empty.
    EXPECT_EQ(Run(999, nullptr), -1);
    EXPECT_EQ(Run(101, nullptr), -1);
    EXPECT_TRUE(received.empty());
    EXPECT_TRUE(host.Shown().empty());
}

TEST_F(DialogsTest, MessagesChangeControlsWithoutNotifying) {
    // Everything here is changed by the program, not by the user, so the dialog procedure must not
    // get a single WM_COMMAND.
    Run(100, [this](HWND dialog) {
        HWND box = GetDlgItem(dialog, 10);
        // A failed assertion returns from the lambda alone, which then skips the EndDialog at its
        // end.
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(GetDlgItem(dialog, 1112), nullptr);
        EXPECT_EQ(SendMessageA(nullptr, BM_SETCHECK, 1, 0), 0); // harmless
        SendMessageA(box, BM_SETCHECK, BST_CHECKED, 0);
        EXPECT_EQ(Check(dialog, 10), 1);
        SendDlgItemMessageA(dialog, 20, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
        // The data belongs to item 0. It must still be there after a second item has been added
        // and selected.
        SendDlgItemMessageA(dialog, 20, CB_SETITEMDATA, 0, 41);
        EXPECT_EQ(SendDlgItemMessageA(dialog, 20, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("two")), 1);
        SendDlgItemMessageA(dialog, 20, CB_SETCURSEL, 1, 0);
        EXPECT_EQ(SendDlgItemMessageA(dialog, 20, CB_GETCURSEL, 0, 0), 1);
        EXPECT_EQ(SendDlgItemMessageA(dialog, 20, CB_GETITEMDATA, 0, 0), 41);
        // Index 5 lies beyond the two items.
        EXPECT_EQ(SendDlgItemMessageA(dialog, 20, CB_GETITEMDATA, 5, 0), CB_ERR);
        SendDlgItemMessageA(dialog, 20, CB_RESETCONTENT, 0, 0);
        EXPECT_EQ(SendDlgItemMessageA(dialog, 20, CB_GETCURSEL, 0, 0), CB_ERR);
        // The low word is the minimum and the high word the maximum.
        SendDlgItemMessageA(dialog, 30, TBM_SETRANGE, TRUE, MAKELONG(10, 200));
        SendDlgItemMessageA(dialog, 30, TBM_SETPOS, TRUE, 250);
        EXPECT_EQ(SendDlgItemMessageA(dialog, 30, TBM_GETPOS, 0, 0), 200); // clamped to the range
        EXPECT_TRUE(SetDlgItemTextA(dialog, 40, "Changed"));
        // EnableWindow returns whether the window was disabled before the call, not whether the
        // call worked: FALSE for the enabled box here, TRUE when it is enabled again below.
        EXPECT_FALSE(EnableWindow(box, FALSE));
        EXPECT_FALSE(IsWindowEnabled(box));
        EXPECT_TRUE(EnableWindow(box, TRUE));
        EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 41)));
        // ShowWindow likewise reports the earlier state: TRUE because the box was visible until
        // now.
        EXPECT_TRUE(ShowWindow(box, SW_HIDE));
        EXPECT_FALSE(IsWindowVisible(box));
        EXPECT_TRUE(SetWindowTextA(dialog, "New caption"));
        EndDialog(dialog, 1);
    });
    EXPECT_TRUE(Commands().empty());
}

TEST_F(DialogsTest, CheckBoxTogglesThenNotifies) {
    Run(100, [](HWND dialog) {
        HWND box = GetDlgItem(dialog, 10);
        UserClick(box);
        EXPECT_EQ(Check(dialog, 10), 1);
        UserClick(box);
        EXPECT_EQ(Check(dialog, 10), 0);
        EnableWindow(box, FALSE);
        UserClick(box); // a disabled box ignores the user
        EXPECT_EQ(Check(dialog, 10), 0);
        EndDialog(dialog, 1);
    });
    const auto commands = Commands();
    // Three clicks but two notifications: the one on the disabled box sends nothing.
    ASSERT_EQ(commands.size(), 2u);
    // The low word is the control's id and the high word the notification code.
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(10, BN_CLICKED));
    EXPECT_EQ(HIWORD(commands[0].wParam), BN_CLICKED);
}

TEST_F(DialogsTest, RadioButtonClearsOnlyItsOwnGroup) {
    Run(100, [](HWND dialog) {
        // Controls 11 and 12 form one group, 13 and 14 the other. Each group starts with a choice
        // set by message, which notifies nobody, so only the two clicks are counted below.
        SendDlgItemMessageA(dialog, 11, BM_SETCHECK, 1, 0);
        SendDlgItemMessageA(dialog, 13, BM_SETCHECK, 1, 0);
        UserClick(GetDlgItem(dialog, 12));
        EXPECT_EQ(Check(dialog, 11), 0);
        EXPECT_EQ(Check(dialog, 12), 1);
        EXPECT_EQ(Check(dialog, 13), 1); // the other group keeps its choice
        UserClick(GetDlgItem(dialog, 14));
        EXPECT_EQ(Check(dialog, 13), 0);
        EXPECT_EQ(Check(dialog, 12), 1);
        EndDialog(dialog, 1);
    });
    ASSERT_EQ(Commands().size(), 2u);
    EXPECT_EQ(LOWORD(Commands()[1].wParam), 14);
}

TEST_F(DialogsTest, ComboChoiceSendsSelEndOkWithTheControl) {
    // Declared outside the script because its value is compared after the dialog has closed.
    HWND combo = nullptr;
    Run(100, [&combo](HWND dialog) {
        combo = GetDlgItem(dialog, 20);
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("a"));
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b"));
        UserSelectItem(combo, 1);
        UserSelectItem(combo, 7); // no such item: nothing happens
        EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 1);
        EndDialog(dialog, 1);
    });
    const auto commands = Commands();
    // Both come from the one valid choice, CBN_SELENDOK before CBN_SELCHANGE; choosing item 7 adds
    // none.
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(20, CBN_SELENDOK));
    EXPECT_EQ(commands[0].lParam, reinterpret_cast<LPARAM>(combo));
    EXPECT_EQ(commands[1].wParam, MAKEWPARAM(20, CBN_SELCHANGE));
}

TEST_F(DialogsTest, TrackbarMovesByEveryScrollCode) {
    // The bar starts at from, gets code with the position thumb, and must end at expected.
    // endTrack tells whether a separate TB_ENDTRACK message has to follow.
    struct Case {
        WORD code;
        int from;
        int thumb;
        int expected;
        bool endTrack;
    };
    // With the range 1 to 100 and a page of 10, a page up from 50 gives 40, but from 5 it would
    // give -5 and stops at 1. A thumb dragged to 500 stops at 100. TB_ENDTRACK moves nothing and
    // is not followed by another.
    const Case cases[] = {
        {TB_LINEUP, 50, 0, 49, true},         {TB_LINEDOWN, 50, 0, 51, true},
        {TB_PAGEUP, 50, 0, 40, true},         {TB_PAGEDOWN, 50, 0, 60, true},
        {TB_PAGEUP, 5, 0, 1, true},           {TB_THUMBPOSITION, 50, 77, 77, true},
        {TB_THUMBTRACK, 50, 33, 33, false},   {TB_TOP, 50, 0, 1, true},
        {TB_BOTTOM, 50, 0, 100, true},        {TB_ENDTRACK, 50, 0, 50, false},
        {TB_THUMBTRACK, 50, 500, 100, false},
    };
    for (const Case& c : cases) {
        // SetUp runs once per test, not per case; without this the scroll messages of earlier
        // cases would be counted again.
        received.clear();
        int position = -1;
        HWND bar = nullptr;
        Run(100, [&](HWND dialog) {
            bar = GetDlgItem(dialog, 30);
            SendMessageA(bar, TBM_SETRANGE, TRUE, MAKELONG(1, 100));
            SendMessageA(bar, TBM_SETPAGESIZE, 0, 10);
            SendMessageA(bar, TBM_SETPOS, TRUE, c.from);
            UserScroll(bar, c.code, c.thumb);
            // Read while the dialog is open, as a closed dialog's handles no longer answer.
            position = static_cast<int>(SendMessageA(bar, TBM_GETPOS, 0, 0));
            EndDialog(dialog, 1);
        });
        SCOPED_TRACE(c.code);
        EXPECT_EQ(position, c.expected);
        std::vector<Received> scrolls;
        for (const Received& r : received)
            if (r.message == WM_HSCROLL) scrolls.push_back(r);
        ASSERT_EQ(scrolls.size(), c.endTrack ? 2u : 1u);
        EXPECT_EQ(LOWORD(scrolls[0].wParam), c.code);
        EXPECT_EQ(scrolls[0].lParam, reinterpret_cast<LPARAM>(bar));
        // The thumb codes carry the position in the high word, already clamped: a drag to 500 is
        // reported as 100.
        if (c.code == TB_THUMBTRACK || c.code == TB_THUMBPOSITION) {
            EXPECT_EQ(HIWORD(scrolls[0].wParam), c.expected);
        }
        if (c.endTrack) {
            EXPECT_EQ(LOWORD(scrolls[1].wParam), TB_ENDTRACK);
        }
    }
}

TEST_F(DialogsTest, CancelFromTheCloseBox) {
    // The close box arrives as an ordinary IDCANCEL command. The script returns without EndDialog,
    // so the host lists 100 as left open.
    Run(100, [](HWND dialog) { UserCancel(dialog); });
    const auto commands = Commands();
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, MAKEWPARAM(IDCANCEL, BN_CLICKED));
    EXPECT_EQ(host.LeftOpen(), std::vector<int>{100}); // the recording procedure does not end it
}

TEST_F(DialogsTest, NestedDialogBlocksItsOwnerAndHandlesDieWithTheirDialog) {
    HWND outerBox = nullptr;
    HWND innerDialog = nullptr;
    // Registered ahead of time because the outer script opens this dialog itself, with its own
    // window as owner, instead of going through Run.
    host.OnDialog(235, [&](HWND dialog) {
        innerDialog = dialog;
        UserClick(outerBox); // the owner is disabled while the nested dialog runs
        EXPECT_EQ(SendMessageA(outerBox, BM_GETCHECK, 0, 0), 0);
        EndDialog(dialog, 2);
    });
    INT_PTR inner = 0;
    Run(100, [&](HWND dialog) {
        // Must be set before the nested dialog opens, since that dialog's script clicks this box.
        outerBox = GetDlgItem(dialog, 10);
        // Blocks until the nested script has called EndDialog, so inner is 2 from here on.
        inner = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(235), dialog, RecordingProc, 0);
        EXPECT_EQ(GetDlgItem(innerDialog, IDOK), nullptr); // the nested dialog is gone
        // The owner is enabled again, so the same click that was ignored a moment ago now checks
        // the box.
        UserClick(outerBox);
        EXPECT_EQ(SendMessageA(outerBox, BM_GETCHECK, 0, 0), 1);
        EndDialog(dialog, 1);
    });
    EXPECT_EQ(inner, 2);
    EXPECT_EQ(host.Shown(), (std::vector<int>{100, 235}));
    ASSERT_EQ(host.Owners().size(), 2u);
    EXPECT_EQ(host.Owners()[0], nullptr);
    EXPECT_NE(host.Owners()[1], nullptr);
    // The box was checked when its dialog closed, so 0 shows that the stale handle is refused, not
    // that an old state is read.
    EXPECT_EQ(SendMessageA(outerBox, BM_GETCHECK, 0, 0), 0); // a closed dialog's control is no window
}

TEST_F(DialogsTest, EndDialogDuringInitSkipsTheModalLoop) {
    // The dialog ends while it is still being initialised, so its result 9 is returned although
    // the host never shows it.
    onInit = [](HWND dialog) { EndDialog(dialog, 9); };
    EXPECT_EQ(Run(100, nullptr), 9);
    EXPECT_TRUE(host.Shown().empty());
}
