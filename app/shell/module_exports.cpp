/*
 * Connects the program to a component repository: start-up announces the module and its factories,
 * then fills global pointers with shared services, and shutdown hands those services back.
 * InitModule stores the repository in a slot that DoneModule reads later, so both work on the same
 * one. The session logger stands apart from that cycle: it comes into being on demand, and
 * start-up may give it a key from the configuration.
 */
#include "shell/module_exports.h"

#include "baselib/debugtools/debug_logger.h"
#include "baselib/debugtools/session_logger.h"
#include "baselib/lumcore/gcom.h"
#include "baselib/lumcore/ilocalization.h"
#include "baselib/lumcore/irootdir_factory.h"
#include "baselib/lumcore/isysconfig.h"
#include "baselib/lumcore/isysmodel.h"
#include "baselib/lumcore/ithread_server.h"
#include "baselib/lumcore/module_services.h"
#include "baselib/registration/factorymanager.h"

namespace
{

// Handed to the host by address; the program never reads or writes it.
struct MODULE_RECORD
{
    void* words[4];
};
MODULE_RECORD sModuleRecord = {};

const char16_t kModuleName[] = u"PELLORA";

template <class I> void Acquire(IREPOSITORY* repository, I*& slot)
{
    slot = repository->Get<I>();
}

// Without a repository nothing is released, but the slot still becomes null, so DoneModule can run
// after InitModule was given null.
template <class I> void GiveBack(IREPOSITORY* repository, I*& slot)
{
    if (repository != nullptr)
        repository->Release<I>(slot);
    slot = nullptr;
}

// The session log's key comes from the system configuration when it names
// one; the built-in key stays otherwise.
void ApplySessionLogKey()
{
    if (g_pSysConfig == nullptr)
        return;
    const WSTRING text = g_pSysConfig->GetString(u"debug", u"session_log_key", WSTRING());
    if (text.IsEmpty())
        return;
    auto* logger = static_cast<SESSION_LOGGER*>(LoggerFactory());
    if (!logger->SetCipherKeyText(text))
        DebugLog({"main", 2, __FILE__},
                 "debug/session_log_key is not 32 hexadecimal digits; the built-in key stays");
}

} // namespace

void InitModule(IREPOSITORY* repository)
{
    // Stored before the null test, so a null argument also clears the slot that DoneModule will
    // read.
    GetRepositorySlot() = repository;
    if (repository == nullptr)
        return;
    repository->AddModule(&sModuleRecord);
    DEBUG_LOGGER::GetInstance()->AddSink(new MODULE_LOG_SINK());

    PHASE_REGISTRY* phase0 = FACTORY_MANAGER::GetPhase(0, false);
    const FACTORY_RECORD* factories = phase0 != nullptr ? phase0->GetFactories() : nullptr;
    const int factoryCount = phase0 != nullptr ? phase0->GetFactoryCount() : 0;
    // The phase 0 factories are handed over twice, once under their phase number and once without
    // one. With no phase 0 registry both calls get a null table and a count of 0.
    repository->AddFactoriesTo(0, factories, factoryCount);
    repository->AddFactories(factories, factoryCount);

    int phaseCount = 0;
    PHASE_REGISTRY* const* table = FACTORY_MANAGER::GetPhaseTable(phaseCount);
    repository->AddInitPhases(table, PROGRAM_PHASES::NumberOfInitPhases);

    Acquire(repository, g_pCache);
    Acquire(repository, g_pThreadServer);
    Acquire(repository, g_pSysModel);
    Acquire(repository, g_pEventServer);
    Acquire(repository, g_pSysConfig);
    Acquire(repository, g_pProgramDirector);
    Acquire(repository, g_pRootDirFactory);
    Acquire(repository, GetLocalizationSlot());

    // Has to follow the acquisitions, because it reads g_pSysConfig and does nothing while that is
    // null.
    ApplySessionLogKey();
}

void DoneModule()
{
    IREPOSITORY* repository = GetRepositorySlot();
    GiveBack(repository, g_pThreadServer);
    GiveBack(repository, g_pSysModel);
    GiveBack(repository, g_pEventServer);
    GiveBack(repository, g_pSysConfig);
    GiveBack(repository, g_pProgramDirector);
    GiveBack(repository, g_pRootDirFactory);
    GiveBack(repository, GetLocalizationSlot());
    // The cache is acquired first and given back last, so it outlasts the other seven services.
    GiveBack(repository, g_pCache);
}

const char16_t* LoadModuleConfiguration()
{
    return kModuleName;
}

void* LoggerFactory()
{
    // A function-local static is made once even when threads race to it.
    static SESSION_LOGGER* logger = new SESSION_LOGGER();
    return static_cast<IRK_LOGGER*>(logger);
}
