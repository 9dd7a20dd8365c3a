/*
 * Carries out window requests over one X connection and turns the X events that come back into
 * window messages. Open makes the connection; until it succeeds, the other calls fail or do
 * nothing on the X side. CreateWindow records a handle and its X window in State, and later calls
 * and incoming events are matched through that table. Pump reads events and Translate passes them
 * on to the window layer. Requests that may fail follow one pattern: save the error count, send,
 * then sync and compare. Grabs, modal depth and cursor visibility are shared by the whole set of
 * windows.
 */
#include "platform/win32/XlibWindowSystem.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/cursorfont.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <strings.h>
#include <time.h>
#include <vector>

namespace {

// Xlib reports protocol errors through one process-wide handler; the layer counts them
// instead of letting Xlib end the process, and checks the count around calls that may
// fail (another program's window that has gone, a grab that is refused).
int xErrors = 0;

// X requests are buffered and their errors arrive later, so the count means something only after a
// sync. Callers save it beforehand and let Failed do the comparison.
int CountError(Display*, XErrorEvent*) {
    ++xErrors;
    return 0;
}

// Splits the time because tv_nsec must stay below one billion: 1500 ms becomes 1 s and 500,000,000
// ns. A signal can end the pause early, and the rest is not slept.
void Sleep(long milliseconds) {
    timespec pause = {milliseconds / 1000, (milliseconds % 1000) * 1000000L};
    nanosleep(&pause, nullptr);
}

// Packs x into the low word and y into the high word. The casts keep 16 bits, so a negative
// coordinate survives as its two's complement: (-1, 2) becomes 0x0002FFFF.
LPARAM PointParam(int x, int y) {
    return static_cast<LPARAM>(MAKELONG(static_cast<WORD>(x), static_cast<WORD>(y)));
}

// A null wanted matches even a null value, while a null value fails against a real wanted string.
bool SameOrAny(const char* value, const char* wanted) {
    return !wanted || (value && strcasecmp(value, wanted) == 0);
}

} // namespace

// The display pointer stays null until Open succeeds and serves as the test for being connected.
// Methods that start from a handle need no such test, because entries is empty until then.
struct XlibWindowSystem::State {
    struct Entry {
        HWND handle;
        Window window;
        NativeWindowKind kind;
    };

    Display* display = nullptr;
    Window root = 0;
    Atom wmProtocols = 0;
    Atom wmDeleteWindow = 0;
    Atom wmState = 0;
    Atom netWmName = 0;
    Atom utf8String = 0;
    Cursor blankCursor = 0;
    Cursor arrowCursor = 0;
    bool cursorVisible = true;
    // The full-screen window that holds both grabs, or 0. It is set only when keyboard and pointer
    // were both obtained.
    Window grabWindow = 0;
    // Counts nested BeginModal calls. While it is above zero, CreateWindow takes no grab.
    int modalDepth = 0;
    std::vector<Entry> entries;

    // The result points into the vector, so it is good only until an entry is added or forgotten.
    // Callers copy out what they need before that.
    Entry* ByHandle(HWND handle) {
        for (Entry& e : entries) {
            if (e.handle == handle) return &e;
        }
        return nullptr;
    }

    Entry* ByWindow(Window window) {
        for (Entry& e : entries) {
            if (e.window == window) return &e;
        }
        return nullptr;
    }

    // Drops the record only; the X window is the caller's concern. When DestroyWindow has
    // forgotten a window first, its later DestroyNotify finds no entry, so NativeWindowDestroyed
    // is not called for a window we destroyed ourselves.
    void Forget(Window window) {
        entries.erase(std::remove_if(entries.begin(), entries.end(),
                                     [window](const Entry& e) { return e.window == window; }),
                      entries.end());
    }

    // Runs the requests so far and tells whether one of them failed.
    bool Failed(int errorsBefore) {
        // The round trip makes the server answer the earlier requests, so their errors have passed
        // through CountError before the comparison. False keeps the queued events for Pump.
        XSync(display, False);
        return xErrors != errorsBefore;
    }

    // The keyboard and the pointer go to the full-screen windows, as input reaches the
    // active topmost window on Windows. Another program's grab may hold them for a
    // moment, so the grabs are tried for about a second.
    void Grab(Window window) {
        // Twenty attempts with 50 ms between them give the second or so of patience.
        for (int attempt = 0; attempt < 20; ++attempt) {
            // True (owner_events) lets input over another of our windows be reported to that
            // window instead of being redirected to the grabbing one.
            const int keyboard =
                XGrabKeyboard(display, window, True, GrabModeAsync, GrabModeAsync, CurrentTime);
            const int pointer =
                XGrabPointer(display, window, True, ButtonPressMask | ButtonReleaseMask | PointerMotionMask,
                             GrabModeAsync, GrabModeAsync, None, None, CurrentTime);
            if (keyboard == GrabSuccess && pointer == GrabSuccess) {
                grabWindow = window;
                return;
            }
            // Half a grab is given back before the pause, so two programs holding one device each
            // do not block each other. After the last attempt grabWindow is still 0, and the next
            // full-screen window tries again.
            XUngrabKeyboard(display, CurrentTime);
            XUngrabPointer(display, CurrentTime);
            Sleep(50);
        }
        std::fprintf(stderr, "fernmoor: the keyboard and pointer could not be grabbed\n");
    }

    void Ungrab() {
        if (!grabWindow) return;
        XUngrabKeyboard(display, CurrentTime);
        XUngrabPointer(display, CurrentTime);
        grabWindow = 0;
    }

    // X keeps the cursor per window, so a change of visibility has to be applied to the existing
    // windows and again to a new one.
    void ApplyCursor(Window window) {
        XDefineCursor(display, window, cursorVisible ? arrowCursor : blankCursor);
    }

    bool IsOurs(Window window) { return window != None && ByWindow(window) != nullptr; }

    std::string Title(Window window) {
        std::string title;
        Atom type;
        int format;
        unsigned long count;
        unsigned long after;
        unsigned char* data = nullptr;
        // The UTF-8 title comes first and the older WM_NAME is the fallback. The length is in
        // 32-bit units, so 1024 reads at most 4096 bytes; count is in bytes because the items are
        // 8 bits wide.
        if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8String, &type, &format, &count,
                               &after, &data) == Success &&
            data && type == utf8String) {
            title.assign(reinterpret_cast<char*>(data), count);
        }
        if (data) XFree(data);
        if (title.empty()) {
            char* name = nullptr;
            if (XFetchName(display, window, &name) && name) {
                title = name;
                XFree(name);
            }
        }
        return title;
    }

    // Reads zero bytes of the property, since only its existence matters: the type comes back as
    // None when the window does not have it.
    bool HasWmState(Window window) {
        Atom type = None;
        int format;
        unsigned long count;
        unsigned long after;
        unsigned char* data = nullptr;
        const bool found = XGetWindowProperty(display, window, wmState, 0, 0, False, AnyPropertyType, &type,
                                              &format, &count, &after, &data) == Success &&
                           type != None;
        if (data) XFree(data);
        return found;
    }

    // Either half of WM_CLASS may match className, and a window without WM_CLASS fails if a class
    // was asked for. With both arguments null, every window matches.
    bool Matches(Window window, const char* className, const char* title) {
        if (className) {
            XClassHint hint = {};
            if (!XGetClassHint(display, window, &hint)) return false;
            const bool same = SameOrAny(hint.res_class, className) || SameOrAny(hint.res_name, className);
            if (hint.res_name) XFree(hint.res_name);
            if (hint.res_class) XFree(hint.res_class);
            if (!same) return false;
        }
        return !title || strcasecmp(Title(window).c_str(), title) == 0;
    }

    // A top-level window is a child of the root, or a window the window manager put
    // into a frame (it carries WM_STATE). Another program's preview, a child window,
    // is neither.
    Window Search(Window parent, int depth, const char* className, const char* title) {
        Window rootReturn;
        Window parentReturn;
        Window* children = nullptr;
        unsigned int count = 0;
        // A window that cannot be queried counts as having no match. Children come in stacking
        // order from the bottom, so among several matches at one level the lowest is met first.
        if (!XQueryTree(display, parent, &rootReturn, &parentReturn, &children, &count)) return 0;
        Window found = 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            const Window child = children[i];
            // Skips the whole subtree as well, so foreign windows placed inside ours are not
            // found.
            if (IsOurs(child)) continue;
            // Depth 0 means children of the root, which need no WM_STATE. Deeper windows do, and
            // the recursion stops at depth 2, so a client may sit up to two frames below a root
            // child.
            if ((depth == 0 || HasWmState(child)) && Matches(child, className, title)) {
                found = child;
            } else if (depth < 2) {
                found = Search(child, depth + 1, className, title);
            }
        }
        if (children) XFree(children);
        return found;
    }

    // Events for windows without an entry are dropped, which covers late events of windows already
    // destroyed.
    void Translate(const XEvent& event) {
        Entry* entry = ByWindow(event.xany.window);
        if (!entry) return;
        const HWND handle = entry->handle;
        switch (event.type) {
        case KeyPress:
            // Index 0 takes the unshifted keysym, so the A key gives 0x61 with or without Shift.
            // The receiver gets the low 16 bits of that keysym in wParam.
            DeliverNativeMessage(
                handle, WM_KEYDOWN,
                static_cast<WPARAM>(XLookupKeysym(const_cast<XKeyEvent*>(&event.xkey), 0) & 0xFFFF), 0);
            break;
        case ButtonPress: {
            static const UINT kButtons[] = {WM_LBUTTONDOWN, WM_MBUTTONDOWN, WM_RBUTTONDOWN};
            const unsigned int button = event.xbutton.button;
            // Buttons 1 to 3 index the table as left, middle and right. Higher numbers, which X
            // uses for the wheel, become WM_MOUSEWHEEL with a zero wParam.
            const UINT message = button >= 1 && button <= 3 ? kButtons[button - 1] : WM_MOUSEWHEEL;
            DeliverNativeMessage(handle, message, 0, PointParam(event.xbutton.x, event.xbutton.y));
            break;
        }
        case MotionNotify:
            // The cursor message precedes the move, as on Windows. Its low word 1 is the
            // client-area hit code and its high word names the mouse message behind it.
            DeliverNativeMessage(handle, WM_SETCURSOR, reinterpret_cast<WPARAM>(handle),
                                 static_cast<LPARAM>(MAKELONG(1, static_cast<WORD>(WM_MOUSEMOVE))));
            DeliverNativeMessage(handle, WM_MOUSEMOVE, 0, PointParam(event.xmotion.x, event.xmotion.y));
            break;
        case FocusOut: {
            // Focus changes caused by a grab starting or ending are not a real loss of focus, and
            // neither is a move to a child of this window.
            if (event.xfocus.mode != NotifyNormal && event.xfocus.mode != NotifyWhileGrabbed) break;
            if (event.xfocus.detail == NotifyInferior || event.xfocus.detail == NotifyPointer) break;
            Window focus = None;
            int revert;
            // The event does not say where the focus went, so the server is asked. A move between
            // two of our windows leaves the application active and sends nothing.
            XGetInputFocus(display, &focus, &revert);
            if (!IsOurs(focus)) DeliverNativeMessage(handle, WM_ACTIVATEAPP, 0, 0);
            break;
        }
        case Expose:
            // count tells how many Expose events of the same series follow, so one paint is
            // requested at the last of them.
            if (event.xexpose.count == 0) MarkForPaint(handle);
            break;
        case ConfigureNotify:
            NativeWindowResized(handle, event.xconfigure.width, event.xconfigure.height);
            break;
        case ClientMessage:
            // The window manager is only asking: WM_CLOSE is delivered and the window stays until
            // someone destroys it.
            if (event.xclient.message_type == wmProtocols &&
                static_cast<Atom>(event.xclient.data.l[0]) == wmDeleteWindow) {
                DeliverNativeMessage(handle, WM_CLOSE, 0, 0);
            }
            break;
        case DestroyNotify:
            if (event.xdestroywindow.window != entry->window) break;
            // The server ends the grabs along with their window, so only the record is cleared.
            // This must precede Forget, which invalidates entry; the handle was copied earlier for
            // the final call.
            if (grabWindow == entry->window) grabWindow = 0;
            Forget(entry->window);
            NativeWindowDestroyed(handle);
            break;
        default:
            break;
        }
    }
};

XlibWindowSystem::XlibWindowSystem() : state(std::make_unique<State>()) {}

// Windows and grabs are released while the connection is still open; closing it frees the cursors
// and whatever else the server holds for it.
XlibWindowSystem::~XlibWindowSystem() {
    if (!state->display) return;
    state->Ungrab();
    for (const State::Entry& e : state->entries)
        XDestroyWindow(state->display, e.window);
    XCloseDisplay(state->display);
}

// A second call after success changes nothing. A null name makes Xlib take the display from the
// environment.
bool XlibWindowSystem::Open() {
    if (state->display) return true;
    Display* display = XOpenDisplay(nullptr);
    if (!display) return false;
    XSetErrorHandler(CountError);
    State& s = *state;
    s.display = display;
    s.root = DefaultRootWindow(display);
    // False creates an atom that does not exist yet, so the atoms are usable even when no window
    // manager is running.
    s.wmProtocols = XInternAtom(display, "WM_PROTOCOLS", False);
    s.wmDeleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
    s.wmState = XInternAtom(display, "WM_STATE", False);
    s.netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    s.utf8String = XInternAtom(display, "UTF8_STRING", False);
    // The empty bitmap is both shape and mask, so the cursor draws no pixel and its colour does
    // not matter. The pixmap can be freed as soon as the cursor exists.
    static const char kEmpty[8] = {};
    const Pixmap empty = XCreateBitmapFromData(display, s.root, kEmpty, 8, 8);
    XColor black = {};
    s.blankCursor = XCreatePixmapCursor(display, empty, empty, &black, &black, 0, 0);
    XFreePixmap(display, empty);
    s.arrowCursor = XCreateFontCursor(display, XC_left_ptr);
    return true;
}

bool XlibWindowSystem::CreateWindow(const NativeWindowRequest& request) {
    State& s = *state;
    if (!s.display) return false;
    Window parent = s.root;
    // Only a Child is placed inside the parent window; other kinds with a parent still go under
    // the root. A foreign id is considered only when there is no parent handle.
    if (request.parent) {
        const State::Entry* owner = s.ByHandle(request.parent);
        if (owner && request.kind == NativeWindowKind::Child) parent = owner->window;
    } else if (request.foreign) {
        parent = static_cast<Window>(request.foreign);
    }

    const int errors = xErrors;
    XSetWindowAttributes attributes = {};
    attributes.background_pixel = BlackPixel(s.display, DefaultScreen(s.display));
    attributes.event_mask = KeyPressMask | ButtonPressMask | PointerMotionMask | ExposureMask |
                            StructureNotifyMask | FocusChangeMask;
    attributes.override_redirect = request.kind == NativeWindowKind::FullScreen ? True : False;
    const unsigned int width =
        static_cast<unsigned int>(std::max<LONG>(1, request.rect.right - request.rect.left));
    const unsigned int height =
        static_cast<unsigned int>(std::max<LONG>(1, request.rect.bottom - request.rect.top));
    const Window window = XCreateWindow(s.display, parent, request.rect.left, request.rect.top, width, height,
                                        0, CopyFromParent, InputOutput, CopyFromParent,
                                        CWBackPixel | CWEventMask | CWOverrideRedirect, &attributes);
    // Xlib picks the window id itself, so a nonzero id does not prove success. The sync is what
    // reveals, for instance, a foreign parent that has gone.
    if (s.Failed(errors) || !window) {
        if (window) XDestroyWindow(s.display, window);
        return false;
    }

    XClassHint hint;
    hint.res_name = const_cast<char*>(request.className);
    hint.res_class = const_cast<char*>(request.className);
    XSetClassHint(s.display, window, &hint);
    XStoreName(s.display, window, request.title);
    // The title is stored in both properties because readers may look at either, as Title does. It
    // must not be null, since its length is measured here.
    XChangeProperty(s.display, window, s.netWmName, s.utf8String, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(request.title),
                    static_cast<int>(std::strlen(request.title)));
    if (request.kind == NativeWindowKind::Ordinary) {
        // Without this protocol a window manager would typically cut the connection on close
        // instead of sending the message that becomes WM_CLOSE.
        XSetWMProtocols(s.display, window, &s.wmDeleteWindow, 1);
        XSizeHints* size = XAllocSizeHints();
        // Equal minimum and maximum sizes ask the window manager to keep the window from being
        // resized by the user.
        size->flags = PPosition | PSize | PMinSize | PMaxSize;
        size->x = request.rect.left;
        size->y = request.rect.top;
        size->width = size->min_width = size->max_width = static_cast<int>(width);
        size->height = size->min_height = size->max_height = static_cast<int>(height);
        XSetWMNormalHints(s.display, window, size);
        XFree(size);
    }
    s.ApplyCursor(window);
    // The entry must be there before Pump next runs, or the window's first events would be
    // dropped.
    s.entries.push_back({request.window, window, request.kind});
    XMapRaised(s.display, window);
    // Compares with the count saved before creation, so the property and map requests are covered
    // too. On failure both the entry and the X window are removed.
    if (s.Failed(errors)) {
        s.Forget(window);
        XDestroyWindow(s.display, window);
        XSync(s.display, False);
        return false;
    }
    // The first full-screen window takes the grabs and later ones leave them there. During a modal
    // box the grab is left to EndModal. A failed grab does not fail the creation.
    if (request.kind == NativeWindowKind::FullScreen && !s.grabWindow && s.modalDepth == 0) s.Grab(window);
    return true;
}

void XlibWindowSystem::DestroyWindow(HWND handle) {
    State& s = *state;
    const State::Entry* entry = s.ByHandle(handle);
    if (!entry) return;
    const Window window = entry->window;
    if (s.grabWindow == window) s.Ungrab();
    s.Forget(window);
    XDestroyWindow(s.display, window);
    XFlush(s.display);
}

bool XlibWindowSystem::MoveWindow(HWND handle, const RECT& rect) {
    State& s = *state;
    const State::Entry* entry = s.ByHandle(handle);
    if (!entry) return false;
    const int errors = xErrors;
    XMoveResizeWindow(s.display, entry->window, rect.left, rect.top,
                      static_cast<unsigned int>(std::max<LONG>(1, rect.right - rect.left)),
                      static_cast<unsigned int>(std::max<LONG>(1, rect.bottom - rect.top)));
    return !s.Failed(errors);
}

bool XlibWindowSystem::ForeignClientSize(std::uint64_t foreign, int* width, int* height) {
    State& s = *state;
    // X window ids fit in 32 bits, so larger values are turned away before a cast could pass them
    // on.
    if (!s.display || foreign == 0 || foreign > 0xFFFFFFFFu) return false;
    const int errors = xErrors;
    XWindowAttributes attributes = {};
    const Status ok = XGetWindowAttributes(s.display, static_cast<Window>(foreign), &attributes);
    // On failure width and height are left untouched.
    if (s.Failed(errors) || !ok) return false;
    *width = attributes.width;
    *height = attributes.height;
    return true;
}

std::uint64_t XlibWindowSystem::FindForeignWindow(const char* className, const char* title) {
    State& s = *state;
    if (!s.display) return 0;
    // Holding the server keeps the window tree from changing during the walk, but it stalls other
    // programs. The sync after the ungrab sends the release at once instead of leaving it in the
    // buffer.
    XGrabServer(s.display);
    const Window found = s.Search(s.root, 0, className, title);
    XUngrabServer(s.display);
    XSync(s.display, False);
    return found;
}

int XlibWindowSystem::Monitors(MonitorInfo* out, int capacity) {
    State& s = *state;
    if (!s.display || capacity <= 0) return 0;
    int count = 0;
    int eventBase;
    int errorBase;
    int major = 0;
    int minor = 0;
    // The monitor list needs RandR 1.5 or later; otherwise count stays 0 and the whole screen is
    // reported below.
    if (XRRQueryExtension(s.display, &eventBase, &errorBase) && XRRQueryVersion(s.display, &major, &minor) &&
        (major > 1 || (major == 1 && minor >= 5))) {
        int reported = 0;
        XRRMonitorInfo* monitors = XRRGetMonitors(s.display, s.root, True, &reported);
        std::vector<XRRMonitorInfo*> order;
        for (int i = 0; i < reported; ++i)
            order.push_back(&monitors[i]);
        // Stable sorting moves the primary forward and keeps the rest in server order: A, B
        // (primary), C becomes B, A, C.
        std::stable_sort(order.begin(), order.end(), [](const XRRMonitorInfo* a, const XRRMonitorInfo* b) {
            return a->primary > b->primary;
        });
        for (const XRRMonitorInfo* m : order) {
            if (count == capacity || m->width <= 0 || m->height <= 0) continue;
            MonitorInfo& info = out[count];
            info = {};
            char* name = XGetAtomName(s.display, m->name);
            std::snprintf(info.name, sizeof info.name, "%s", name ? name : "monitor");
            std::snprintf(info.description, sizeof info.description, "X11 monitor %s", info.name);
            if (name) XFree(name);
            info.rect = {m->x, m->y, m->x + m->width, m->y + m->height};
            // The first entry is marked primary even if the server named none, so there is exactly
            // one.
            info.primary = count == 0;
            ++count;
        }
        if (monitors) XRRFreeMonitors(monitors);
    }
    if (count == 0) {
        MonitorInfo& info = out[0];
        info = {};
        std::snprintf(info.name, sizeof info.name, "screen-%d", DefaultScreen(s.display));
        std::snprintf(info.description, sizeof info.description, "X11 screen");
        const Screen* screen = DefaultScreenOfDisplay(s.display);
        info.rect = {0, 0, WidthOfScreen(screen), HeightOfScreen(screen)};
        info.primary = true;
        count = 1;
    }
    return count;
}

void XlibWindowSystem::ShowCursor(bool visible) {
    State& s = *state;
    // Stored before the connection test, so a choice made before Open applies to windows created
    // later.
    s.cursorVisible = visible;
    if (!s.display) return;
    for (const State::Entry& e : s.entries)
        s.ApplyCursor(e.window);
    XFlush(s.display);
}

void XlibWindowSystem::PutImage(HWND handle, int x, int y, int width, int height,
                                const std::uint32_t* pixels) {
    State& s = *state;
    const State::Entry* entry = s.ByHandle(handle);
    if (!entry || width <= 0 || height <= 0) return;
    XWindowAttributes attributes = {};
    if (!XGetWindowAttributes(s.display, entry->window, &attributes)) return;
    // These depths are drawn from 32-bit pixels, matching the caller's format; at other depths
    // nothing is shown.
    if (attributes.depth != 24 && attributes.depth != 32) return;
    const std::size_t bytes = static_cast<std::size_t>(width) * height * 4;
    // XDestroyImage frees the pixel buffer together with the image, so it gets a malloc copy and
    // the caller keeps its own. If no image was made, the copy is freed by hand.
    char* data = static_cast<char*>(std::malloc(bytes));
    if (!data) return;
    std::memcpy(data, pixels, bytes);
    XImage* image =
        XCreateImage(s.display, attributes.visual, static_cast<unsigned int>(attributes.depth), ZPixmap, 0,
                     data, static_cast<unsigned int>(width), static_cast<unsigned int>(height), 32, 0);
    if (!image) {
        std::free(data);
        return;
    }
    const GC gc = XCreateGC(s.display, entry->window, 0, nullptr);
    XPutImage(s.display, entry->window, gc, image, 0, 0, x, y, static_cast<unsigned int>(width),
              static_cast<unsigned int>(height));
    XFreeGC(s.display, gc);
    XDestroyImage(image);
    XFlush(s.display);
}

void XlibWindowSystem::Pump() {
    State& s = *state;
    if (!s.display) return;
    while (XPending(s.display)) {
        XEvent event;
        XNextEvent(s.display, &event);
        s.Translate(event);
    }
}

void XlibWindowSystem::Wait(int timeoutMs, int wakeFd) {
    State& s = *state;
    if (!s.display) return;
    XFlush(s.display);
    // Events that an earlier sync already read into Xlib's queue no longer show on the socket, so
    // poll would sleep past them.
    if (XPending(s.display)) return;
    pollfd fds[2] = {{ConnectionNumber(s.display), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    // A negative wakeFd is left out by passing one descriptor. The result is not examined:
    // whatever ended the wait, the caller has to look for itself.
    poll(fds, wakeFd >= 0 ? 2 : 1, timeoutMs);
}

bool XlibWindowSystem::Native(HWND handle, void** display, unsigned long* nativeWindow) {
    const State::Entry* entry = state->ByHandle(handle);
    if (!entry) return false;
    *display = state->display;
    *nativeWindow = entry->window;
    return true;
}

// A message box must not sit behind the full-screen windows or wait for input they
// hold: while one is shown the grabs are released and the windows step to the bottom.
void XlibWindowSystem::BeginModal() {
    State& s = *state;
    // Only the outermost call acts; nested ones just raise the depth.
    if (!s.display || s.modalDepth++ > 0) return;
    s.Ungrab();
    for (const State::Entry& e : s.entries) {
        if (e.kind == NativeWindowKind::FullScreen) XLowerWindow(s.display, e.window);
    }
    XSync(s.display, False);
}

void XlibWindowSystem::EndModal() {
    State& s = *state;
    // An unmatched call is ignored, and the depth must fall back to 0 before anything is restored:
    // with two boxes open, the first EndModal only takes it from 2 to 1.
    if (!s.display || s.modalDepth == 0 || --s.modalDepth > 0) return;
    Window first = 0;
    for (const State::Entry& e : s.entries) {
        if (e.kind != NativeWindowKind::FullScreen) continue;
        XRaiseWindow(s.display, e.window);
        if (!first) first = e.window;
    }
    // Windows are raised in creation order, so the newest ends on top, while the grabs go to the
    // oldest full-screen window.
    if (first) s.Grab(first);
    XSync(s.display, False);
}
