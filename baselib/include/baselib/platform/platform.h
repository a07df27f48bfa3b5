// Platform helpers: the central message box with its hooks.
//
// The base library draws no window: the UI layer installs the replacement
// that shows the box. Without a hook the text goes to standard error and the
// result is IDOK, so a headless process never blocks on a box nobody sees.
#pragma once

// Box types and results as the system defines them.
inline constexpr unsigned MB_OK = 0x0;
inline constexpr unsigned MB_OKCANCEL = 0x1;
inline constexpr unsigned MB_YESNO = 0x4;
inline constexpr unsigned MB_ICONERROR = 0x10;
inline constexpr unsigned MB_ICONQUESTION = 0x20;
inline constexpr unsigned MB_ICONWARNING = 0x30;
inline constexpr unsigned MB_ICONINFORMATION = 0x40;
inline constexpr unsigned MB_TOPMOST = 0x40000;
inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

using MESSAGE_BOX_FUNCTION = int (*)(const char16_t* text, const char16_t* caption, unsigned type);
using MESSAGE_HOOK = void (*)(const char16_t* text);
using NOTIFY_HOOK = void (*)(int, int);

// The crash client hears the text first, then the message hook; with either
// hook set the replacement's result (0 without one) is returned and no box shows.
int PlatformMessageBox(const char16_t* text, const char16_t* caption, unsigned type);
void SetMessageHook(MESSAGE_HOOK hook);
void SetMessageBoxReplacement(MESSAGE_BOX_FUNCTION replacement);
void SetNotifyHook(NOTIFY_HOOK hook);
void Notify(int a, int b);
