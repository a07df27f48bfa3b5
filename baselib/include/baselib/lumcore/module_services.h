// The framework services the program's module keeps from InitModule to
// DoneModule, as process-wide globals: null at load, when the repository
// supplies none, and after DoneModule. Users must accept null.
#pragma once

#include "baselib/lumcore/gcom.h"

class ITHREAD_SERVER;
class ISYSMODEL;
class ISYSCONFIG;
class IROOTDIR_FACTORY;
class ILOCALIZATION;

// Services the module only holds; nothing of them is called.
class ICACHE
{
public:
    GCOM_INTERFACE_NAME(ICACHE)

protected:
    ~ICACHE() = default;
};

class IEVENT_SERVER
{
public:
    GCOM_INTERFACE_NAME(IEVENT_SERVER)

protected:
    ~IEVENT_SERVER() = default;
};

class IPROGRAM_DIRECTOR
{
public:
    GCOM_INTERFACE_NAME(IPROGRAM_DIRECTOR)

protected:
    ~IPROGRAM_DIRECTOR() = default;
};

extern ICACHE* g_pCache;
extern ITHREAD_SERVER* g_pThreadServer;
extern ISYSMODEL* g_pSysModel;
extern IEVENT_SERVER* g_pEventServer;
extern ISYSCONFIG* g_pSysConfig;
extern IPROGRAM_DIRECTOR* g_pProgramDirector;
extern IROOTDIR_FACTORY* g_pRootDirFactory;
extern ILOCALIZATION* g_pLocalization;

// The localisation slot itself, so every user reads the value current at its call.
ILOCALIZATION*& GetLocalizationSlot();
