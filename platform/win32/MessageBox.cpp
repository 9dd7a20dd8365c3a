/*
 * Passes MessageBoxA calls to a replaceable function pointer, which is never null because
 * installing null puts the stderr writer back.
 */
#include "platform/win32/MessageBox.h"

#include <cstdio>

namespace {

int StderrMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT) {
    // A null pointer is undefined for %s, hence the empty strings.
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    return IDOK;
}

MessageBoxHost currentHost = StderrMessageBox;

} // namespace

int MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    return currentHost(owner, text, caption, type);
}

MessageBoxHost SetMessageBoxHost(MessageBoxHost host) {
    MessageBoxHost previous = currentHost;
    currentHost = host ? host : StderrMessageBox;
    return previous;
}
