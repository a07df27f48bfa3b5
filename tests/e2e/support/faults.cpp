/*
 * Mounts a small tmpfs over a folder, fills a volume on demand, and runs an armed action from an
 * event that arrives off the Qt application's thread.
 */
#include "faults.h"

#include <gtest/gtest.h>
#include <sys/mount.h>

#include <QCoreApplication>
#include <QThread>

#include <fstream>
#include <string>

#include "baselib/callbacks/member_functor.h"

namespace fs = std::filesystem;

namespace e2e
{

void MountSmallVolume(const fs::path& folder, const char* size)
{
    // The mount will hide the folder's content, so it waits in a sibling folder and is copied onto
    // the new volume.
    const fs::path aside = folder.string() + "-aside";
    fs::create_directories(folder);
    fs::rename(folder, aside);
    fs::create_directories(folder);
    const std::string options = std::string("size=") + size;
    ASSERT_EQ(::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()), 0) << "needs root";
    fs::copy(aside, folder, fs::copy_options::recursive);
    fs::remove_all(aside);
}

void FillVolume(const fs::path& folder, uintmax_t keep)
{
    // With 10 MB available and keep at 4 MB the filler takes 6 MB.
    const uintmax_t free = fs::space(folder).available;
    std::ofstream(folder / "filler.bin", std::ios::binary) << std::string(free > keep ? free - keep : 0, 'f');
}

MIDWAY::MIDWAY(std::initializer_list<ZEVEventType> events, std::function<void()> action, bool armed)
    : mAction(std::move(action)), mArmed(armed)
{
    for (ZEVEventType id : events)
        mHub.Subscribe(nullptr, id, MakeMemberFunctor(this, &MIDWAY::OnEvent), false);
}

MIDWAY::~MIDWAY()
{
    mHub.UnsubscribeAll();
}

ZEVSTATUS MIDWAY::OnEvent(ZEVEventType, intptr_t, uintptr_t)
{
    // The atomic exchange lets one event through per arming, even with several threads.
    if (mAction && mArmed.exchange(false) &&
        QThread::currentThread() != QCoreApplication::instance()->thread())
        mAction();
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

} // namespace e2e
