// The document and its child frame in a main window, on the program's module
// (English pack, configuration, registry in a temporary folder). Each test
// opens a fresh document; events of chosen ids are recorded as they are fired.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "../pages_windows/program_fixture.h"
#include "backend/zevr_events.h"
#include "baselib/lumcore/autogcom.h"
#include "pages/framework/ext_splitter.h"
#include "pages/framework/page_factory.h"
#include "registry/iregistry.h"
#include "shell/main_app_control.h"
#include "shell/main_doc.h"
#include "shell/popup_launcher.h"
#include "shell/splitter_frame.h"
#include "shell/view_manager.h"

namespace views_test
{
// The second event argument is not kept, so a test that needs it has to extend this record and
// Invoke.
struct FIRED
{
    ZEVEventType id = 0;
    intptr_t first = 0;
};

// Records the events of the ids it is subscribed to, on the firing thread.
class EventRecorder final : public ZEV_EVENT_FUNCTOR
{
public:
    // The ids are moved into m_ids first, so the loop reads m_ids; the parameter is already
    // emptied by then.
    explicit EventRecorder(std::vector<ZEVEventType> ids) : m_ids(std::move(ids))
    {
        for (ZEVEventType id : m_ids)
            ZEVR_SubscribeEvent(this, id, this, false);
    }
    ~EventRecorder() override
    {
        // Uses the same functor, id, owner and flag as the constructor, so every subscription made
        // there is taken back while the object still exists.
        for (ZEVEventType id : m_ids)
            ZEVR_UnsubscribeEvent(this, id, this, false);
    }
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t) override
    {
        // The firing thread may not be the test's thread, so writing and reading the list share
        // one lock.
        std::lock_guard<std::mutex> lock(m_lock);
        m_fired.push_back({id, first});
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void* owner) const override { return owner == this; }
    // Returns a copy made under the lock, so a test can walk it while further events arrive.
    std::vector<FIRED> Fired()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_fired;
    }

private:
    std::vector<ZEVEventType> m_ids;
    std::mutex m_lock;
    std::vector<FIRED> m_fired;
};

// A failed read returns the fallback itself, whatever the call may have left in value.
inline DWORD ReadSetting(const char16_t* name, DWORD fallback)
{
    AUTOGCOM<IREGISTRY> registry;
    DWORD value = fallback;
    if (!registry || !registry->GetDWORD(CMainAppControl::GetSettingsKey().c_str(), name, &value))
        return fallback;
    return value;
}

inline void WriteSetting(const char16_t* name, DWORD value)
{
    AUTOGCOM<IREGISTRY> registry;
    // A fatal failure leaves only this function; the calling test runs on.
    ASSERT_TRUE(registry);
    registry->SetDWORD(CMainAppControl::GetSettingsKey().c_str(), name, value);
}

inline void DeleteSetting(const char16_t* name)
{
    AUTOGCOM<IREGISTRY> registry;
    if (registry)
        registry->DeleteValue(CMainAppControl::GetSettingsKey().c_str(), name);
}

class ShellViews : public windows_test::SkinnedSuite
{
protected:
    void SetUp() override
    {
        // The size is set before the document opens, so each test starts from the same window
        // size.
        windows_test::Main().MoveWindow(0, 0, 1000, 680);
        doc = CMainDoc::OpenNew(&windows_test::Main());
        ASSERT_NE(doc, nullptr);
        ASSERT_NE(doc->GetFrame(), nullptr);
    }
    void TearDown() override
    {
        // A hook may refer to locals of the finished test, so it is removed before closing the
        // document can run it.
        CNotAvailablePopup::SetShownHook(nullptr);
        CMainDoc::CloseDocument();
        windows_test::Drain();
    }

    // These accessors do not check for null; they rely on the assertions in SetUp, whose failure
    // skips the test body.
    C3WaySplitterFrame& Frame() { return *doc->GetFrame(); }
    CViewManager& Views() { return *doc->GetViewManager(); }
    CExtSplitter& Inner() { return Frame().GetInnerSplitter(); }

    CMainDoc* doc = nullptr;
    CPopupLauncher launcher;
};
} // namespace views_test
