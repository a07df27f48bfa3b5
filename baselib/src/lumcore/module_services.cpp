/*
 * Defines the shared service pointers, all null until assigned; the localization one is also
 * handed out by reference, so callers can replace it.
 */
#include "baselib/lumcore/module_services.h"

ICACHE* g_pCache = nullptr;
ITHREAD_SERVER* g_pThreadServer = nullptr;
ISYSMODEL* g_pSysModel = nullptr;
IEVENT_SERVER* g_pEventServer = nullptr;
ISYSCONFIG* g_pSysConfig = nullptr;
IPROGRAM_DIRECTOR* g_pProgramDirector = nullptr;
IROOTDIR_FACTORY* g_pRootDirFactory = nullptr;
ILOCALIZATION* g_pLocalization = nullptr;

ILOCALIZATION*& GetLocalizationSlot()
{
    return g_pLocalization;
}
