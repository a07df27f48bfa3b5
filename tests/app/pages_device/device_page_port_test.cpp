#include <gtest/gtest.h>

#include "backend/install_records.h"
#include "pages/device/device_page_port.h"
#include "shell/popup_que_handler.h"

// The page's two popups go to the process's one queue, in the lists they ask
// for, the update's request with them; the side bar serves them from there.
TEST(DevicePagePort, SystemUpdatePopupsReachTheProcessQueue)
{
    PopupQueHandler& queue = *PopupQueHandler::GetInstance();
    queue.Clear();
    queue.Add(ZEV_EVENT_SHOW_ABOUT, POPUP_QUEUE_PRIORITY, 0, 0);
    auto* request = new ROOTSW_UPDATE_REQUEST();
    request->description = WSTRING(u"Navigation software 9.5");
    DEVICE_PAGE_PORT::Default().QueuePopup(ZEV_EVENT_ROOTSW_POSTINSTALL, POPUP_QUEUE_NORMAL, nullptr);
    DEVICE_PAGE_PORT::Default().QueuePopup(ZEV_EVENT_ROOTSW_UPDATE, POPUP_QUEUE_PRIORITY_FIRST, request);

    POPUP_REQUEST out;
    ASSERT_TRUE(queue.Pop(out));
    EXPECT_EQ(out.requestId, ZEV_EVENT_ROOTSW_UPDATE);
    EXPECT_EQ(out.arg1, reinterpret_cast<intptr_t>(request));
    ReleasePopupRequest(out);
    ASSERT_TRUE(queue.Pop(out));
    EXPECT_EQ(out.requestId, ZEV_EVENT_SHOW_ABOUT);
    ASSERT_TRUE(queue.Pop(out));
    EXPECT_EQ(out.requestId, ZEV_EVENT_ROOTSW_POSTINSTALL);
    EXPECT_EQ(queue.GetCount(), 0u);
}
