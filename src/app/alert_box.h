// Reports a fatal start-up problem: "ALERT:  " and the text on stderr, and a
// message box captioned "ALERT!" where a display exists to show one.
#pragma once

namespace corvale {

// printf-style; the text is cut to 2999 characters. Returns when the user has
// closed the box (at once when there is no box).
void AlertBox(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Whether AlertBox may open a message box (not in headless runs).
void SetAlertBoxEnabled(bool enabled);

}  // namespace corvale
