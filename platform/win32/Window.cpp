/*
 * Emulates the Win32 window calls on top of a replaceable WindowSystem, with the classes, windows,
 * timers and message queue held in plain globals without locks. The window system reports events
 * through DeliverNativeMessage, MarkForPaint and the NativeWindow functions, which change that
 * state. Take then picks the next message for GetMessageA, PeekMessageA and WaitMessage, and
 * DispatchMessageA hands it to the window's procedure. A class must be registered before its
 * windows are created. Procedures may create or destroy windows while they run, so records are
 * looked up again by handle after such calls.
 */
#include "platform/win32/Window.h"

#include "platform/win32/MemoryWindowSystem.h"
#include "platform/win32/Resources.h"
#include "platform/win32/Time.h"
#include "platform/win32/WindowSystem.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

namespace {

struct WindowClassRecord {
    std::string name;
    WNDPROC procedure;
    HCURSOR cursor;
};

// Records live in a vector, so a pointer from Find is good only until a window is added or
// forgotten. rect is in the program's coordinates: relative to the primary monitor for top-level
// windows, to the parent for children.
struct WindowRecord {
    HWND handle;
    std::string className;
    std::string title;
    WNDPROC procedure;
    HCURSOR classCursor;
    DWORD style;
    HWND parent; // one of ours: the parent of a child, the owner of a popup
    std::uint64_t foreignParent;
    RECT rect;
    bool needsPaint;
    bool destroying;
};

// due is a timeGetTime value that may wrap, so it is compared by signed difference and not with <
// or >.
struct Timer {
    HWND window;
    UINT_PTR id;
    UINT interval;
    DWORD due;
};

// Our handles lie above 2^32, so they never meet another program's window ids.
constexpr std::uintptr_t kFirstHandle = std::uintptr_t{1} << 32;

std::vector<WindowClassRecord> classes;
std::vector<WindowRecord> windows;
std::deque<MSG> queue;
std::vector<Timer> timers;
// Counts up and is not reset, not even by ResetWindowState, so a stale handle cannot match a newer
// window.
std::uintptr_t nextHandle = kFirstHandle;
// Quitting is a flag and not a queue entry, which lets Take hold WM_QUIT back until no queued
// message matches.
bool quitPosted = false;
int quitCode = 0;
HCURSOR currentCursor = nullptr;
int signalPipe[2] = {-1, -1};
// Set when a window went away under a wait, so that WaitMessage returns to its caller.
bool windowLost = false;

MemoryWindowSystem& BuiltInWindowSystem() {
    static MemoryWindowSystem system;
    return system;
}

// Null means that the built-in memory system is in use.
WindowSystem* installedSystem = nullptr;

bool SameText(const std::string& a, LPCSTR b) {
    return strcasecmp(a.c_str(), b) == 0;
}

WindowRecord* Find(HWND window) {
    for (WindowRecord& record : windows) {
        if (record.handle == window) return &record;
    }
    return nullptr;
}

const WindowClassRecord* FindClass(LPCSTR name) {
    if (!name || IS_INTRESOURCE(name)) return nullptr;
    for (const WindowClassRecord& record : classes) {
        if (SameText(record.name, name)) return &record;
    }
    return nullptr;
}

// An HWND that is not in our list may carry another program's window id; this recovers the number.
std::uint64_t ForeignId(HWND window) {
    return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(window));
}

// A null window accepts messages for every window and for none. Only 0 for both limits turns the
// range off; otherwise both ends are inclusive.
bool Matches(const MSG& msg, HWND window, UINT filterMin, UINT filterMax) {
    if (window && msg.hwnd != window) return false;
    if (filterMin == 0 && filterMax == 0) return true;
    return msg.message >= filterMin && msg.message <= filterMax;
}

MSG MakeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MSG msg = {};
    msg.hwnd = window;
    msg.message = message;
    msg.wParam = wParam;
    msg.lParam = lParam;
    msg.time = timeGetTime();
    return msg;
}

// The first window made: the main window of the program.
HWND FirstWindow() {
    for (const WindowRecord& record : windows) {
        if (!record.destroying) return record.handle;
    }
    return nullptr;
}

// Runs as a signal handler, so it does no more than write a byte, which is allowed there; the
// queue is touched later by TakeSignals. errno is restored because the interrupted code may be
// about to read it.
void OnCloseSignal(int) {
    const int saved = errno;
    const char byte = 1;
    if (write(signalPipe[1], &byte, 1) < 0) {
        // A full pipe already holds a close request.
    }
    errno = saved;
}

// Drains the pipe, so several signals that arrived since the last call become one WM_CLOSE. The
// read end is non-blocking, which ends the loop once the pipe is empty. Without a window to close,
// the program is told to quit with code 0.
void TakeSignals() {
    if (signalPipe[0] < 0) return;
    char bytes[16];
    bool received = false;
    while (read(signalPipe[0], bytes, sizeof bytes) > 0)
        received = true;
    if (!received) return;
    if (HWND window = FirstWindow()) {
        queue.push_back(MakeMessage(window, WM_CLOSE, 0, 0));
    } else {
        PostQuitMessage(0);
    }
}

// Time in milliseconds until the next timer is due, 0 when one is due, -1 without timers.
int NextTimerDelay() {
    if (timers.empty()) return -1;
    const DWORD now = timeGetTime();
    int delay = -1;
    for (const Timer& timer : timers) {
        // The unsigned difference read as signed survives the clock's wrap: due 0x00000010 and now
        // 0xFFFFFFF0 give 32 ms left. An overdue timer gives a negative number, which becomes 0.
        const std::int32_t left = static_cast<std::int32_t>(timer.due - now);
        const int wait = left > 0 ? left : 0;
        if (delay < 0 || wait < delay) delay = wait;
    }
    return delay;
}

// Takes the next message for the filter, in Win32's order: posted and input messages,
// WM_QUIT, paints, due timers.
bool Take(MSG* msg, HWND window, UINT filterMin, UINT filterMax, bool remove) {
    // Both run before the queue is searched, so that whatever they add can be returned by this
    // same call.
    CurrentWindowSystem().Pump();
    TakeSignals();
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        if (!Matches(*it, window, filterMin, filterMax)) continue;
        *msg = *it;
        if (remove) queue.erase(it);
        return true;
    }
    // WM_QUIT is returned whatever the window and range filters say.
    if (quitPosted) {
        *msg = MakeMessage(nullptr, WM_QUIT, static_cast<WPARAM>(quitCode), 0);
        if (remove) quitPosted = false;
        return true;
    }
    // Taking a paint message does not clear needsPaint, even with remove set; DefWindowProcA does
    // that. A procedure that does not pass WM_PAINT on is offered it again and again, ahead of the
    // timers.
    for (const WindowRecord& record : windows) {
        if (!record.needsPaint) continue;
        const MSG paint = MakeMessage(record.handle, WM_PAINT, 0, 0);
        if (!Matches(paint, window, filterMin, filterMax)) continue;
        *msg = paint;
        return true;
    }
    const DWORD now = timeGetTime();
    for (Timer& timer : timers) {
        if (static_cast<std::int32_t>(timer.due - now) > 0) continue;
        const MSG tick = MakeMessage(timer.window, WM_TIMER, timer.id, 0);
        if (!Matches(tick, window, filterMin, filterMax)) continue;
        *msg = tick;
        // The next tick counts from now and not from the old due time, so ticks missed during a
        // long pause are not made up: a 10 ms timer taken 35 ms late fires once and is next due 10
        // ms later.
        if (remove) timer.due = now + timer.interval;
        return true;
    }
    return false;
}

// The procedure may add or remove windows, which can leave the record reference dangling, so
// callers must not use it after this returns.
LRESULT Send(WindowRecord& record, UINT message, WPARAM wParam, LPARAM lParam) {
    return record.procedure(record.handle, message, wParam, lParam);
}

// Drops the window's timers and queued messages along with its record, so that nothing is
// delivered to a dead handle. It sends no message and does not touch the native window.
void Forget(HWND window) {
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [window](const WindowRecord& r) { return r.handle == window; }),
                  windows.end());
    timers.erase(
        std::remove_if(timers.begin(), timers.end(), [window](const Timer& t) { return t.window == window; }),
        timers.end());
    queue.erase(
        std::remove_if(queue.begin(), queue.end(), [window](const MSG& m) { return m.hwnd == window; }),
        queue.end());
}

// Sends WM_DESTROY, takes the owned and child windows with it, then lets go of the
// native window when it still exists.
void Destroy(HWND window, bool nativeAlive) {
    WindowRecord* record = Find(window);
    if (!record || record->destroying) return;
    // Set before WM_DESTROY goes out, so a DestroyWindow call from within the procedure ends at
    // the check above instead of recursing. The record itself stays until Forget, so the procedure
    // can still use its handle.
    record->destroying = true;
    Send(*record, WM_DESTROY, 0, 0);
    // The handles are copied first because each nested Destroy erases from windows, which would
    // break a loop over it. A dependant that is already gone by its turn is skipped by the Find at
    // the top.
    std::vector<HWND> dependants;
    for (const WindowRecord& other : windows) {
        if (other.parent == window) dependants.push_back(other.handle);
    }
    for (HWND dependant : dependants)
        Destroy(dependant, nativeAlive);
    if (nativeAlive) CurrentWindowSystem().DestroyWindow(window);
    Forget(window);
}

} // namespace

// Top-level positions are given relative to the first monitor reported. With its corner at (1920,
// 0), a window asked for at x = 10 is placed natively at 1930. Without a monitor the origin is (0,
// 0).
POINT DesktopOrigin() {
    MonitorInfo primary = {};
    if (CurrentWindowSystem().Monitors(&primary, 1) < 1) return {0, 0};
    return {primary.rect.left, primary.rect.top};
}

WindowSystem& CurrentWindowSystem() {
    return installedSystem ? *installedSystem : BuiltInWindowSystem();
}

// Null goes back to the built-in system. The pointer is not owned, so the system must outlive its
// use here; the returned one can be passed back later to restore it.
WindowSystem* SetWindowSystem(WindowSystem* system) {
    WindowSystem* previous = installedSystem;
    installedSystem = system;
    return previous;
}

void DeliverNativeMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (!Find(window)) return;
    MSG msg = MakeMessage(window, message, wParam, lParam);
    // The halves of lParam are read as signed 16-bit numbers, so positions left of or above the
    // window stay negative: 0xFFFB000A gives x = 10, y = -5.
    msg.pt.x = static_cast<LONG>(static_cast<std::int16_t>(LOWORD(static_cast<std::uintptr_t>(lParam))));
    msg.pt.y = static_cast<LONG>(static_cast<std::int16_t>(HIWORD(static_cast<std::uintptr_t>(lParam))));
    queue.push_back(msg);
}

void MarkForPaint(HWND window) {
    if (WindowRecord* record = Find(window)) record->needsPaint = true;
}

// For a window that the native side has already removed: WM_DESTROY is still sent, but no native
// destroy is asked for, neither for it nor for its dependants.
void NativeWindowDestroyed(HWND window) {
    Destroy(window, false);
    windowLost = true;
}

void NativeWindowResized(HWND window, int width, int height) {
    if (WindowRecord* record = Find(window)) {
        record->rect.right = record->rect.left + width;
        record->rect.bottom = record->rect.top + height;
    }
}

// Returns 0 for a missing procedure or name, a numeric name, or a name already registered in any
// case. The first class gets 0xC001. Windows are created by class name, since FindClass refuses
// numbers.
ATOM RegisterClassA(const WNDCLASSA* windowClass) {
    if (!windowClass || !windowClass->lpfnWndProc || !windowClass->lpszClassName) return 0;
    if (IS_INTRESOURCE(windowClass->lpszClassName) || FindClass(windowClass->lpszClassName)) return 0;
    classes.push_back({windowClass->lpszClassName, windowClass->lpfnWndProc, windowClass->hCursor});
    return static_cast<ATOM>(0xC000 + classes.size());
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, LPVOID menu, HINSTANCE instance, LPVOID param) {
    const WindowClassRecord* windowClass = FindClass(className);
    if (!windowClass) return nullptr;
    if ((style & WS_CHILD) && !parent) return nullptr;

    WindowRecord record = {};
    record.handle = reinterpret_cast<HWND>(nextHandle++);
    record.className = windowClass->name;
    record.title = windowName ? windowName : "";
    record.procedure = windowClass->procedure;
    record.classCursor = windowClass->cursor;
    record.style = style;
    record.rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    // A parent of ours is stored for children and popups alike. An unknown parent is taken as
    // another program's window for a child, and dropped for a popup.
    if (parent && Find(parent)) {
        record.parent = parent;
    } else if (parent && (style & WS_CHILD)) {
        record.foreignParent = ForeignId(parent);
    }

    NativeWindowRequest request = {};
    const POINT origin = DesktopOrigin();
    if (!(style & WS_CHILD)) {
        request.rect = {x + origin.x, y + origin.y, record.rect.right + origin.x,
                        record.rect.bottom + origin.y};
    } else {
        request.rect = record.rect;
    }
    // The text pointers refer to the local record, so they hold only until this function returns.
    request.window = record.handle;
    request.className = record.className.c_str();
    request.title = record.title.c_str();
    // WS_CHILD is tested first, so a window with both styles is a child; any other WS_POPUP window
    // fills the screen.
    request.kind = (style & WS_CHILD)   ? NativeWindowKind::Child
                   : (style & WS_POPUP) ? NativeWindowKind::FullScreen
                                        : NativeWindowKind::Ordinary;
    request.parent = record.parent;
    request.foreign = record.foreignParent;
    // The record is listed before the native window is made, so that a resize or paint report
    // during creation finds it. If creation fails it is forgotten without WM_DESTROY.
    windows.push_back(record);
    if (!CurrentWindowSystem().CreateWindow(request)) {
        Forget(record.handle);
        return nullptr;
    }
    const HWND handle = record.handle;
    MarkForPaint(handle);

    CREATESTRUCTA create = {};
    create.lpCreateParams = param;
    create.hInstance = instance;
    create.hMenu = menu;
    create.hwndParent = parent;
    create.x = x;
    create.y = y;
    create.cx = width;
    create.cy = height;
    create.style = static_cast<LONG>(style);
    create.lpszName = windowName;
    create.lpszClass = className;
    create.dwExStyle = exStyle;
    // Looked up by handle because the local record is only a copy. A result of -1 from WM_CREATE
    // refuses the window, which is then destroyed in the usual way, WM_DESTROY included.
    if (Send(*Find(handle), WM_CREATE, 0, reinterpret_cast<LPARAM>(&create)) == -1) {
        DestroyWindow(handle);
        return nullptr;
    }
    // The procedure may have destroyed its own window during WM_CREATE, in which case the caller
    // gets null.
    return Find(handle) ? handle : nullptr;
}

BOOL DestroyWindow(HWND window) {
    if (!Find(window)) return FALSE;
    Destroy(window, true);
    return TRUE;
}

BOOL IsWindow(HWND window) {
    const WindowRecord* record = Find(window);
    return record && !record->destroying;
}

// Procedures pass on what they do not handle. WM_CLOSE destroys the window only here, so a
// procedure that keeps the message to itself keeps its window open.
LRESULT DefWindowProcA(HWND window, UINT message, WPARAM wParam, LPARAM) {
    WindowRecord* record = Find(window);
    if (!record) return 0;
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_PAINT:
        record->needsPaint = false;
        return 0;
    case WM_SETCURSOR:
        SetCursor(record->classCursor);
        return TRUE;
    case WM_SYSCOMMAND:
        // The low four bits are masked off before the comparison, so 0xF063 still counts as
        // SC_CLOSE (0xF060). The close goes through the window's own procedure, which can thus
        // refuse it.
        if ((wParam & 0xFFF0) == SC_CLOSE) Send(*record, WM_CLOSE, 0, 0);
        return 0;
    default:
        return 0;
    }
}

BOOL GetClientRect(HWND window, RECT* rect) {
    if (!window || !rect) return FALSE;
    if (const WindowRecord* record = Find(window)) {
        *rect = {0, 0, record->rect.right - record->rect.left, record->rect.bottom - record->rect.top};
        return TRUE;
    }
    // A handle that is not ours is tried as another program's window, such as one FindWindowA
    // returned.
    int width = 0;
    int height = 0;
    if (!CurrentWindowSystem().ForeignClientSize(ForeignId(window), &width, &height)) return FALSE;
    *rect = {0, 0, width, height};
    return TRUE;
}

// The window manager draws the frame around an X window, so the client rectangle and
// the window rectangle are the same.
BOOL AdjustWindowRect(RECT* rect, DWORD, BOOL) {
    return rect ? TRUE : FALSE;
}

// The unnamed order and flag arguments have no effect, so callers must always give the full
// position and size. Negative sizes become 0.
BOOL SetWindowPos(HWND window, HWND, int x, int y, int width, int height, UINT) {
    WindowRecord* record = Find(window);
    if (!record) return FALSE;
    const RECT rect = {x, y, x + std::max(width, 0), y + std::max(height, 0)};
    const POINT origin = (record->style & WS_CHILD) ? POINT{0, 0} : DesktopOrigin();
    const RECT native = {rect.left + origin.x, rect.top + origin.y, rect.right + origin.x,
                         rect.bottom + origin.y};
    if (!CurrentWindowSystem().MoveWindow(window, native)) return FALSE;
    // Stored only after the native move succeeded, and without the monitor origin, so that rect
    // stays in the program's coordinates.
    record->rect = rect;
    return TRUE;
}

// Our own top-level windows come first, then those of other programs. A null class or title
// matches anything; both are compared without regard to case.
HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    for (const WindowRecord& record : windows) {
        if ((record.style & WS_CHILD) || record.destroying) continue;
        if (className && !SameText(record.className, className)) continue;
        if (windowName && !SameText(record.title, windowName)) continue;
        return record.handle;
    }
    const std::uint64_t foreign = CurrentWindowSystem().FindForeignWindow(className, windowName);
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(foreign));
}

// A null window is allowed: the message is queued, but DispatchMessageA ignores it, so the message
// loop has to handle it itself.
BOOL PostMessageA(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (window && !Find(window)) return FALSE;
    queue.push_back(MakeMessage(window, message, wParam, lParam));
    return TRUE;
}

void PostQuitMessage(int exitCode) {
    quitPosted = true;
    quitCode = exitCode;
}

// Returns 0 for WM_QUIT and -1 for a null msg or a filter window that does not exist or vanishes
// during the wait. As -1 is nonzero, a loop has to test for it separately.
BOOL GetMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax) {
    if (!msg || (window && !Find(window))) return -1;
    while (!Take(msg, window, filterMin, filterMax, true)) {
        if (window && !Find(window)) return -1;
        CurrentWindowSystem().Wait(NextTimerDelay(), signalPipe[0]);
    }
    return msg->message == WM_QUIT ? 0 : 1;
}

BOOL PeekMessageA(MSG* msg, HWND window, UINT filterMin, UINT filterMax, UINT removeFlags) {
    if (!msg) return FALSE;
    return Take(msg, window, filterMin, filterMax, (removeFlags & PM_REMOVE) != 0) ? TRUE : FALSE;
}

BOOL WaitMessage() {
    MSG msg;
    // Cleared before the first Take, because pumping there can already report a lost window.
    // Without the flag the wait would go on although the caller's window is gone.
    windowLost = false;
    while (!Take(&msg, nullptr, 0, 0, false) && !windowLost) {
        CurrentWindowSystem().Wait(NextTimerDelay(), signalPipe[0]);
    }
    return TRUE;
}

// Nothing reads character messages, so there is nothing to translate.
BOOL TranslateMessage(const MSG*) {
    return FALSE;
}

LRESULT DispatchMessageA(const MSG* msg) {
    if (!msg || !msg->hwnd) return 0;
    WindowRecord* record = Find(msg->hwnd);
    if (!record) return 0;
    return Send(*record, msg->message, msg->wParam, msg->lParam);
}

// A timer with the same window and id is restarted with the new interval, not added twice. The
// callback is ignored; ticks arrive as WM_TIMER with the id in wParam.
UINT_PTR SetTimer(HWND window, UINT_PTR id, UINT elapse, TIMERPROC) {
    if (!Find(window)) return 0;
    const DWORD due = timeGetTime() + elapse;
    for (Timer& timer : timers) {
        if (timer.window == window && timer.id == id) {
            timer.interval = elapse;
            timer.due = due;
            return id;
        }
    }
    timers.push_back({window, id, elapse, due});
    return id;
}

BOOL KillTimer(HWND window, UINT_PTR id) {
    const auto it = std::find_if(timers.begin(), timers.end(),
                                 [&](const Timer& t) { return t.window == window && t.id == id; });
    if (it == timers.end()) return FALSE;
    timers.erase(it);
    return TRUE;
}

HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
    return name == IDC_ARROW ? reinterpret_cast<HCURSOR>(const_cast<char*>(IDC_ARROW)) : nullptr;
}

// The handle is just the resource name passed through, given only when the executable holds such
// an icon group.
HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    return FindResourceA(instance, name, RT_GROUP_ICON) ? reinterpret_cast<HICON>(const_cast<char*>(name))
                                                        : nullptr;
}

HGDIOBJ GetStockObject(int object) {
    return object == BLACK_BRUSH ? reinterpret_cast<HGDIOBJ>(static_cast<std::uintptr_t>(0x10 + object))
                                 : nullptr;
}

// Only shown or hidden is passed on: null hides the cursor, any other handle shows it.
HCURSOR SetCursor(HCURSOR cursor) {
    const HCURSOR previous = currentCursor;
    currentCursor = cursor;
    CurrentWindowSystem().ShowCursor(cursor != nullptr);
    return previous;
}

bool InstallCloseSignals() {
    // The pipe must exist before the handlers that write to it, and a second call reuses it.
    // Non-blocking ends keep the handler from stalling on a full pipe and TakeSignals on an empty
    // one.
    if (signalPipe[0] < 0 && pipe2(signalPipe, O_NONBLOCK | O_CLOEXEC) != 0) return false;
    struct sigaction action = {};
    action.sa_handler = OnCloseSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signalNumber : {SIGTERM, SIGINT, SIGHUP}) {
        if (sigaction(signalNumber, &action, nullptr) != 0) return false;
    }
    return true;
}

int CloseSignalFd() {
    return signalPipe[0];
}

// Drops everything without sending WM_DESTROY or destroying native windows. The installed window
// system and the signal pipe stay as they are.
void ResetWindowState() {
    while (!windows.empty())
        Forget(windows.front().handle);
    classes.clear();
    queue.clear();
    timers.clear();
    quitPosted = false;
    quitCode = 0;
    currentCursor = nullptr;
}
