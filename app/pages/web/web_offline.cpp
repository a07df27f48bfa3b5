#include "pages/web/web_offline.h"

#include "pages/web/offline_pages.h"

namespace
{
// The program's offline pages, generated from the skin's templates.
COfflinePages& ProgramPages()
{
    static COfflinePages pages;
    return pages;
}

IWebOfflinePages*& Installed()
{
    static IWebOfflinePages* pages = nullptr;
    return pages;
}
} // namespace

IWebOfflinePages& GetWebOfflinePages()
{
    return Installed() != nullptr ? *Installed() : ProgramPages();
}

void SetWebOfflinePages(IWebOfflinePages* pages)
{
    Installed() = pages;
}
