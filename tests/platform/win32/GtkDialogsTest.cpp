// The GTK host on a private Xvfb: every control sits exactly at its template rectangle
// (so none overlaps another) and fits in it, whatever fonts are installed, and real
// pointer clicks reach the dialog procedure.
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win32/GtkDialogHost.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Resources.h"
#include "tests/platform/win32/XvfbServer.h"

namespace {

// What one dialog's run gathers while its modal loop has control. step is 0 before the layout
// check, 1 while the box's click is awaited and 2 once OK has been clicked; ticks counts the timer
// calls.
struct DialogRun {
    int templateId;
    std::string caption;
    std::vector<std::string> problems;
    std::vector<int> clicked;
    int step = 0;
    int ticks = 0;
    guint timer = 0;
};

// Points at a DialogRun local to the test's loop. It must be set before the dialog opens, because
// WM_INITDIALOG already reads it.
DialogRun* current = nullptr;

// The comparisons are strict, so rectangles that merely touch do not overlap: one from 0 to 10 and
// one starting at 10 fail 10 < 10.
bool Overlap(const DialogPixelRect& a, const DialogPixelRect& b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

std::string Text(const DialogPixelRect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" +
           std::to_string(r.height);
}

void CheckLayout(HWND dialog) {
    DialogTemplate layout;
    ASSERT_TRUE(LoadDialogTemplate(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(current->templateId), &layout,
                                   nullptr));
    // Measured with the font that is really installed, so the expected pixels change with it.
    const DialogBaseUnits units = MeasureDialogFont(layout.fontName.c_str(), layout.pointSize);
    const DialogWindow* window = FindDialog(dialog);
    ASSERT_NE(window, nullptr);
    std::vector<std::pair<std::string, DialogPixelRect>> placed;
    for (const auto& control : window->controls) {
        const DialogItemTemplate& item = control->item;
        DialogPixelRect got;
        ASSERT_TRUE(GtkDialogControlBounds(control->Handle(), &got));
        // A combo box's template height includes its open list. Only the closed row is compared,
        // at most 13 units: a height of 74 counts as 13.
        const int cy = item.kind == ControlKind::ComboBox ? std::min(item.cy, 13) : item.cy;
        const DialogPixelRect want = DialogUnitsToPixels(units, item.x, item.y, item.cx, cy);
        if (got.x != want.x || got.y != want.y || got.width != want.width || got.height != want.height)
            current->problems.push_back("\"" + item.text + "\" at " + Text(got) + ", template " + Text(want));
        // Held to its rectangle, the control must also fit in it: its text and its parts.
        int least = 0;
        gtk_widget_get_preferred_height(static_cast<GtkWidget*>(control->native), &least, nullptr);
        if (least > want.height)
            current->problems.push_back("\"" + item.text + "\" needs " + std::to_string(least) + " pixels, row " +
                                        std::to_string(want.height));
        // A group box surrounds other controls, so it would overlap them by design.
        if (item.kind != ControlKind::GroupBox)
            placed.emplace_back(item.text + "#" + std::to_string(item.id), got);
    }
    // Starting j after i takes each pair once and no control with itself.
    for (std::size_t i = 0; i < placed.size(); ++i)
        for (std::size_t j = i + 1; j < placed.size(); ++j)
            if (Overlap(placed[i].second, placed[j].second))
                current->problems.push_back(placed[i].first + " overlaps " + placed[j].first);
}

// The drop-down list draws its arrow at the right end: without the icon theme it draws
// none, squeezed to no size a dot of a few pixels.
void CheckArrow(HWND dialog) {
    const HWND combo = GetDlgItem(dialog, 1011);
    DialogPixelRect r;
    ASSERT_TRUE(GtkDialogControlBounds(combo, &r));
    GtkWidget* widget = static_cast<GtkWidget*>(FindDialogControl(combo)->native);
    // Only the right end is examined, at most 24 pixels wide, so the text of the choice stays out
    // of the count in a wider box.
    const int width = std::min(r.width, 24);
    GdkPixbuf* shot =
        gdk_pixbuf_get_from_window(gtk_widget_get_window(widget), r.x + r.width - width, r.y, width, r.height);
    ASSERT_NE(shot, nullptr);
    const guchar* pixels = gdk_pixbuf_get_pixels(shot);
    const int stride = gdk_pixbuf_get_rowstride(shot), channels = gdk_pixbuf_get_n_channels(shot);
    int dark = 0;
    for (int y = 0; y < gdk_pixbuf_get_height(shot); ++y) {
        for (int x = 0; x < gdk_pixbuf_get_width(shot); ++x) {
            // Rows are stride bytes apart, which may be more than width times channels because of
            // padding.
            const guchar* p = pixels + y * stride + x * channels;
            // Adds 1 when red, green and blue average below 128, otherwise 0.
            dark += p[0] + p[1] + p[2] < 3 * 128;
        }
    }
    // The picture is a new reference owned by this function.
    g_object_unref(shot);
    // A missing arrow or a dot of a few pixels stays below 16.
    if (dark < 16) current->problems.push_back("the drop-down arrow has " + std::to_string(dark) + " dark pixels");
}

// Clicks the middle of a control with the real pointer, through the X test extension.
void ClickControl(HWND dialog, int id) {
    DialogPixelRect r;
    ASSERT_TRUE(GtkDialogControlBounds(GetDlgItem(dialog, id), &r));
    // The anchors keep out windows whose title merely contains the caption. %1 is the first window
    // found, and the coordinates are relative to it.
    const std::string command = "xdotool search --name '^" + current->caption + "$' mousemove --window %1 " +
                                std::to_string(r.x + r.width / 2) + " " + std::to_string(r.y + r.height / 2) +
                                " click 1";
    // Success means only that the click was sent. The dialog handles it after Step has returned to
    // the loop.
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// Runs inside the dialog's modal loop every 200 ms; each step waits for the last one's click.
gboolean Step(gpointer data) {
    HWND dialog = static_cast<HWND>(data);
    // 0 means this template has no check box to try, so the run goes from the layout straight to
    // OK.
    const int box = current->templateId == 2003 ? 1044 : 0;
    // At 200 ms a tick this is about ten seconds. The result -2 then fails the test's check for 1.
    if (++current->ticks > 50) { // nothing ended the dialog: give up rather than hang
        EndDialog(dialog, -2);
        return FALSE;
    }
    if (current->step == 0) {
        CheckLayout(dialog);
        if (box) CheckArrow(dialog);
        // Taken before the first click, so the picture shows the untouched layout.
        const std::string shot = std::string("import -window root ") + FM_BINARY_DIR + "/dialog-" +
                                 std::to_string(current->templateId) + ".png";
        EXPECT_EQ(std::system(shot.c_str()), 0);
        if (box) ClickControl(dialog, box);
        current->step = 1;
    } else if (current->step == 1 && (!box || !current->clicked.empty())) {
        // The click has been reported by now, so the box must already be checked.
        if (box) {
            EXPECT_EQ(SendDlgItemMessageA(dialog, box, BM_GETCHECK, 0, 0), 1);
        }
        ClickControl(dialog, IDOK);
        current->step = 2;
    }
    // The timer keeps running after the last step too, so the tick limit still applies if OK has
    // no effect.
    return TRUE;
}

INT_PTR Procedure(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) {
        // ClickControl finds the window by this caption, so it has to be set before the first
        // step.
        SetWindowTextA(dialog, current->caption.c_str());
        SendDlgItemMessageA(dialog, 1011, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("800 x 600 32 bits"));
        SendDlgItemMessageA(dialog, 1011, CB_SETCURSEL, 0, 0);
        SendDlgItemMessageA(dialog, 1110, BM_SETCHECK, 1, 0);
        // The timer fires only from a running main loop, so Step first runs after this message has
        // been handled.
        current->timer = g_timeout_add(200, Step, dialog);
        return TRUE;
    }
    // Other notifications, such as those of the combo box, have different codes and stay out of
    // the list.
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
        current->clicked.push_back(LOWORD(wParam));
        if (LOWORD(wParam) == IDOK) EndDialog(dialog, 1);
        return TRUE;
    }
    return FALSE;
}

} // namespace

TEST(GtkDialogHost, ControlsSitAtTheirTemplateRectanglesAndTakeRealClicks) {
    // Must be running before the first dialog, as GTK connects to the display named by DISPLAY,
    // and must outlive the loop.
    XvfbServer server;
    ASSERT_TRUE(server.Ready());
    const int templates[] = {2003, 235};
    for (int id : templates) {
        DialogRun run{id, "Layout " + std::to_string(id)};
        current = &run;
        const INT_PTR result = DialogBoxParamA(
            GetModuleHandleA(nullptr), MAKEINTRESOURCEA(static_cast<WORD>(id)), nullptr, Procedure, 0);
        // Step goes on returning TRUE, so without this the timer would also fire during the next
        // dialog, with the handle of one already closed.
        g_source_remove(run.timer);
        SCOPED_TRACE(id);
        EXPECT_EQ(result, 1);
        for (const std::string& p : run.problems)
            ADD_FAILURE() << p;
        if (id == 2003) {
            // The order counts: OK is clicked only after the box has reported.
            EXPECT_EQ(run.clicked, (std::vector<int>{1044, IDOK}));
        } else {
            EXPECT_EQ(run.clicked, std::vector<int>{IDOK});
        }
    }
    current = nullptr;
}
