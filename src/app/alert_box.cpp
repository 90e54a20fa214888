// Alert box: stderr always, a message box when a desktop is there.
#include "app/alert_box.h"

#include <cstdarg>
#include <cstdio>

#include "app/platform.h"

namespace corvale {

namespace {

bool boxEnabled = true;

}  // namespace

void SetAlertBoxEnabled(bool enabled) {
    boxEnabled = enabled;
}

void AlertBox(const char* format, ...) {
    char text[3000];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    std::fputs("ALERT:  ", stderr);
    std::fputs(text, stderr);
    std::fflush(stderr);
    if (boxEnabled && DesktopAvailable()) ShowAlertBox("ALERT!", text);
}

}  // namespace corvale
