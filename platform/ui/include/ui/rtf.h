// A reader for the rich-text (RTF) subset the licence files use, turned into HTML for the rich edit.
#pragma once

#include <string>
#include <string_view>

namespace ui_rtf
{
// Whether a text is RTF (it opens with "{\rtf").
bool LooksLikeRtf(std::u16string_view text);

// The document as HTML: paragraphs with their alignment, bold, italic, underline, font sizes, colours from
// the colour table, Unicode and code-page escapes (Windows-1252), and HYPERLINK fields as links. Text is
// read as bytes widened one to one, as the rich edit gets it. Malformed input yields what could be read;
// groups nested deeper than a fixed bound share the state of the last one kept.
std::u16string RtfToHtml(std::u16string_view rtf);
} // namespace ui_rtf
