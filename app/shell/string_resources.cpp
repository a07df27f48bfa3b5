/*
 * Enters the shell's four fixed texts in the resource table under their IDS_ numbers. The call has
 * to come before the first lookup of one of them.
 */
#include "shell/string_resources.h"

#include <mutex>

#include "ui/menu.h"

void RegisterShellStrings()
{
    // With call_once a later call does nothing, and a call made while the first is still running
    // waits for it, so every caller returns with all four texts registered.
    static std::once_flag once;
    std::call_once(
        once,
        []
        {
            // The title is plain text, while the three below are wrapped in {: and :} marks.
            RegisterStringResource(IDS_APP_TITLE, u"Vellicor");
            RegisterStringResource(IDS_SELFUPDATE_CAPTION, u"{:Quorvex Pellora Update:}");
            RegisterStringResource(IDS_SELFUPDATE_TEXT,
                                   u"{:An updated version of Quorvex Pellora is available.\n\nWe recommend "
                                   u"you to download and install the "
                                   u"update, as it brings you software error corrections and new features as "
                                   u"well.\n\n\nDo you want to "
                                   u"download and install the update now?:}");
            RegisterStringResource(
                IDS_SELFUPDATE_NO_RIGHTS,
                u"{:An updated version of Quorvex Pellora is available.\n\nWe recommend you to download and "
                u"install the "
                u"update, as it brings you software error corrections and new features as well.\n\nYou have "
                u"no access "
                u"rights on the installation directory!\n\n\nPlease, contact your system administrator!:}");
        });
}
