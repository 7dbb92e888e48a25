#pragma once

// Window style bits the Create operations of the UI classes understand. Only WS_VISIBLE
// changes anything (the window is shown); the others are accepted for callers that pass
// the usual combinations.
enum WindowStyleBits : unsigned long {
    WS_CHILD = 0x40000000UL,
    WS_VISIBLE = 0x10000000UL,
    WS_BORDER = 0x00800000UL,
    WS_TABSTOP = 0x00010000UL,
};
