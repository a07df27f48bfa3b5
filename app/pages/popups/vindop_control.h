// PopupVinDopControl, the vehicle-number and purchase-date popup's controller:
// it shows the values known so far, checks what the user entered against the
// vehicle-number and date patterns and the calendar, and picks the message of
// the free-update offer that applies. The popup ends with 0 (accepted), 1
// (the user leaves the program) or 2 (the device went); a failed check keeps
// it open with the reason in the warning label.
#pragma once

#include <string>
#include <vector>

#include "baselib/datetime/datetime.h"
#include "pages/framework/page_control.h"

// What the opener hands the popup and reads back after it.
struct VINDOP_VALUES
{
    std::u16string vin;
    std::u16string date; // day/month/year
    bool vinEditable = true;
    std::u16string header;
    // After a run that ended with 0:
    std::u16string message; // the key of the offer's message
    bool changed = false;
};

class PopupVinDopControl : public CPageControl
{
public:
    enum Item
    {
        ItemOk = 0,
        ItemExit = 1,
        ItemVin = 3,
        ItemDate = 4,
        ItemWarning = 5,
    };

    static const char16_t* const kDatePattern;
    static const char16_t* const kGuaranteeMessage;
    static const char16_t* const kAnnualMessage;
    // The built-in prefixes of the first five characters.
    static const std::vector<std::u16string>& DefaultVinPrefixes();
    // A whole-number pattern: one of the prefixes, six letters or digits, six digits.
    static std::u16string BuildVinPattern(const std::vector<std::u16string>& prefixes);

    explicit PopupVinDopControl(IView* view);

    void SetData(const std::u16string& vin, const std::u16string& date, bool vinEditable);
    // Replaces each pattern whose text is not empty.
    void SetPatterns(const std::u16string& vinPattern, const std::u16string& datePattern);
    // The header the view shows (the built-in one when empty); an empty second text keeps the stored one.
    void SetTexts(const std::u16string& header, const std::u16string& second);
    const std::u16string& GetHeader() const { return mHeader; }
    std::u16string GetVin() const { return mVin; }
    std::u16string GetDate() const { return mDate; }
    std::u16string GetMessage() const { return mMessage; }
    bool IsChanged() const { return mChanged; }

    // The check of a VIN text and a date text against today; the message holds
    // the reason (a failure) or the offer's message key (a pass).
    bool Check(const std::u16string& vin, const std::u16string& date, const DATETYPE& today);

    void RegisterItemIDs() override;
    void OnViewCreated() override;
    void OnCommand(int itemId, int code) override;
    void OnDeviceDisconnected() override;

private:
    void OnOk();

    std::u16string mVin;
    std::u16string mDate;
    std::u16string mMessage;
    std::u16string mVinPattern;
    std::u16string mDatePattern;
    std::u16string mHeader;
    std::u16string mSecond;
    bool mVinEditable = true;
    bool mChanged = false;
};
