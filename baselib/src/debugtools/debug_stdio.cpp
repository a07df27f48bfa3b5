// The redirectable stdio-like set: files and prints that go to the redirect
// (a test's or the host's sink) while one is set, to the real files otherwise.
#include "baselib/debugtools/crash_log.h"
#include "crash_log_internal.h"

#include "baselib/buffers/string_tmpl.h"
#include "baselib/debugtools/debug_logger.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>

using crash_log_detail::g_ConfiguredPath;
using crash_log_detail::g_Redirect;

namespace
{
// Never dereferenced: only compared.
char g_PlaceholderTarget;
// This value points at a single char and not at a stream, so a function that takes a FILE* has to
// test for it before the pointer goes to the C library.
FILE* Placeholder()
{
    return reinterpret_cast<FILE*>(&g_PlaceholderTarget);
}

// The redirect's share of a print: one piece of at most 1,023 characters.
int ToRedirect(const char* text, std::size_t length)
{
    // The redirect is loaded once into a local, so the test and the call see the same target even
    // if it is changed in between.
    const DEBUGTOOLS::OUTPUT_REDIRECT redirect = g_Redirect.load();
    if (!redirect)
        return 0;
    char piece[1024];
    // One byte stays free for the terminator: a length of 2,000 gives n = 1,023, which is also the
    // result.
    const std::size_t n = std::min<std::size_t>(length, sizeof piece - 1);
    std::memcpy(piece, text, n);
    piece[n] = 0;
    redirect(piece);
    return static_cast<int>(n);
}

// The folder keeps its trailing slash, so a file name can be appended directly: /opt/app/bin gives
// /opt/app/. The result is empty when the link cannot be read.
std::string ProgramFolder()
{
    char exe[4096];
    // readlink writes no terminator, so the string below is built from the returned length.
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return std::string();
    const std::string path(exe, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1);
}
} // namespace

namespace DEBUGTOOLS
{
FILE* Fopen(const char* name, const char* mode)
{
    // The redirect is tested before the arguments, so even a null name gives the placeholder while
    // one is set.
    if (g_Redirect.load())
        return Placeholder();
    return name && mode ? std::fopen(name, mode) : nullptr;
}
FILE* Fopen(const char16_t* name, const char* mode)
{
    if (g_Redirect.load())
        return Placeholder();
    // The converted temporary lives until the end of the full expression, so its c_str() stays
    // valid during the inner call.
    return name ? Fopen(WideToUtf8(WSTRING(name)).c_str(), mode) : nullptr;
}
FILE* Fopen(const char16_t* name, const char16_t* mode)
{
    if (g_Redirect.load())
        return Placeholder();
    return mode ? Fopen(name, WideToUtf8(WSTRING(mode)).c_str()) : nullptr;
}
FILE* Stdout()
{
    return g_Redirect.load() ? Placeholder() : stdout;
}
int Fclose(FILE* file)
{
    // The test is on the pointer and not on the redirect, so a placeholder can still be closed
    // after the redirect has gone.
    if (file == Placeholder())
        return 0;
    return file ? std::fclose(file) : EOF;
}
int FprintfV(FILE* file, const char* format, FORMAT_ARGS args)
{
    if (!file)
        return 0;
    if (file == Placeholder())
    {
        char buffer[1024];
        // The formatter's result is capped at 1,023, so ToRedirect never reads past the buffer.
        const std::size_t n =
            std::min(FormatToBufferV(buffer, sizeof buffer, format, args), sizeof buffer - 1);
        return ToRedirect(buffer, n);
    }
    const std::string text = FormatToStdV(format, args);
    // A real file gets the whole text without the piece limit, and the result is the number of
    // bytes written.
    return static_cast<int>(std::fwrite(text.data(), 1, text.size(), file));
}
int FprintfV(FILE* file, const char16_t* format, FORMAT_ARGS args)
{
    if (!file)
        return 0;
    if (file == Placeholder())
    {
        char16_t wide[1024];
        const std::size_t n = std::min(FormatToBufferV(wide, 1024, format, args), std::size_t(1023));
        char buffer[1024];
        // The redirect gets the low byte of each unit, so U+20AC arrives as 0xAC, while a real
        // file gets UTF-8.
        for (std::size_t i = 0; i < n; ++i)
            buffer[i] = static_cast<char>(wide[i] & 0xFF);
        return ToRedirect(buffer, n);
    }
    const std::u16string wide = FormatToStdV(format, args);
    const CSTRING text = WideToUtf8(wide.data(), static_cast<int>(wide.size()));
    return static_cast<int>(std::fwrite(text.c_str(), 1, static_cast<std::size_t>(text.length()), file));
}
int Fflush(FILE* file)
{
    // A null file reaches std::fflush, which then flushes all open output streams.
    return file == Placeholder() ? 0 : std::fflush(file);
}
int Fseek(FILE* file, long offset, int origin)
{
    if (file == Placeholder())
        return 0;
    return file ? std::fseek(file, offset, origin) : -1;
}
long Ftell(FILE* file)
{
    if (file == Placeholder())
        return 0;
    return file ? std::ftell(file) : -1;
}

FILE* OpenBesideProgram(const char16_t* name, bool append)
{
    if (g_Redirect.load())
        return Placeholder();
    if (!name)
        return nullptr;
    const std::string bare = WideToUtf8(WSTRING(name)).c_str();
    const char* mode = append ? "a" : "w";
    const std::string folder = ProgramFolder();
    // When the folder is unknown or the file cannot be opened there, the bare name is tried in the
    // current directory.
    if (!folder.empty())
        if (FILE* file = std::fopen((folder + bare).c_str(), mode))
            return file;
    return std::fopen(bare.c_str(), mode);
}

FILE* OpenCrashLog()
{
    if (g_Redirect.load())
        return Placeholder();
    // An unusable configured path is not final: the log then goes to crash.txt beside the program.
    // Both are opened for appending, so earlier reports stay.
    if (g_ConfiguredPath[0])
        if (FILE* file = std::fopen(g_ConfiguredPath, "a"))
            return file;
    return OpenBesideProgram(u"crash.txt", true);
}
} // namespace DEBUGTOOLS
