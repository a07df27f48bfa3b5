// What the shop pages need of the offline pages: the folder of the active
// language's local pages, the test whether an address lies there, and the
// refresh of such a page just before the browser opens it. The shop pages
// reach them only through this interface; the program installs its
// implementation at start (SetWebOfflinePages), and until then a plain one
// answers, which writes a short page of its own when none is there.
// UI thread only. No Qt type appears here.
#pragma once

#include <string>

class IWebOfflinePages
{
public:
    virtual ~IWebOfflinePages() = default;

    // The offline folder of the active language: "<working folder>/html/<first
    // two characters of the language key>_<language id>/", ending in "/".
    virtual std::u16string GetOfflineFolder() = 0;
    // True when the address (a local path with either separator, or a file:
    // URL) lies inside the offline folder, letter case ignored.
    virtual bool IsOfflinePage(const std::u16string& address) = 0;
    // Called before the browser opens the offline page at path (a local path):
    // makes the file current for this program and language version, from its
    // template. A failure leaves whatever file is there.
    virtual void PrepareOfflinePage(const std::u16string& path) = 0;
};

// The installed implementation: the plain one until one is set (null restores it).
IWebOfflinePages& GetWebOfflinePages();
void SetWebOfflinePages(IWebOfflinePages* pages);

// The file names of the two local pages.
inline constexpr char16_t kOfflineHomePage[] = u"home.html";
inline constexpr char16_t kOfflineConnectErrorPage[] = u"connect_error.html";
