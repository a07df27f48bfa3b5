// What assistive technology reads from the layer's windows: each window's name, role and state through
// Qt's accessibility bus. A window's name is its own accessible name when one was given, else the text
// it shows, which the application may tell apart from the text it holds (a pack key shows translated).
// Grids expose their rows and cells, tab rows their tabs. UI thread only.
#pragma once

#include <string>

class CWnd;

namespace ui_access
{
// The text a window shows for the text it holds; the layer's own answer drops mnemonic marks only.
using TEXT_HOOK = std::u16string (*)(const CWnd& wnd, const std::u16string& text);
void SetTextHook(TEXT_HOOK hook);
// The text shown for text held by the window, through the hook (mnemonic "&" marks dropped).
std::u16string ShownText(const CWnd& wnd, const std::u16string& text);

// A name of its own for a window whose text is not what it shows (a picture, a drawn label); it may hold
// pack keys, shown through the hook when read; empty gives the window's text back its place.
void SetName(CWnd& wnd, const std::u16string& name);
// The name assistive technology reads for the window.
std::u16string NameOf(const CWnd& wnd);

// Puts the layer's interfaces in front of Qt's own (AfxEnsureUiApplication calls it; once is enough).
void Install();
} // namespace ui_access
