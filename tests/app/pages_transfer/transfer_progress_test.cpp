// The transfer run on a scripted back end: which call each object gets and in
// which order, what a status of an object does to the run, and what a failed
// object leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "backend/install_records.h"
#include "backend/zevr_events.h"
#include "pages/transfer/transfer_progress_control.h"
#include "recording_view.h"

namespace
{

// Answers every call at once: first the object's status events of the script,
// then its completion.
class SCRIPTED_BACKEND final : public TRANSFER_PROGRESS_PORT
{
public:
    // One scripted status event and the completion that goes with it. When an object has several
    // steps, each fires its event in turn, but the completion is invoked once, with the value of
    // the last step.
    struct STEP
    {
        ZEVSTATUS status;     // of a status event
        uint32_t ignore = 0;  // its ignore flag
        ZEVSTATUS completion; // of the completion
    };
    std::map<uint32_t, std::vector<STEP>> script; // by handle; success without an entry
    std::map<uint32_t, ZEVSTATUS> closeFails;     // a move's source that cannot be removed
    std::vector<std::string> calls;

    std::u16string TranslateText(const std::u16string& key) override { return key; }
    std::u16string GetStatusText(const ZEVSTATUS& status) override
    {
        // The low four bits of the code become one character counted from '0'. The tests build the
        // expected text with std::to_string of the same bits, and the two agree only for 0 to 9: a
        // 10 would be ":" here and "10" there.
        return u"status " + std::u16string(1, char16_t(u'0' + (status.code & 0xF)));
    }
    ZEVSTATUS MoveObject(uint32_t handle, const char16_t* word, const std::u16string& target,
                         const std::u16string& path, IMOUNT_INFO::ROOT_TYPE,
                         ZEV_COMPLETION_FUNCTOR* completion) override
    {
        // The target and path are joined by a "|" that is there even when both are empty, so a
        // move's log line has a placement part in every case, such as "move 3 Move internal|poi".
        return Run("move", handle, word, completion, target + u"|" + path);
    }
    ZEVSTATUS RestoreObject(uint32_t handle, const char16_t* word, const std::u16string& target,
                            IMOUNT_INFO::ROOT_TYPE, ZEV_COMPLETION_FUNCTOR* completion) override
    {
        return Run("restore", handle, word, completion, target);
    }
    ZEVSTATUS SaveObject(uint32_t handle, const char16_t* word, ZEV_COMPLETION_FUNCTOR* completion) override
    {
        return Run("save", handle, word, completion, u"");
    }
    ZEVSTATUS SaveObjectDVD(uint32_t handle, const char16_t* word,
                            ZEV_COMPLETION_FUNCTOR* completion) override
    {
        return Run("save-dvd", handle, word, completion, u"");
    }
    ZEVSTATUS InstallObjectDVD(uint32_t handle, const char16_t* word,
                               ZEV_COMPLETION_FUNCTOR* completion) override
    {
        return Run("install-dvd", handle, word, completion, u"");
    }
    // The clearing and closing calls take no completion functor. Their return value is the whole
    // answer, unlike the calls that go through Run.
    ZEVSTATUS ClearDeviceObject(uint32_t handle) override { return Log("clear-device", handle); }
    ZEVSTATUS ClearStoreObject(uint32_t handle) override { return Log("clear-store", handle); }
    ZEVSTATUS CloseObject(uint32_t handle) override
    {
        // Logged before the scripted failure is looked up, so a close that fails still shows in
        // calls as an attempt.
        Log("close", handle);
        return closeFails.count(handle) != 0 ? closeFails[handle] : ZEVSTATUS(ZEVSTATUS_SYSTEM_SUCCESS);
    }

private:
    ZEVSTATUS Log(const char* what, uint32_t handle)
    {
        calls.push_back(std::string(what) + " " + std::to_string(handle));
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    // Plays one transfer within the call: log line, status events, then completion. The caller's
    // functor has therefore run before the starting call returns, and a controller on this back
    // end must cope with that nesting.
    ZEVSTATUS Run(const char* what, uint32_t handle, const char16_t* word, ZEV_COMPLETION_FUNCTOR* completion,
                  const std::u16string& where)
    {
        std::string line = std::string(what) + " " + std::to_string(handle) + " " +
                           std::string(word, word + std::char_traits<char16_t>::length(word));
        // Skipped for calls without a placement, so their lines end at the word, as in "save 1
        // Move", with no trailing space.
        if (!where.empty())
            line += " " + std::string(where.begin(), where.end());
        calls.push_back(line);
        // The result of an object without steps. Looking up its handle in script adds an empty
        // list, the loop below runs zero times and this success goes to the completion.
        ZEVSTATUS end = ZEVSTATUS_TRANSFER_SUCCESS;
        for (const STEP& step : script[handle])
        {
            DATA_PROGRESS progress;
            progress.id = handle;
            progress.status = step.status;
            progress.ignoreFlag = step.ignore;
            progress.SetFileName(u"file.bin");
            // The handle, widened to a pointer, is the sender of the event. The progress data is a
            // local of this round, so a handler may use it only until the event call returns.
            ZEVR_FireEvent(reinterpret_cast<const void*>(uintptr_t(handle)), ZEV_EVENT_TRANSFER_OBJECT_STATUS,
                           reinterpret_cast<intptr_t>(&progress), nullptr);
            end = step.completion;
        }
        // The outcome of the transfer travels in the completion alone; the return value below is
        // success even for a scripted failure. The functor is deleted here after its single call,
        // so the caller must not touch or free it afterwards.
        completion->Invoke(end, intptr_t(handle), 0);
        delete completion;
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
};

// Logs the run's events in order of arrival. Only a refresh keeps its first argument. Whatever is
// neither a refresh nor a start is written as "ended", so subscribing this functor to a further
// event would give false entries.
class COUNTER final : public ZEV_EVENT_FUNCTOR
{
public:
    ZEVSTATUS Invoke(ZEVEventType id, intptr_t first, uintptr_t) override
    {
        events.push_back(id == ZEV_EVENT_REFRESH            ? "refresh " + std::to_string(first)
                         : id == ZEV_EVENT_TRANSFER_STARTED ? "started"
                                                            : "ended");
        return ZEVSTATUS_SYSTEM_SUCCESS;
    }
    bool IsBoundTo(const void*) const override { return false; }
    std::vector<std::string> events;
};

TRANSFER_ITEM Item(uint32_t handle, const std::u16string& target = u"", const std::u16string& path = u"")
{
    TRANSFER_ITEM item;
    item.handle = handle;
    item.placementTarget = target;
    item.placementPath = path;
    return item;
}

// Owns all that a run works on: back end, view, selection, extra objects and the two locations.
// They are members because the control gets pointers to them and they must stay alive as long as
// it does.
class TransferRun : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // TearDown must pass the same ids, functor and flag. The counter is a member of the
        // fixture, so a subscription left behind would point to a dead object in the next test.
        for (ZEVEventType id : {ZEV_EVENT_TRANSFER_STARTED, ZEV_EVENT_TRANSFER_ENDED, ZEV_EVENT_REFRESH})
            ZEVR_SubscribeEvent(nullptr, id, &counter, false);
    }
    void TearDown() override
    {
        for (ZEVEventType id : {ZEV_EVENT_TRANSFER_STARTED, ZEV_EVENT_TRANSFER_ENDED, ZEV_EVENT_REFRESH})
            ZEVR_UnsubscribeEvent(nullptr, id, &counter, false);
        // A test that never called Run leaves a null pointer here, which delete accepts. A test
        // that deletes the view itself must call Run again at once, because Run sets the pointer
        // anew and a second delete would otherwise follow here.
        delete view;
    }
    // Runs the popup's controller over the selection until it is done.
    TransferProgressControl& Run(const int (&where)[2])
    {
        // Copied into the member because the braced list a test passes lives only until the end of
        // that statement.
        locations[0] = where[0];
        locations[1] = where[1];
        view = new RECORDING_VIEW();
        auto* control = new TransferProgressControl(view, &backend);
        // The selection goes in by address, and the tests look at the same vector afterwards to
        // see that the run has emptied it.
        control->SetData(&selection, &extras, locations);
        control->RegisterItemIDs();
        control->OnViewCreated();
        // The limit turns a run that never finishes into a failed expectation instead of a test
        // that hangs.
        for (int i = 0; i < 100 && !control->IsFinished(); ++i)
            control->ProcessEvents();
        return *control;
    }
    std::string LastText()
    {
        // Only the final text tells the outcome, as the text may be set several times during a
        // run. An empty string means it was never set, so a comparison then fails without reading
        // the back of an empty list.
        return view->CallsOf("SetProgressText").empty() ? "" : view->CallsOf("SetProgressText").back();
    }

    SCRIPTED_BACKEND backend;
    COUNTER counter;
    RECORDING_VIEW* view = nullptr;
    TRANSFER_SELECTION selection;
    std::vector<TRANSFER_ITEM> extras;
    int locations[2] = {0, 0};
};

} // namespace

TEST_F(TransferRun, EachPairGetsItsCallExtraObjectsFirstLastOneFirst)
{
    // The extra objects go before the whole selection and from the back of the list: 91, then 90.
    extras = {Item(90, u"internal", u"maps/x"), Item(91, u"internal", u"maps/y")};
    // The number before each item is its side, an index into the locations. Object 2 is on side 1,
    // the PC, so it is restored to the device, while object 1 on side 0 is saved to the PC.
    selection = {{0, Item(1)}, {1, Item(2, u"internal")}, {0, Item(3, u"internal", u"poi")}, {0, Item(1)}};
    TransferProgressControl& run = Run({TRANSFER_DEVICE, TRANSFER_PC});
    EXPECT_TRUE(run.IsFinished());
    EXPECT_EQ(backend.calls, (std::vector<std::string>{
                                 "move 91 Move internal|maps/y", "move 90 Move internal|maps/x",
                                 "save 1 Move", "close 1",             // device -> PC, then closed
                                 "restore 2 Move internal", "close 2", // PC -> device
                                 "move 3 Move internal|poi",           // a placement goes by its move
                             }))
        << "the same object chosen twice goes once";
    EXPECT_EQ(LastText(), "SetProgressText(0, \"Transfering finished successfully\")");
    // Start, end and refresh come once for the whole run, not once for each object.
    EXPECT_EQ(counter.events, (std::vector<std::string>{"started", "ended", "refresh 112"}));
    EXPECT_TRUE(selection.empty());

    // The update disc copies and keeps its objects.
    backend.calls.clear();
    // The extras are not cleared by the test, so the missing move lines in the last expectation
    // also show that the first run used them up.
    selection = {{0, Item(7)}};
    // Run overwrites the pointer without freeing the old view. From here on the reference to the
    // first control must not be used.
    delete view;
    Run({TRANSFER_DVD, TRANSFER_PC});
    selection = {{1, Item(8)}};
    delete view;
    Run({TRANSFER_DEVICE, TRANSFER_DVD});
    // The calls are not cleared between these two runs, so both lines appear together. Neither
    // object gets a close, which would remove the source of a copy.
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"save-dvd 7 Copy", "install-dvd 8 Copy"}));
}

// With nothing to transfer, the run still reports success and sends its full set of events, so
// listeners waiting for the end are not left hanging.
TEST_F(TransferRun, AnEmptyRunEndsAtOnce)
{
    Run({TRANSFER_DEVICE, TRANSFER_PC});
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_EQ(LastText(), "SetProgressText(0, \"Transfering finished successfully\")");
    EXPECT_EQ(counter.events, (std::vector<std::string>{"started", "ended", "refresh 112"}));
}

TEST_F(TransferRun, StatusesDecideWhetherTheRunGoesOnAndWhatIsCleared)
{
    const ZEVSTATUS failure(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED);
    const ZEVSTATUS interrupt(ZEVSTATUS_TRANSFER_EUSER_INTERRUPT);
    const ZEVSTATUS ok(ZEVSTATUS_TRANSFER_SUCCESS);
    // The step is scripted for object 1 only; object 2 would succeed. Whether a line for object 2
    // appears in calls therefore shows if the run went on.
    const struct
    {
        const char* name;
        int from;
        int to;
        SCRIPTED_BACKEND::STEP step;
        std::vector<std::string> calls; // of objects 1 and 2
        bool goesOn;
    } cases[] = {
        {"interrupt is no failure",
         TRANSFER_DEVICE,
         TRANSFER_PC,
         {interrupt, 0, ok},
         {"save 1 Move", "close 1", "save 2 Move", "close 2"},
         true},
        {"ignored failure",
         TRANSFER_DEVICE,
         TRANSFER_PC,
         {failure, 1, ok},
         {"save 1 Move", "close 1", "save 2 Move", "close 2"},
         true},
        {"device to PC fails",
         TRANSFER_DEVICE,
         TRANSFER_PC,
         {failure, 0, failure},
         {"save 1 Move", "clear-store 1"},
         false},
        {"PC to device fails",
         TRANSFER_PC,
         TRANSFER_DEVICE,
         {failure, 0, failure},
         {"restore 1 Move", "clear-device 1"},
         false},
        // A copy that says it landed while a file failed is not kept, and its source stays.
        {"landed with a failed file",
         TRANSFER_DEVICE,
         TRANSFER_PC,
         {failure, 0, ok},
         {"save 1 Move", "clear-store 1"},
         false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        backend.calls.clear();
        // Replaced as a whole in every round, which also drops the empty entries the back end
        // added for unscripted handles.
        backend.script = {{1, {c.step}}};
        counter.events.clear();
        selection = {{0, Item(1)}, {0, Item(2)}};
        delete view;
        Run({c.from, c.to});
        EXPECT_EQ(backend.calls, c.calls);
        if (c.goesOn)
        {
            EXPECT_EQ(LastText(), "SetProgressText(0, \"Transfering finished successfully\")");
        }
        else
        {
            // The text is made of the status text, a line feed that the view records in escaped
            // form, and the file name from the event. In the last case the completion says
            // success, so this failure can only come from the status event.
            EXPECT_EQ(LastText(), "SetProgressText(0, \"status " + std::to_string(failure.code & 0xF) +
                                      "\\u000Afile.bin\")");
            // A stopped run empties the selection too, although object 2 was never started.
            EXPECT_TRUE(selection.empty());
        }
        EXPECT_EQ(counter.events, (std::vector<std::string>{"started", "ended", "refresh 112"}));
    }
}

TEST_F(TransferRun, AFailedCopyWithoutAStatusGoesOnButIsNotReportedAsSuccess)
{
    // The event carries a success, so the failure is known from the completion alone. Unlike a
    // failed status that is not ignored, this does not stop the run: object 1 is cleared from the
    // store and object 2 still goes.
    backend.script = {
        {1, {{ZEVSTATUS_TRANSFER_SUCCESS, 1, ZEVSTATUS(ZEVSTATUS_TRANSFER_ETARGET_OPEN_FAILED)}}}};
    selection = {{0, Item(1)}, {0, Item(2)}};
    TransferProgressControl& run = Run({TRANSFER_DEVICE, TRANSFER_PC});
    EXPECT_TRUE(run.IsFinished());
    EXPECT_EQ(backend.calls,
              (std::vector<std::string>{"save 1 Move", "clear-store 1", "save 2 Move", "close 2"}));
    // Only the absence of the success text is required; the exact wording is left open.
    EXPECT_EQ(LastText().find("finished successfully"), std::string::npos);
}

// A move whose copy landed but whose source could not be removed (its device
// pulled midway) is told as that failure; the landed copy is not cleared.
TEST_F(TransferRun, AMoveWhoseSourceStaysIsNotReportedAsSuccess)
{
    const ZEVSTATUS gone(ZEVSTATUS_DEVICE_ENOT_CONNECTED);
    backend.closeFails = {{1, gone}};
    selection = {{0, Item(1)}, {0, Item(2)}};
    TransferProgressControl& run = Run({TRANSFER_DEVICE, TRANSFER_PC});
    EXPECT_TRUE(run.IsFinished());
    // The failed close is followed by no "clear-store 1", since the copy in the store may now be
    // the only complete one, and object 2 is still moved.
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"save 1 Move", "close 1", "save 2 Move", "close 2"}));
    // No file name follows the status text, because the failure came from the close and not from a
    // status event. The later success of object 2 does not replace it.
    EXPECT_EQ(LastText(), "SetProgressText(0, \"status " + std::to_string(gone.code & 0xF) + "\")");
}
