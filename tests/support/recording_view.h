/*
 * Turns the calls a controller makes into text lines that a test can compare. An overridden call
 * is formatted by Log, which picks an Arg overload per argument and appends the finished line to
 * mCalls; a query then takes its answer from mResults under its own operation name. GetControlId
 * alone leaves no line. The view simulates nothing: what a setter is given does not change what
 * the matching getter answers. Results and control ids must therefore be set before the controller
 * asks, and an unset result answers zero, false or empty. There is no lock, so the controller and
 * the test must not use the view at the same time.
 */
#pragma once
// A view for controller tests: records every IView call with its arguments as
// one line ("SetItemText(1051, \"Ready\")"), answers queries from results the
// test sets, and maps logical items to dialog item ids by a table (index +
// 1000 when the table has no entry). It owns its controller, as every view does.
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "pages/framework/iview.h"

// A text for a record line: printable ASCII as it stands, others as \uXXXX.
inline std::string RecordText(const std::u16string& text)
{
    std::string out = "\"";
    for (char16_t c : text)
    {
        if (c >= 0x20 && c < 0x7F && c != u'"' && c != u'\\')
        {
            out += char(c);
        }
        else
        {
            // A char16_t needs at most four hex digits, so an escape takes six characters and the
            // terminator, which fits in eight.
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "\\u%04X", unsigned(c));
            out += buffer;
        }
    }
    return out + "\"";
}
// A null pointer gives the bare word null, which differs from an empty text ("") and from the text
// "null" in its quotes.
inline std::string RecordText(const char16_t* text)
{
    return text != nullptr ? RecordText(std::u16string(text)) : std::string("null");
}

// What a query answers, set per operation name.
struct VIEW_RESULT
{
    // Serves count, id and yes/no queries alike; for the latter, any value but 0 means true.
    long long number = 0;
    // The answer of GetMapZoom, and also the upper end that GetProgressRange gives.
    double real = 0.0;
    std::u16string text;                  // also written to output texts
    std::vector<uint32_t> items;          // GetListSelection
    std::vector<LIST_CHECK_STATE> checks; // GetListCheckStates
};

class RECORDING_VIEW : public IView
{
public:
    // The lines so far, oldest first.
    const std::vector<std::string>& Calls() const { return mCalls; }
    // The lines of one operation only.
    std::vector<std::string> CallsOf(const std::string& name) const
    {
        std::vector<std::string> out;
        for (const std::string& line : mCalls)
        {
            // Comparing up to and including the bracket keeps longer names out: "SetItemText("
            // does not match a line starting with "SetItemTextColor(".
            if (line.compare(0, name.size() + 1, name + "(") == 0)
                out.push_back(line);
        }
        return out;
    }
    // Drops the lines but keeps results and control ids, so a test can set up once and then check
    // one step after another.
    void ClearCalls() { mCalls.clear(); }

    // The name must be spelled exactly as the operation, since a wrong one just creates an entry
    // that no query reads. One result serves every list or item the operation is asked about. The
    // reference stays valid when further results are added, as map entries do not move.
    VIEW_RESULT& Result(const std::string& name) { return mResults[name]; }
    void SetControlId(int index, int itemId) { mControlIds[index] = itemId; }

    int GetControlId(int index) override
    {
        auto it = mControlIds.find(index);
        // Without an entry, index 51 gives 1051, the item id that then appears in the lines.
        return it != mControlIds.end() ? it->second : index + 1000;
    }

    void BeginFillList(int listId) override { Log("BeginFillList", listId); }
    void EndFillList(int listId) override { Log("EndFillList", listId); }
    // A row is logged as ptr or null, not by its address or content. Addresses change from run to
    // run and would make lines impossible to compare.
    void AddListItem(int listId, const void* row) override { Log("AddListItem", listId, Ptr(row)); }
    void UpdateListItem(int listId, const void* row) override { Log("UpdateListItem", listId, Ptr(row)); }
    void RemoveListItem(int listId, uint32_t itemData) override { Log("RemoveListItem", listId, itemData); }
    bool HasListItem(int listId, uint32_t itemData) override
    {
        // The query is logged before it is answered, so a test also sees questions whose answer
        // was never set.
        Log("HasListItem", listId, itemData);
        return Number("HasListItem") != 0;
    }
    void SortList(int listId, int column) override { Log("SortList", listId, column); }
    void ExpandListItems(int listId, bool expand) override { Log("ExpandListItems", listId, expand); }
    int GetListItemCount(int listId) override
    {
        Log("GetListItemCount", listId);
        return int(Number("GetListItemCount"));
    }
    int GetListSelectionCount(int listId) override
    {
        Log("GetListSelectionCount", listId);
        return int(Number("GetListSelectionCount"));
    }
    void GetListCheckStates(int listId, std::vector<LIST_CHECK_STATE>* out) override
    {
        Log("GetListCheckStates", listId);
        if (out != nullptr)
        {
            const auto& checks = mResults["GetListCheckStates"].checks;
            // Appends to the caller's vector without clearing it, so entries that were already
            // there stay in front.
            out->insert(out->end(), checks.begin(), checks.end());
        }
    }
    bool HasListSelection(int listId) override
    {
        Log("HasListSelection", listId);
        return Number("HasListSelection") != 0;
    }
    void ClearList(int listId) override { Log("ClearList", listId); }
    void GetListSelection(int listId, std::vector<uint32_t>* out) override
    {
        Log("GetListSelection", listId);
        if (out != nullptr)
        {
            const auto& items = mResults["GetListSelection"].items;
            // Appended like the check states: a caller holding {7} gets {7, 1, 2} when the result
            // is {1, 2}.
            out->insert(out->end(), items.begin(), items.end());
        }
    }
    std::u16string GetListItemText(int listId, int row, int third) override
    {
        Log("GetListItemText", listId, row, third);
        return mResults["GetListItemText"].text;
    }
    uint32_t GetListItemData(int listId, int row) override
    {
        Log("GetListItemData", listId, row);
        return uint32_t(Number("GetListItemData"));
    }
    void SetListCheckBoxStyle(int listId, int style) override { Log("SetListCheckBoxStyle", listId, style); }
    void EnableListItem(int listId, uint32_t itemData, bool enable) override
    {
        Log("EnableListItem", listId, itemData, enable);
    }
    void SetListItemText(int listId, uint32_t itemData, int column, std::u16string text) override
    {
        Log("SetListItemText", listId, itemData, column, text);
    }
    void SetListItemColor(int listId, uint32_t itemData, int column, COLORREF colour) override
    {
        Log("SetListItemColor", listId, itemData, column, colour);
    }
    void SetListGroupText(int listId, int group, std::u16string text) override
    {
        Log("SetListGroupText", listId, group, text);
    }
    void SetListGroupData(int listId, int group, intptr_t value) override
    {
        Log("SetListGroupData", listId, group, value);
    }
    void SetListItemProgress(int listId, uint32_t itemData, int low, int high, uint64_t done) override
    {
        Log("SetListItemProgress", listId, itemData, low, high, done);
    }

    void ClearMenu(int menuId) override { Log("ClearMenu", menuId); }
    void AddMenuItem(int menuId, const PAGE_MENU_ITEM* item) override
    {
        // The fields are copied into the line during the call, so the item need not outlive it. A
        // null item is recorded as well, as "AddMenuItem(3, null)" for menu 3.
        if (item != nullptr)
            Log("AddMenuItem", menuId, item->caption, item->commandId, item->flags, item->secondText);
        else
            Log("AddMenuItem", menuId, Ptr(nullptr));
    }
    void UpdateMenuItem(int menuId, const PAGE_MENU_ITEM* item) override
    {
        if (item != nullptr)
            Log("UpdateMenuItem", menuId, item->caption, item->commandId, item->flags, item->secondText);
        else
            Log("UpdateMenuItem", menuId, Ptr(nullptr));
    }
    void ResetMenuSelection(int menuId) override { Log("ResetMenuSelection", menuId); }

    void SetMode(int word, int mode) override { Log("SetMode", word, mode); }
    int GetMode(int word) override
    {
        Log("GetMode", word);
        return int(Number("GetMode"));
    }
    void ShowBusyIndicator() override { Log("ShowBusyIndicator"); }
    void HideBusyIndicator() override { Log("HideBusyIndicator"); }
    void EndView(int reason) override { Log("EndView", reason); }
    void RefreshView() override { Log("RefreshView"); }
    void SetTitleText(std::u16string text) override { Log("SetTitleText", text); }
    bool IsViewInitialized() override
    {
        Log("IsViewInitialized");
        return Number("IsViewInitialized") != 0;
    }
    void ShowAlertPopup(int resourceId, const char16_t* text) override
    {
        // The text may be null here, and the line then shows null without quotes.
        Log("ShowAlertPopup", resourceId, text);
    }

    void EnableItem(int itemId, bool enable) override { Log("EnableItem", itemId, enable); }
    void ShowItem(int itemId, bool show) override { Log("ShowItem", itemId, show); }
    void SetItemText(int itemId, std::u16string text) override { Log("SetItemText", itemId, text); }
    void SetItemTextColor(int itemId, COLORREF colour) override { Log("SetItemTextColor", itemId, colour); }
    void SetItemState(int itemId, int value) override { Log("SetItemState", itemId, value); }
    void GetItemText(int itemId, std::u16string* out) override
    {
        // Unlike the list queries, this replaces what the caller had; with no result set, the
        // caller's text becomes empty.
        Log("GetItemText", itemId);
        if (out != nullptr)
            *out = mResults["GetItemText"].text;
    }
    void StartItemAnimation(int itemId, int second) override { Log("StartItemAnimation", itemId, second); }
    bool IsItemChecked(int itemId) override
    {
        Log("IsItemChecked", itemId);
        return Number("IsItemChecked") != 0;
    }
    void SetItemCheck(int itemId, bool check) override { Log("SetItemCheck", itemId, check); }
    void InvalidateItem(int itemId) override { Log("InvalidateItem", itemId); }

    void SetTimer(int timerId, int periodMs) override { Log("SetTimer", timerId, periodMs); }
    void KillTimer(int timerId) override { Log("KillTimer", timerId); }

    bool BrowseForFile(std::u16string* path, intptr_t second) override
    {
        // The path's incoming value is not logged. It is overwritten even when the answer is
        // false, so a test of a cancelled dialog can still set a text and check that the
        // controller ignores it.
        Log("BrowseForFile", second);
        if (path != nullptr)
            *path = mResults["BrowseForFile"].text;
        return Number("BrowseForFile") != 0;
    }
    bool BrowseForFolder(std::u16string* path, const std::u16string* initial, std::u16string title) override
    {
        // A null initial folder is logged as "", so the line does not tell it from an empty one.
        Log("BrowseForFolder", initial != nullptr ? *initial : std::u16string(), title);
        if (path != nullptr)
            *path = mResults["BrowseForFolder"].text;
        return Number("BrowseForFolder") != 0;
    }

    void SetProgressText(int progressId, const char16_t* text) override
    {
        Log("SetProgressText", progressId, text);
    }
    void SetProgress(int progressId, uint64_t total, uint64_t done, uintptr_t word, const char16_t* caption,
                     int fifth, int sixth) override
    {
        // Both byte counts and the word are printed in decimal, and a null caption as null.
        Log("SetProgress", progressId, total, done, word, caption, fifth, sixth);
    }
    void ResetProgress(int progressId) override { Log("ResetProgress", progressId); }
    std::u16string GetProgressText(int progressId, int status, const char16_t* text) override
    {
        Log("GetProgressText", progressId, status, text);
        return mResults["GetProgressText"].text;
    }
    void HideProgress(int progressId) override { Log("HideProgress", progressId); }
    void ShowProgress(int progressId) override { Log("ShowProgress", progressId); }
    void SetProgressRange(int progressId, int low, int high) override
    {
        Log("SetProgressRange", progressId, low, high);
    }
    void GetProgressRange(int progressId, int* low, int* high) override
    {
        // One result holds both ends: number is the low one and real the high one, cut to a whole
        // number. With number 10 and real 90.0 the caller gets 10 and 90; with nothing set, both
        // are 0.
        Log("GetProgressRange", progressId);
        if (low != nullptr)
            *low = int(Number("GetProgressRange"));
        if (high != nullptr)
            *high = int(mResults["GetProgressRange"].real);
    }
    int GetProgressPos(int progressId) override
    {
        Log("GetProgressPos", progressId);
        return int(Number("GetProgressPos"));
    }
    void SetProgressPos(int progressId, int position) override
    {
        // The position is only logged; GetProgressPos keeps answering the number the test set.
        Log("SetProgressPos", progressId, position);
    }

    bool StartSlideOpen(int word) override
    {
        Log("StartSlideOpen", word);
        return Number("StartSlideOpen") != 0;
    }
    bool StartSlideClose(int word) override
    {
        Log("StartSlideClose", word);
        return Number("StartSlideClose") != 0;
    }

    void LoadMap(const void* description) override { Log("LoadMap", Ptr(description)); }
    void SetMapRegionState(int regionId, int state) override { Log("SetMapRegionState", regionId, state); }
    void ZoomMap(double scale, POINT* point, bool fitColoured, bool wholeMap) override
    {
        // The point is logged by value, for example (10,20), because a controller may pass a local
        // one. Both branches must be std::string, which goes into the line without quotes.
        Log("ZoomMap", scale, point != nullptr ? Point(*point) : std::string("null"), fitColoured, wholeMap);
    }
    double GetMapZoom() override
    {
        Log("GetMapZoom");
        return mResults["GetMapZoom"].real;
    }

    void RetranslateTexts() override { Log("RetranslateTexts"); }
    void ReapplySkin() override { Log("ReapplySkin"); }
    int SetData(int kind, const void* data) override
    {
        Log("SetData", kind, Ptr(data));
        return int(Number("SetData"));
    }

private:
    // Carries text that goes into a line unquoted. Pointers such as rows have to pass through Ptr:
    // given to Log directly, they would pick the Arg template and fail its static_assert.
    struct RAW
    {
        std::string text;
    };
    static RAW Ptr(const void* p) { return RAW{p != nullptr ? "ptr" : "null"}; }
    static std::string Point(const POINT& p)
    {
        return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
    }

    static std::string Arg(const RAW& raw) { return raw.text; }
    static std::string Arg(const std::string& text) { return text; }
    // Being no template, this wins over the template below for a bool, so flags read true or false
    // and not 1 or 0.
    static std::string Arg(bool value) { return value ? "true" : "false"; }
    static std::string Arg(double value)
    {
        char buffer[32];
        // %g keeps six significant digits and drops trailing zeros: 2.0 gives 2, 1.5 gives 1.5 and
        // 1.2345678 gives 1.23457. Expected lines in tests must be written that way.
        std::snprintf(buffer, sizeof(buffer), "%g", value);
        return buffer;
    }
    static std::string Arg(const std::u16string& text) { return RecordText(text); }
    static std::string Arg(const char16_t* text) { return RecordText(text); }
    // Takes the integer types at their own width, so a 64-bit count is not cut. Without it, an int
    // would be ambiguous between the bool and double overloads. Values print in decimal, so a
    // colour of 0xFF reads 255. Enums are refused at compile time and need a cast.
    template <class T> static std::string Arg(T value)
    {
        static_assert(std::is_integral_v<T>);
        return std::to_string(value);
    }

    template <class... A> void Log(const char* name, const A&... args)
    {
        std::string line = std::string(name) + "(";
        // The fold below runs left to right and clears this flag after the first argument, which
        // puts ", " before the later ones. Log("SetMode", 1, 2) gives "SetMode(1, 2)", and a call
        // without arguments gives "RefreshView()".
        bool first = true;
        ((line += (first ? "" : ", ") + Arg(args), first = false), ...);
        mCalls.push_back(line + ")");
    }
    // Looking up a name that was not set inserts a default result, which is where the 0 comes
    // from. Callers narrow the value to their own return type.
    long long Number(const std::string& name) { return mResults[name].number; }

    std::vector<std::string> mCalls;
    // Keyed by operation name; the references Result gives out point into this map, so entries are
    // never erased.
    std::map<std::string, VIEW_RESULT> mResults;
    // Logical index to dialog item id; a later SetControlId for the same index replaces the
    // earlier one.
    std::map<int, int> mControlIds;
};
