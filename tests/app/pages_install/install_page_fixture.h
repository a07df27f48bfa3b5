// The install pages on a scripted install model: the model's fixture, a
// recording view that owns the page's controller, the page events the
// controller fires, and a registry of the test's own.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "../install_model/model_fixture.h"
#include "backend/zevr_events.h"
#include "recording_view.h"
#include "registry/iregistry.h"
#include "shell/main_app_control.h"

// The page events a controller fires.
class FIRED_EVENTS final : public ZEV_EVENT_FUNCTOR
{
public:
    FIRED_EVENTS()
    {
        for (ZEVEventType id : Ids())
            ZEVR_SubscribeEvent(nullptr, id, this, false);
    }
    ~FIRED_EVENTS() override
    {
        for (ZEVEventType id : Ids())
            ZEVR_UnsubscribeEvent(nullptr, id, this, false);
    }
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t, uintptr_t) override
    {
        std::lock_guard<std::mutex> lock(mLock);
        mIds.push_back(id);
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
    std::vector<ZEVEventType> Ids()
    {
        return {ZEV_EVENT_START_INSTALL, ZEV_EVENT_SHOW_ADVANCED_INSTALL, ZEV_EVENT_WIZARD_CLOSED,
                ZEV_EVENT_SHOW_SWUPDATE_PAGE};
    }
    std::vector<ZEVEventType> Fired()
    {
        std::lock_guard<std::mutex> lock(mLock);
        return mIds;
    }

private:
    std::mutex mLock;
    std::vector<ZEVEventType> mIds;
};

// Binary values in memory; every other operation answers false.
class MEMORY_REGISTRY final : public IREGISTRY
{
public:
    bool GetDWORD(const char16_t*, const char16_t*, DWORD*) override { return false; }
    bool GetString(const char16_t*, const char16_t*, char16_t*, DWORD) override { return false; }
    bool GetBinary(const char16_t* subKey, const char16_t* name, BYTE* buffer, DWORD* size) override
    {
        auto it = values.find(std::u16string(subKey) + u"|" + name);
        if (it == values.end())
            return false;
        // As the store does: a value larger than the buffer fills it and fails.
        const size_t n = std::min<size_t>(*size, it->second.size());
        std::copy_n(it->second.begin(), n, buffer);
        *size = DWORD(n);
        return n == it->second.size();
    }
    bool SetDWORD(const char16_t*, const char16_t*, DWORD) override { return false; }
    bool SetString(const char16_t*, const char16_t*, const char16_t*) override { return false; }
    bool SetBinary(const char16_t* subKey, const char16_t* name, const BYTE* data, DWORD size) override
    {
        values[std::u16string(subKey) + u"|" + name].assign(data, data + size);
        return true;
    }
    bool EnumValueNames(const char16_t*, LISTOF<WSTRING*>&) override { return true; }
    bool EnumSubKeys(const char16_t*, LISTOF<WSTRING*>&) override { return true; }
    bool DeleteValue(const char16_t*, const char16_t*) override { return false; }
    bool DeleteTree(const char16_t*) override { return false; }
    bool MachineVersionDiffers(const char16_t*) override { return false; }
    bool CopyMachineToUser(const char16_t*) override { return false; }

    std::map<std::u16string, std::vector<uint8_t>> values;
};

// The texts the pages compare with are the program's translations; the
// model's port gives the same ones.
class InstallPageFixture : public ModelFixture
{
protected:
    void SetUp() override
    {
        ModelFixture::SetUp();
        mPort.translate = false;
    }
    void TearDown() override
    {
        CBackgroundJobs::GetInstance().WaitForIdle(10000);
        mView.reset();
        ModelFixture::TearDown();
    }
    // A result a test leaves unfetched holds the next calculation back only briefly.
    void Build(std::vector<uint32_t> regions = {1, 2, 3})
    {
        ModelFixture::Build(std::move(regions));
        mModel->SetSpaceResultTimeout(300);
    }
    // The space answer once the calculation asked for has run, as the event brings it.
    void Answer(CPageControl& control)
    {
        CBackgroundJobs::GetInstance().WaitForIdle(10000);
        control.OnSpaceCalculated(ZEVSTATUS());
    }
    static std::u16string T(const char16_t* key) { return CMainAppControl::TranslateText(key); }
    // The lines of one operation on one dialog item ("ShowItem(1009, ").
    std::vector<std::string> On(const std::string& name, int item)
    {
        std::vector<std::string> out;
        const std::string prefix = name + "(" + std::to_string(item) + ",";
        for (const std::string& line : mView->Calls())
        {
            if (line.compare(0, prefix.size(), prefix) == 0)
                out.push_back(line);
        }
        return out;
    }
    bool Called(const std::string& line) const
    {
        const auto& calls = mView->Calls();
        return std::find(calls.begin(), calls.end(), line) != calls.end();
    }
    // The space calculations the model ran, once its jobs are done.
    size_t Calculations()
    {
        CBackgroundJobs::GetInstance().WaitForIdle(10000);
        return mManager.CalculationCount();
    }

    std::unique_ptr<RECORDING_VIEW> mView = std::make_unique<RECORDING_VIEW>();
    FIRED_EVENTS mFired;
};
