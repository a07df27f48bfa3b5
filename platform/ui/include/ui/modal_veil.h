// A veil over the program's other windows while a modal popup is up: every
// visible top-level window below the popup is tinted, and the popup's soft
// shadow falls on it, so the popup reads as a window above the page. The veil
// follows the popup's moves and size and goes with the object.
// UI thread only.
#pragma once

#include <memory>

#include "ui/types.h"

class CWnd;

struct VEIL_LOOK
{
    COLORREF tint = RGB(31, 41, 51);
    int tintAlpha = 64; // of 255
    COLORREF shadow = RGB(31, 41, 51);
    int shadowAlpha = 51;
    int shadowSize = 8; // pixels
};

class CModalVeil
{
public:
    CModalVeil(CWnd* popup, const VEIL_LOOK& look);
    ~CModalVeil();
    CModalVeil(const CModalVeil&) = delete;
    CModalVeil& operator=(const CModalVeil&) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> m;
};
