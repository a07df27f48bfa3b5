/*
 * Registers the install model's two exit callbacks, which look up the install data and the
 * background jobs only when they run.
 */
#include "install_model/install_model_registration.h"

#include "install_model/background_jobs.h"
#include "install_model/install_data.h"
#include "shell/exit_steps.h"

void RegisterInstallModelExitSteps()
{
    SetExitSteps(
        "install model",
        []
        {
            if (g_InstallData != nullptr)
                g_InstallData->DropSpaceRequests();
        },
        [] { CBackgroundJobs::GetInstance().JoinAll(); });
}
