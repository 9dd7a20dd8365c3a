// GTK 3 widgets for the dialog state: a GtkFixed holds the controls, each allocated exactly
// its template rectangle, in the units of a font that is installed and measured as GTK draws
// it; labels ellipsize instead of growing. Changes made by messages are shown with the
// widget signals ignored (`updating`).
#include "platform/win32/GtkDialogHost.h"

#include "platform/win32/MessageBox.h"
#include "platform/win32/Resources.h"

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>

namespace {

// Widgets shrink to their template rectangles; the defaults of most themes are larger.
constexpr const char* kCompactCss = R"(
.fm-dialog * { padding: 0; margin: 0; min-height: 0; min-width: 0; }
.fm-dialog button { padding: 0 4px; border-width: 1px; }
.fm-dialog check, .fm-dialog radio { min-width: 11px; min-height: 11px; margin: 0 4px 0 0; }
.fm-dialog scale { padding: 0 6px; }
.fm-dialog scale trough { min-height: 4px; }
.fm-dialog scale slider { min-width: 10px; min-height: 14px; margin: -6px 0; }
.fm-dialog combobox button { padding: 0 4px; }
.fm-dialog combobox arrow { min-width: 16px; min-height: 16px; }
.fm-dialog frame > border { border-width: 1px; }
)";

// The GTK side of one open dialog, hung on dialog.native. Create allocates it and Destroy frees
// it. The window owns the control widgets, but the hidden radio buttons sit in no container and
// are held by a reference of their own.
struct NativeDialog {
    GtkWidget* window = nullptr;
    GtkWidget* fixed = nullptr;
    DialogBaseUnits units;
    std::map<std::size_t, GtkWidget*> hiddenRadios; // per radio group: checked when none is
    // The texts last put into each combo box, so that a refresh rebuilds the list only when they
    // differ.
    std::map<const DialogControl*, std::vector<std::string>> shownEntries;
};

// A depth rather than a flag: when guards nest, the end of the inner one must not switch the
// signal handlers back on.
int updating = 0;
// Set by SIGTERM, SIGINT or SIGHUP while a dialog runs: each open dialog is cancelled in turn.
bool closeRequested = false;

// GLib calls this from the main loop and not inside the signal handler, so a plain bool is enough.
// The source must stay installed, because RunModal removes it by its id. The flag is not cleared,
// so after an inner dialog the loop of its owner sees it too.
gboolean OnCloseSignal(gpointer) {
    closeRequested = true;
    return G_SOURCE_CONTINUE;
}

struct UpdateGuard {
    UpdateGuard() { ++updating; }
    ~UpdateGuard() { --updating; }
};

bool EnsureGtk() {
    // Runs once; a failed start is remembered as well, so without a display later dialogs fail at
    // once and the message is printed a single time.
    static const bool ready = [] {
        if (!gtk_init_check(nullptr, nullptr)) {
            std::fprintf(stderr, "dialogs: cannot open the display\n");
            return false;
        }
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, kCompactCss, -1, nullptr);
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
        // The screen holds its own reference to the provider, so the style stays in force after
        // this one is dropped.
        g_object_unref(css);
        return true;
    }();
    return ready;
}

bool FamilyInstalled(const char* family) {
    PangoFontFamily** families = nullptr;
    int count = 0;
    pango_font_map_list_families(pango_cairo_font_map_get_default(), &families, &count);
    bool found = false;
    for (int i = 0; i < count && !found; ++i)
        found = g_ascii_strcasecmp(pango_font_family_get_name(families[i]), family) == 0;
    // Only the array belongs to the caller; the families in it belong to the font map and must not
    // be released.
    g_free(families);
    return found;
}

// The template's family when it is installed, else the desktop's sans-serif: for a missing
// family fontconfig picks whatever it finds closest, which may be a script face of another
// height than the rows of the template were drawn for.
std::string DialogFamily(const char* family) {
    std::string name;
    for (const char* c = family ? family : ""; *c; ++c) // only what a font name needs reaches the style sheet
        if (std::isalnum(static_cast<unsigned char>(*c)) || *c == ' ') name += *c;
    return !name.empty() && FamilyInstalled(name.c_str()) ? name : "sans-serif";
}

// A font rule per family and size, selected by a style class of the dialog's window.
std::string FontClass(const char* family, int points) {
    static std::set<std::string> installed;
    const std::string chosen = DialogFamily(family);
    // "DejaVu Sans" at 9 points gives "fm-font-9DejaVu-Sans". Characters that can't stand in a
    // class name become dashes, while the rule itself quotes the family with its spaces.
    std::string name = "fm-font-" + std::to_string(points);
    for (char c : chosen)
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
    // Providers stay on the screen for the rest of the run, so each class is added only the first
    // time it is asked for.
    if (installed.insert(name).second) {
        const std::string rule =
            "." + name + " * { font-family: \"" + chosen + "\"; font-size: " + std::to_string(points) + "pt; }";
        GtkCssProvider* css = gtk_css_provider_new();
        gtk_css_provider_load_from_data(css, rule.c_str(), -1, nullptr);
        // One step above the compact style sheet, so the dialog's font wins wherever both apply.
        gtk_style_context_add_provider_for_screen(gdk_screen_get_default(), GTK_STYLE_PROVIDER(css),
                                                  GTK_STYLE_PROVIDER_PRIORITY_APPLICATION + 1);
        g_object_unref(css);
    }
    return name;
}

void AddDialogStyle(GtkWidget* window, const char* family, int points) {
    GtkStyleContext* style = gtk_widget_get_style_context(window);
    gtk_style_context_add_class(style, "fm-dialog");
    gtk_style_context_add_class(style, FontClass(family, points).c_str());
}

NativeDialog* NativeOf(const DialogWindow& dialog) {
    return static_cast<NativeDialog*>(dialog.native);
}

GtkWidget* WidgetOf(const DialogControl& control) {
    return static_cast<GtkWidget*>(control.native);
}

// The control must be in its dialog's list: the search has no end check and would run past the
// last entry.
std::size_t IndexOf(const DialogControl& control) {
    const auto& controls = control.dialog->controls;
    std::size_t i = 0;
    while (controls[i].get() != &control)
        ++i;
    return i;
}

// The first control of the WS_GROUP group that holds control `index`.
std::size_t GroupStart(const DialogWindow& dialog, std::size_t index) {
    // With WS_GROUP on controls 2 and 5, index 4 gives 2 and index 5 gives 5. Controls before the
    // first flag belong to a group that starts at 0.
    while (index > 0 && !(dialog.controls[index]->item.style & WS_GROUP))
        --index;
    return index;
}

// Null and widgets that are not labels are passed over, so callers can hand in any child they get.
void Ellipsize(GtkWidget* label) {
    if (GTK_IS_LABEL(label)) gtk_label_set_ellipsize(GTK_LABEL(label), PANGO_ELLIPSIZE_END);
}

// An RT_BITMAP resource holds a BMP file, with or without its 14-byte file header.
GdkPixbuf* LoadBitmapResource(int id, int width, int height) {
    HMODULE module = GetModuleHandleA(nullptr);
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(static_cast<WORD>(id)), RT_BITMAP);
    if (!found) return nullptr;
    const auto* bytes = static_cast<const guchar*>(LockResource(LoadResource(module, found)));
    const DWORD size = SizeofResource(module, found);
    std::vector<guchar> file;
    // The size test comes first, since shorter data has no second byte to look at.
    if (size < 2 || bytes[0] != 'B' || bytes[1] != 'M') {
        // Builds the missing file header: the signature, the total size in little-endian order,
        // four reserved bytes and the pixel offset. The offset 54 is these 14 bytes plus a 40-byte
        // information header with the pixels right behind it.
        const DWORD total = size + 14;
        file = {'B',
                'M',
                guchar(total),
                guchar(total >> 8),
                guchar(total >> 16),
                guchar(total >> 24),
                0,
                0,
                0,
                0,
                54,
                0,
                0,
                0};
    }
    file.insert(file.end(), bytes, bytes + size);
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_type("bmp", nullptr);
    if (!loader) return nullptr;
    GdkPixbuf* scaled = nullptr;
    const bool read = gdk_pixbuf_loader_write(loader, file.data(), file.size(), nullptr);
    // The loader has to be closed even after a failed write, so the close comes first in the
    // condition. The picture is complete only after it.
    if (gdk_pixbuf_loader_close(loader, nullptr) && read) {
        // The loader owns this picture, so the scaled copy is made before the loader is released.
        // The copy belongs to the caller. Sizes below 1, as from a tiny control, are raised to 1.
        if (GdkPixbuf* picture = gdk_pixbuf_loader_get_pixbuf(loader))
            scaled = gdk_pixbuf_scale_simple(picture, std::max(width, 1), std::max(height, 1),
                                             GDK_INTERP_BILINEAR);
    }
    g_object_unref(loader);
    return scaled;
}

void OnButtonClicked(GtkButton*, gpointer data) {
    if (!updating) UserClick(static_cast<DialogControl*>(data)->Handle());
}

void OnToggled(GtkToggleButton* button, gpointer data) {
    auto* control = static_cast<DialogControl*>(data);
    if (updating) return;
    // GTK sends "toggled" to both the radio button that gains the mark and the one that loses it.
    // Only the gaining one was clicked; without this test one click would reach the dialog twice.
    if (control->item.kind == ControlKind::RadioButton && !gtk_toggle_button_get_active(button)) return;
    UserClick(control->Handle());
    // The guard starts only after UserClick, because the click must reach the dialog while the
    // correction must not look like a second click.
    UpdateGuard guard; // a click the dialog ignored (or undid) shows the state it left
    gtk_toggle_button_set_active(button, control->check != 0);
}

void OnComboChanged(GtkComboBox* box, gpointer data) {
    if (!updating) UserSelectItem(static_cast<DialogControl*>(data)->Handle(), gtk_combo_box_get_active(box));
}

WORD ScrollCode(GtkScrollType scroll) {
    switch (scroll) {
    case GTK_SCROLL_STEP_BACKWARD:
    case GTK_SCROLL_STEP_LEFT:
    case GTK_SCROLL_STEP_UP:
        return TB_LINEUP;
    case GTK_SCROLL_STEP_FORWARD:
    case GTK_SCROLL_STEP_RIGHT:
    case GTK_SCROLL_STEP_DOWN:
        return TB_LINEDOWN;
    case GTK_SCROLL_PAGE_BACKWARD:
    case GTK_SCROLL_PAGE_LEFT:
    case GTK_SCROLL_PAGE_UP:
        return TB_PAGEUP;
    case GTK_SCROLL_PAGE_FORWARD:
    case GTK_SCROLL_PAGE_RIGHT:
    case GTK_SCROLL_PAGE_DOWN:
        return TB_PAGEDOWN;
    case GTK_SCROLL_START:
        return TB_TOP;
    case GTK_SCROLL_END:
        return TB_BOTTOM;
    default:
        // What remains includes the jump GTK reports while the thumb is dragged, so it is passed
        // on as tracking.
        return TB_THUMBTRACK;
    }
}

gboolean OnChangeValue(GtkRange*, GtkScrollType scroll, gdouble value, gpointer data) {
    auto* control = static_cast<DialogControl*>(data);
    if (updating) return TRUE;
    const WORD code = ScrollCode(scroll);
    // Marks a drag for OnScaleReleased, which only needs the pointer to be non-null. Steps and
    // pages set no mark, so releasing the button after them sends no thumb position.
    if (code == TB_THUMBTRACK) g_object_set_data(G_OBJECT(WidgetOf(*control)), "fm-dragging", control);
    // The cast cuts toward zero, so half is added away from zero first: 2.6 becomes 3 and -2.6
    // becomes -3.
    UserScroll(control->Handle(), code, static_cast<int>(value + (value < 0 ? -0.5 : 0.5)));
    // TRUE keeps GTK from moving the slider itself. It moves only when Refresh writes
    // control.position, so it shows the position the dialog state holds.
    return TRUE;
}

// The end of a drag: the thumb's last position, then the end of tracking.
gboolean OnScaleReleased(GtkWidget* widget, GdkEvent*, gpointer data) {
    auto* control = static_cast<DialogControl*>(data);
    if (g_object_get_data(G_OBJECT(widget), "fm-dragging")) {
        // The mark is cleared before the dialog is told, so one drag reports its final position
        // once.
        g_object_set_data(G_OBJECT(widget), "fm-dragging", nullptr);
        UserScroll(control->Handle(), TB_THUMBPOSITION, control->position);
    }
    // FALSE lets GTK handle the release as well, which it needs to let go of the thumb.
    return FALSE;
}

gboolean OnDelete(GtkWidget*, GdkEvent*, gpointer data) {
    UserCancel(static_cast<DialogWindow*>(data)->Handle());
    // TRUE stops GTK from destroying the window. The dialog may refuse the cancel, and the widgets
    // must live until Destroy in either case.
    return TRUE;
}

// Escape cancels; Return presses the focused push button, else OK.
gboolean OnKeyPress(GtkWidget* window, GdkEventKey* key, gpointer data) {
    auto* dialog = static_cast<DialogWindow*>(data);
    if (key->keyval == GDK_KEY_Escape) {
        UserCancel(dialog->Handle());
        return TRUE;
    }
    // FALSE passes other keys on to GTK, which moves the focus and works the focused control.
    if (key->keyval != GDK_KEY_Return && key->keyval != GDK_KEY_KP_Enter) return FALSE;
    GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(window));
    for (auto& control : dialog->controls) {
        // Focus on a check box, combo box or trackbar does not count, so Return there goes to OK
        // below.
        if (control->item.kind == ControlKind::PushButton && WidgetOf(*control) == focus) {
            UserClick(control->Handle());
            return TRUE;
        }
    }
    UserClick(GetDlgItem(dialog->Handle(), IDOK));
    return TRUE;
}

// A GTK radio group can't be without an active button, but a dialog may check none. Each group
// therefore gets a hidden button that is active in that case, and the visible ones join its group.
GtkWidget* MakeRadio(NativeDialog& native, DialogControl& control) {
    const std::size_t group = GroupStart(*control.dialog, IndexOf(control));
    GtkWidget*& hidden = native.hiddenRadios[group];
    if (!hidden) {
        hidden = gtk_radio_button_new(nullptr);
        // The hidden button goes into no container, so its floating reference is turned into a
        // real one here; Destroy gives it back.
        g_object_ref_sink(hidden);
    }
    GtkWidget* radio =
        gtk_radio_button_new_with_label_from_widget(GTK_RADIO_BUTTON(hidden), control.text.c_str());
    g_signal_connect(radio, "toggled", G_CALLBACK(OnToggled), &control);
    return radio;
}

// The signal handlers receive the address of the control, so controls must neither move nor be
// freed while their widgets exist. State such as checks, entries and ranges is not set here;
// Create calls Refresh for that.
GtkWidget* MakeWidget(NativeDialog& native, DialogControl& control, const DialogPixelRect& r) {
    const char* text = control.text.c_str();
    switch (control.item.kind) {
    case ControlKind::PushButton: {
        GtkWidget* button = gtk_button_new_with_label(text);
        g_signal_connect(button, "clicked", G_CALLBACK(OnButtonClicked), &control);
        return button;
    }
    case ControlKind::CheckBox: {
        GtkWidget* box = gtk_check_button_new_with_label(text);
        g_signal_connect(box, "toggled", G_CALLBACK(OnToggled), &control);
        return box;
    }
    case ControlKind::RadioButton:
        return MakeRadio(native, control);
    case ControlKind::GroupBox:
        return gtk_frame_new(control.text.empty() ? nullptr : text);
    case ControlKind::Label: {
        GtkWidget* label = gtk_label_new(text);
        gtk_label_set_xalign(GTK_LABEL(label), (control.item.style & SS_TYPEMASK) == SS_CENTER ? 0.5f : 0.0f);
        gtk_label_set_yalign(GTK_LABEL(label), 0.0f);
        return label;
    }
    case ControlKind::Bitmap: {
        GtkWidget* frame = gtk_frame_new(nullptr);
        gtk_frame_set_shadow_type(GTK_FRAME(frame), GTK_SHADOW_IN);
        GtkWidget* image = gtk_image_new();
        if (GdkPixbuf* picture =
                LoadBitmapResource(BitmapResourceId(control.item), r.width - 2, r.height - 2)) {
            gtk_image_set_from_pixbuf(GTK_IMAGE(image), picture);
            g_object_unref(picture);
        }
        gtk_container_add(GTK_CONTAINER(frame), image);
        // Refresh sets the visibility of the outer frame only, so the image inside has to be shown
        // here.
        gtk_widget_show(image);
        return frame;
    }
    case ControlKind::ComboBox: {
        GtkWidget* box = gtk_combo_box_text_new();
        GList* cells = gtk_cell_layout_get_cells(GTK_CELL_LAYOUT(box));
        // A long entry is cut with an ellipsis so that it can't ask for more width than the
        // template gives.
        for (GList* c = cells; c; c = c->next)
            g_object_set(c->data, "ellipsize", PANGO_ELLIPSIZE_END, nullptr);
        g_list_free(cells);
        g_signal_connect(box, "changed", G_CALLBACK(OnComboChanged), &control);
        return box;
    }
    case ControlKind::Trackbar: {
        // Placeholder values, replaced by the control's own range, position and page size at the
        // first Refresh.
        GtkAdjustment* range = gtk_adjustment_new(0, 0, 100, 1, 20, 0);
        GtkWidget* scale = gtk_scale_new(GTK_ORIENTATION_HORIZONTAL, range);
        gtk_scale_set_draw_value(GTK_SCALE(scale), FALSE);
        g_signal_connect(scale, "change-value", G_CALLBACK(OnChangeValue), &control);
        g_signal_connect(scale, "button-release-event", G_CALLBACK(OnScaleReleased), &control);
        return scale;
    }
    }
    return gtk_label_new(text);
}

// The pixel rectangle of a control; a drop-down list keeps only its selection field.
DialogPixelRect ControlRect(const NativeDialog& native, const DialogItemTemplate& item) {
    // In a template the height of a combo box includes its opened list. A height of 60 units is
    // cut to 13 for the closed field, and one of 12 stays 12.
    const int height = item.kind == ControlKind::ComboBox ? std::min(item.cy, 13) : item.cy;
    return DialogUnitsToPixels(native.units, item.x, item.y, item.cx, height);
}

// GtkFixed gives a child at least its minimum size, which a theme or a font may make larger
// than the template; every shown control is held to exactly its rectangle instead.
void HoldToRectangles(GtkWidget*, GdkRectangle* area, gpointer data) {
    auto* dialog = static_cast<DialogWindow*>(data);
    const NativeDialog* native = NativeOf(*dialog);
    for (const auto& control : dialog->controls) {
        GtkWidget* widget = WidgetOf(*control);
        if (!widget || !gtk_widget_get_visible(widget)) continue;
        const DialogPixelRect r = ControlRect(*native, control->item);
        // GTK allocations count from the parent's window and not from the GtkFixed, so the origin
        // of the area is added.
        GtkAllocation exact = {area->x + r.x, area->y + r.y, r.width, r.height};
        gtk_widget_size_allocate(widget, &exact);
    }
}

void ShowEntries(NativeDialog& native, DialogControl& control) {
    std::vector<std::string> texts;
    for (const auto& entry : control.entries)
        texts.push_back(entry.first);
    // The first use creates an empty list, which matches the newly made, empty combo box.
    std::vector<std::string>& shown = native.shownEntries[&control];
    GtkComboBoxText* box = GTK_COMBO_BOX_TEXT(WidgetOf(control));
    // Clearing the box also drops its active row and sends "changed", so an unchanged list is left
    // alone.
    if (shown != texts) {
        gtk_combo_box_text_remove_all(box);
        for (const std::string& text : texts)
            gtk_combo_box_text_append_text(box, text.c_str());
        shown = texts;
    }
    // Set after the list, since a row can be made active only once it exists; -1 leaves none
    // active.
    gtk_combo_box_set_active(GTK_COMBO_BOX(box), control.selection);
}

// Activating a button makes GTK release the others of its group, so a checked control needs
// nothing more. An unchecked one can't simply be switched off: the hidden button takes over, and
// only if the whole group is unchecked. When the mark moves from one button to another, the hidden
// one may be active in between.
void ShowRadio(NativeDialog& native, DialogControl& control) {
    if (control.check) {
        gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(WidgetOf(control)), TRUE);
        return;
    }
    const DialogWindow& dialog = *control.dialog;
    const std::size_t group = GroupStart(dialog, IndexOf(control));
    bool anyChecked = false;
    for (std::size_t i = group; i < dialog.controls.size(); ++i) {
        // The next WS_GROUP ends the group. The first control usually carries the flag itself,
        // hence the test for i > group.
        if (i > group && (dialog.controls[i]->item.style & WS_GROUP)) break;
        const DialogControl& other = *dialog.controls[i];
        anyChecked |= other.item.kind == ControlKind::RadioButton && other.check;
    }
    if (!anyChecked) gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(native.hiddenRadios[group]), TRUE);
}

void SetLabelText(GtkWidget* widget, const DialogControl& control) {
    switch (control.item.kind) {
    case ControlKind::PushButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        // A new text makes GTK replace the label inside the button, and the ellipsis setting goes
        // with it. So the text is set only when it differs, and the new label is given the setting
        // again.
        if (std::strcmp(gtk_button_get_label(GTK_BUTTON(widget)), control.text.c_str()) != 0) {
            gtk_button_set_label(GTK_BUTTON(widget), control.text.c_str());
            Ellipsize(gtk_bin_get_child(GTK_BIN(widget)));
        }
        break;
    case ControlKind::Label:
        gtk_label_set_text(GTK_LABEL(widget), control.text.c_str());
        break;
    case ControlKind::GroupBox:
        // Null removes the label widget altogether, so an untitled box has no gap in its border.
        gtk_frame_set_label(GTK_FRAME(widget), control.text.empty() ? nullptr : control.text.c_str());
        Ellipsize(gtk_frame_get_label_widget(GTK_FRAME(widget)));
        break;
    default:
        break;
    }
}

// The host itself keeps no state: everything belonging to a dialog hangs on its DialogWindow, so
// one dialog can open another. Each goes through Create, RunModal and Destroy in that order, and
// Refresh is valid in between.
class GtkDialogHost : public DialogHost {
public:
    bool Create(DialogWindow& dialog) override {
        // Fails before anything is allocated, so dialog.native is not touched.
        if (!EnsureGtk()) return false;
        auto* native = new NativeDialog;
        // Set at once, because Refresh in the loop below finds the native side through it.
        dialog.native = native;
        // Measured first, since each rectangle below is converted from dialog units with these
        // values.
        native->units = MeasureDialogFont(dialog.layout.fontName.c_str(), dialog.layout.pointSize);
        native->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
        GtkWindow* window = GTK_WINDOW(native->window);
        gtk_window_set_title(window, dialog.caption.c_str());
        gtk_window_set_resizable(window, FALSE);
        gtk_window_set_modal(window, TRUE);
        gtk_window_set_type_hint(window, GDK_WINDOW_TYPE_HINT_DIALOG);
        if (dialog.layout.style & DS_CENTER) gtk_window_set_position(window, GTK_WIN_POS_CENTER);
        // Ties the window to its owner so that the window manager keeps it in front. An owner that
        // is not a dialog is skipped.
        if (DialogWindow* owner = FindDialog(dialog.owner))
            gtk_window_set_transient_for(window, GTK_WINDOW(NativeOf(*owner)->window));
        AddDialogStyle(native->window, dialog.layout.fontName.c_str(), dialog.layout.pointSize);

        native->fixed = gtk_fixed_new();
        const DialogPixelRect client =
            DialogUnitsToPixels(native->units, 0, 0, dialog.layout.cx, dialog.layout.cy);
        gtk_widget_set_size_request(native->fixed, client.width, client.height);
        gtk_container_add(GTK_CONTAINER(native->window), native->fixed);
        for (auto& control : dialog.controls) {
            const DialogPixelRect r = ControlRect(*native, control->item);
            GtkWidget* widget = MakeWidget(*native, *control, r);
            // Must be set before the call to Refresh, which returns without doing anything for a
            // control that has no widget.
            control->native = widget;
            // The text may sit in a button's child, in a frame's title or in the widget itself, so
            // all three places are tried.
            if (GTK_IS_BIN(widget)) Ellipsize(gtk_bin_get_child(GTK_BIN(widget)));
            if (GTK_IS_FRAME(widget)) Ellipsize(gtk_frame_get_label_widget(GTK_FRAME(widget)));
            Ellipsize(widget);
            gtk_widget_set_size_request(widget, r.width, r.height);
            gtk_fixed_put(GTK_FIXED(native->fixed), widget, r.x, r.y);
            Refresh(*control);
        }
        // Connected after GTK's own handler, which would otherwise overwrite the exact rectangles
        // with its larger ones.
        g_signal_connect_after(native->fixed, "size-allocate", G_CALLBACK(HoldToRectangles), &dialog);
        g_signal_connect(native->window, "delete-event", G_CALLBACK(OnDelete), &dialog);
        g_signal_connect(native->window, "key-press-event", G_CALLBACK(OnKeyPress), &dialog);
        return true;
    }

    // A host that stops the program gets the dialog's Cancel, as from its close box.
    void RunModal(DialogWindow& dialog) override {
        NativeDialog* native = NativeOf(dialog);
        // The container and the window are shown one by one; showing everything at once would
        // reveal controls the dialog has hidden.
        gtk_widget_show(native->fixed);
        gtk_widget_show(native->window);
        const guint signals[] = {g_unix_signal_add(SIGTERM, OnCloseSignal, nullptr),
                                 g_unix_signal_add(SIGINT, OnCloseSignal, nullptr),
                                 g_unix_signal_add(SIGHUP, OnCloseSignal, nullptr)};
        bool cancelled = false;
        while (!dialog.ended) {
            // The cancel is sent once per dialog. A dialog that ignores it goes on running
            // normally, where repeating it would spin without ever handling an event.
            if (closeRequested && !cancelled) {
                cancelled = true;
                UserCancel(dialog.Handle());
                // Tests ended again before the next step, which could wait for an event that never
                // comes.
                continue;
            }
            // Blocks until there is an event; a termination signal also wakes it, through the
            // sources added above.
            gtk_main_iteration();
        }
        for (guint source : signals)
            g_source_remove(source);
    }

    void Destroy(DialogWindow& dialog) override {
        NativeDialog* native = NativeOf(dialog);
        // Nothing to undo for a dialog whose Create failed.
        if (!native) return;
        gtk_widget_destroy(native->window);
        for (auto& [group, radio] : native->hiddenRadios)
            g_object_unref(radio);
        // The widgets went with the window, so the pointers are cleared; Refresh and
        // GtkDialogControlBounds test for null.
        for (auto& control : dialog.controls)
            control->native = nullptr;
        delete native;
        dialog.native = nullptr;
        // The window leaves the screen only when its events are handled. Draining them here keeps
        // a closed dialog from lingering while the program is busy. It comes last, when nothing
        // points to the freed data any more.
        while (gtk_events_pending())
            gtk_main_iteration();
    }

    void Refresh(DialogControl& control) override {
        GtkWidget* widget = WidgetOf(control);
        NativeDialog* native = NativeOf(*control.dialog);
        if (!widget || !native) return;
        // The setters below emit the same signals as a user's action; without the guard each
        // change by message would come back to the dialog as a click or a selection.
        UpdateGuard guard;
        gtk_widget_set_sensitive(widget, control.enabled);
        gtk_widget_set_visible(widget, control.visible);
        SetLabelText(widget, control);
        switch (control.item.kind) {
        case ControlKind::CheckBox:
            gtk_toggle_button_set_active(GTK_TOGGLE_BUTTON(widget), control.check != 0);
            break;
        case ControlKind::RadioButton:
            ShowRadio(*native, control);
            break;
        case ControlKind::ComboBox:
            ShowEntries(*native, control);
            break;
        case ControlKind::Trackbar:
            // The page step is at least 1, so paging moves the thumb even with a page size of 0.
            // The final 0 is GTK's own page size, which it takes off the top of the range; at 0
            // the thumb can reach rangeMax.
            gtk_adjustment_configure(gtk_range_get_adjustment(GTK_RANGE(widget)), control.position,
                                     control.rangeMin, control.rangeMax, 1, std::max(control.pageSize, 1), 0);
            break;
        default:
            break;
        }
    }

    void RefreshCaption(DialogWindow& dialog) override {
        if (NativeDialog* native = NativeOf(dialog))
            gtk_window_set_title(GTK_WINDOW(native->window), dialog.caption.c_str());
    }
};

} // namespace

DialogHost& GtkDialogHostInstance() {
    static GtkDialogHost host;
    return host;
}

// A label of the 52 letters in the dialog's style, measured by GTK itself: its height is
// the line height the controls draw their text with.
DialogBaseUnits MeasureDialogFont(const char* family, int points) {
    DialogBaseUnits units;
    // Without a display the units keep their default values.
    if (!EnsureGtk()) return units;
    GtkWidget* window = gtk_offscreen_window_new();
    AddDialogStyle(window, family, points);
    GtkWidget* label = gtk_label_new("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    gtk_container_add(GTK_CONTAINER(window), label);
    gtk_widget_show(label); // a hidden widget asks for no room at all
    int width = 0, height = 0;
    // Takes the natural width, the second result, which is the room the whole text needs.
    gtk_widget_get_preferred_width(label, nullptr, &width);
    gtk_widget_get_preferred_height(label, nullptr, &height);
    gtk_widget_destroy(window);
    // The 52 letters are averaged and rounded: 338 pixels / 26 is 13 for two letters, and (13 + 1)
    // / 2 gives 7 for one. The minimum of 1 keeps later conversions from collapsing to nothing.
    units.baseX = std::max(1, (width / 26 + 1) / 2);
    units.baseY = std::max(1, height);
    return units;
}

// Reports where GTK really put the control, which may be compared with its template rectangle. GTK
// assigns this only when it lays the window out, so the dialog must be on screen. False, with
// bounds untouched, when there is no such control or it has no widget.
bool GtkDialogControlBounds(HWND handle, DialogPixelRect* bounds) {
    DialogControl* control = FindDialogControl(handle);
    if (!control || !control->native || !bounds) return false;
    GtkAllocation a;
    gtk_widget_get_allocation(WidgetOf(*control), &a);
    *bounds = {a.x, a.y, a.width, a.height};
    return true;
}
