// The texts assistive technology reads: a skinned control's caption as its renderer shows it, any other
// window's text with its pack keys translated, as the window layer's accessibility asks for them.
#pragma once

// Hands the window layer the program's translation of window texts (once, at the start).
void InstallAccessibleNames();
