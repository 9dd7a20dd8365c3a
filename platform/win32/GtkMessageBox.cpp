/*
 * Shows one message dialog and blocks in a nested main loop until its button, its closing or the
 * close signal's descriptor ends it. BeginModal and EndModal bracket the dialog's whole life and
 * must stay paired. IDOK is returned however it ended.
 */
#include "platform/win32/GtkMessageBox.h"

#include "platform/win32/Window.h"
#include "platform/win32/WindowSystem.h"

#include <cstdio>
#include <gtk/gtk.h>

namespace {

// Leaves the descriptor unread, so a later poll still sees the signal. Continuing keeps the source
// alive for g_source_remove.
gboolean EndOnCloseSignal(GIOChannel*, GIOCondition, gpointer dialog) {
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CLOSE);
    return G_SOURCE_CONTINUE;
}

GtkMessageType MessageType(UINT type) {
    switch (type & 0xF0) {
    case MB_ICONERROR:
        return GTK_MESSAGE_ERROR;
    case MB_ICONWARNING:
        return GTK_MESSAGE_WARNING;
    default:
        return GTK_MESSAGE_INFO;
    }
}

} // namespace

int GtkMessageBoxHost(HWND, LPCSTR text, LPCSTR caption, UINT type) {
    static const bool ready = gtk_init_check(nullptr, nullptr);
    const char* body = text ? text : "";
    const char* title = caption ? caption : "";
    if (!ready) {
        std::fprintf(stderr, "%s: %s\n", title, body);
        return IDOK;
    }
    // GTK text must be valid UTF-8; these copies are freed at the end.
    gchar* validBody = g_utf8_make_valid(body, -1);
    gchar* validTitle = g_utf8_make_valid(title, -1);
    CurrentWindowSystem().BeginModal();
    GtkWidget* dialog =
        gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, MessageType(type), GTK_BUTTONS_OK, "%s", validBody);
    gtk_window_set_title(GTK_WINDOW(dialog), validTitle);
    gtk_window_set_keep_above(GTK_WINDOW(dialog), TRUE);
    gtk_window_set_position(GTK_WINDOW(dialog), GTK_WIN_POS_CENTER);
    guint watch = 0;
    if (CloseSignalFd() >= 0) {
        GIOChannel* channel = g_io_channel_unix_new(CloseSignalFd());
        watch = g_io_add_watch(channel, G_IO_IN, EndOnCloseSignal, dialog);
        g_io_channel_unref(channel);
    }
    gtk_dialog_run(GTK_DIALOG(dialog));
    if (watch) g_source_remove(watch);
    gtk_widget_destroy(dialog);
    // Lets GTK carry out the dialog's removal before EndModal.
    while (gtk_events_pending())
        gtk_main_iteration();
    CurrentWindowSystem().EndModal();
    g_free(validBody);
    g_free(validTitle);
    return IDOK;
}
