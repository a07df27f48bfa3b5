/*
 * Checks the vehicle number and date the user typed and decides which map-update message the
 * caller gets. OnViewCreated puts the values from SetData into the fields; OK reads them back and
 * passes them to Check. A refusal shows the reason in the warning line and keeps the popup open,
 * while success stores the values and ends it with 0. mMessage serves both cases: the refusal's
 * text or, after success, the message for the caller.
 */
#include "pages/popups/vindop_control.h"

#include "baselib/datetime/datetime_formats.h"
#include "baselib/debugtools/assert.h"
#include "baselib/debugtools/debug_logger.h"
#include "baselib/pcre/regexp.h"
#include "pages/popups/popup_port.h"

// Takes one- or two-digit days and months and the years 2012 to 2099: 5/3/2014 passes, 05/03/2011
// does not.
const char16_t* const PopupVinDopControl::kDatePattern =
    u"^([0-2]?[0-9]|30|31)\\/(0?[1-9]|10|11|12)\\/20(1[2-9]|[2-9][0-9])$";
const char16_t* const PopupVinDopControl::kGuaranteeMessage =
    u"The following map update will be provided free of charge as a one time \n\n^Ostrevance^\n\n update.";
// The key stays ASCII, as the localisation's keys must; the English text adds the trademark sign.
const char16_t* const PopupVinDopControl::kAnnualMessage =
    u"The following map update will use one of the two free annual \n\n^Carvenu^\n\n updates available for "
    u"this product.";

namespace
{
constexpr const char16_t* kOpen = u"[A-Za-z0-9]";

// The vehicle number in the log: only its last four characters, the rest is personal data.
std::u16string Masked(const std::u16string& vin)
{
    // The tail rule below would show so short a number whole, so it is starred out completely. A
    // 17-character number keeps 13 stars and its last four characters.
    if (vin.size() <= 4)
        return std::u16string(vin.size(), u'*');
    return std::u16string(vin.size() - 4, u'*') + vin.substr(vin.size() - 4);
}

// Cuts each UTF-16 unit down to a char, so only ASCII comes through unchanged.
std::string Narrow(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}
} // namespace

// Each entry stands for five characters, counting a character class as one; with the 12 that
// BuildVinPattern adds, a number has 17.
const std::vector<std::u16string>& PopupVinDopControl::DefaultVinPrefixes()
{
    static const std::vector<std::u16string> prefixes = {
        u"QVXA1", u"QVXB2", u"QVXC3", std::u16string(u"PLR0") + kOpen, std::u16string(u"ZEV") + kOpen + kOpen,
    };
    return prefixes;
}

// Prefixes go in unescaped, so they may hold regular-expression classes, as the defaults do. The
// brackets keep the alternatives together, so the tail and both anchors apply to each prefix. An
// empty list gives an empty group, which accepts the 12-character tail alone.
std::u16string PopupVinDopControl::BuildVinPattern(const std::vector<std::u16string>& prefixes)
{
    std::u16string pattern = u"^(";
    for (size_t i = 0; i < prefixes.size(); ++i)
        pattern += (i == 0 ? u"" : u"|") + prefixes[i];
    return pattern + u")[A-Za-z0-9]{6}[0-9]{6}$";
}

PopupVinDopControl::PopupVinDopControl(IView* view)
    : CPageControl(view), mVinPattern(BuildVinPattern(DefaultVinPrefixes())), mDatePattern(kDatePattern)
{
}

void PopupVinDopControl::SetData(const std::u16string& vin, const std::u16string& date, bool vinEditable)
{
    mVin = vin;
    mDate = date;
    mVinEditable = vinEditable;
    mChanged = false;
}

// An empty argument keeps the pattern in force, so either one can be replaced alone.
void PopupVinDopControl::SetPatterns(const std::u16string& vinPattern, const std::u16string& datePattern)
{
    if (!vinPattern.empty())
        mVinPattern = vinPattern;
    if (!datePattern.empty())
        mDatePattern = datePattern;
}

void PopupVinDopControl::SetTexts(const std::u16string& header, const std::u16string& second)
{
    // Unlike the second text, an empty header does replace the old one; the view then shows its
    // default prompt.
    mHeader = header;
    if (!second.empty())
        mSecond = second;
}

void PopupVinDopControl::RegisterItemIDs()
{
    AddItemIDPair(1, ItemOk);
    AddItemIDPair(1341, ItemExit);
    AddItemIDPair(1335, ItemVin);
    AddItemIDPair(1338, ItemDate);
    AddItemIDPair(1340, ItemWarning);
}

void PopupVinDopControl::OnViewCreated()
{
    IView* view = GetView();
    view->SetItemText(GetUIItemID(ItemVin), mVin);
    view->SetItemText(GetUIItemID(ItemDate), mDate);
    view->ShowItem(GetUIItemID(ItemWarning), false);
    view->EnableItem(GetUIItemID(ItemVin), mVinEditable);
}

void PopupVinDopControl::OnCommand(int itemId, int)
{
    switch (GetCtrlItemID(itemId))
    {
    case ItemOk:
        OnOk();
        break;
    case ItemExit:
        GetView()->EndView(1);
        break;
    default:
        break;
    }
}

// Ends with 2, apart from OK's 0 and Exit's 1, and drops whatever was typed.
void PopupVinDopControl::OnDeviceDisconnected()
{
    GetView()->EndView(2);
}

void PopupVinDopControl::OnOk()
{
    IView* view = GetView();
    std::u16string vin;
    std::u16string date;
    view->GetItemText(GetUIItemID(ItemVin), &vin);
    view->GetItemText(GetUIItemID(ItemDate), &date);
    const int warning = GetUIItemID(ItemWarning);
    if (!Check(vin, date, GetPopupPort().GetToday()))
    {
        view->SetItemText(warning, GetPopupPort().TranslateText(mMessage));
        view->ShowItem(warning, true);
        return;
    }
    // Clears away a warning left by an earlier refused attempt.
    view->ShowItem(warning, false);
    // Compares with the values from SetData, so pressing OK on untouched fields leaves mChanged
    // false.
    if (vin != mVin)
    {
        mVin = vin;
        mChanged = true;
    }
    if (date != mDate)
    {
        mDate = date;
        mChanged = true;
    }
    view->EndView(0);
}

// Tests run from cheap form to meaning, and the first failure sets mMessage and returns. Both
// patterns are compiled before any input is looked at, so an unusable pattern is reported whatever
// the user typed, and OK cannot succeed until it is replaced.
bool PopupVinDopControl::Check(const std::u16string& vin, const std::u16string& date, const DATETYPE& today)
{
    constexpr LOG_CONTEXT log{"main", 3, __FILE__};
    REGEXP vinExpression;
    REGEXP dateExpression;
    if (!vinExpression.Compile(WSTRING(mVinPattern.c_str()), 0))
    {
        mMessage = u"VIN validator pattern cannot be used: " + mVinPattern;
        ASSERT_AS(false, "false");
        DebugLog({"main", 1, __FILE__}, "VIN validator pattern cannot be used: %s",
                 Narrow(mVinPattern).c_str());
        return false;
    }
    if (!dateExpression.Compile(WSTRING(mDatePattern.c_str()), 0))
    {
        mMessage = u"DOP validator pattern cannot be used: " + mDatePattern;
        ASSERT_AS(false, "false");
        DebugLog({"main", 1, __FILE__}, "DOP validator pattern cannot be used: %s",
                 Narrow(mDatePattern).c_str());
        return false;
    }
    if (!vinExpression.IsMatch(WSTRING(vin.c_str())))
    {
        mMessage = u"Invalid VIN format - please check and try again.";
        DebugLog(log, "VINDOP validating: %ls %ls %ls", mMessage.c_str(), Masked(vin).c_str(),
                 mVinPattern.c_str());
        return false;
    }
    if (!dateExpression.IsMatch(WSTRING(date.c_str())))
    {
        mMessage = u"Please enter a valid date.";
        DebugLog(log, "VINDOP validating: %ls %ls %ls", mMessage.c_str(), date.c_str(), mDatePattern.c_str());
        return false;
    }
    // The parser refuses what the calendar lacks (day 0, 31/02), which the pattern lets through.
    DATETYPE parsed;
    if (!DATE_FORMAT_DMY('/').Parse(WSTRING(date.c_str()), parsed))
    {
        mMessage = u"Please enter a valid date.";
        DebugLog(log, "VINDOP validating: %ls %ls", mMessage.c_str(), date.c_str());
        return false;
    }
    // A date equal to today passes.
    if (today < parsed)
    {
        mMessage = u"The date cannot be in the future.";
        DebugLog(log, "VINDOP validating: %ls %ls %02d.%02d.%d", mMessage.c_str(), date.c_str(),
                 today.GetDay(), today.GetMonth(), today.GetYear());
        return false;
    }
    // The window takes in 1 March 2013 and stops before 1 January 2014; dates inside it get the
    // guarantee message whatever their age.
    const bool inWindow = !(parsed < DATETYPE(2013, 3, 1)) && parsed < DATETYPE(2014, 1, 1);
    const int64_t hours = (today - parsed).GetTotalMilliseconds() / 3600000;
    // Outside the window the limit is 90 days, or 2160 hours. A date 89 days back gives 2136 hours
    // and the guarantee message; one 90 days back gives 2160, which exceeds 2159, and the annual
    // message.
    if (!inWindow && hours > 2159)
    {
        mMessage = kAnnualMessage;
        DebugLog(log, "VINDOP user message - Carvenu - %ls %ls", Masked(vin).c_str(), date.c_str());
    }
    else
    {
        mMessage = kGuaranteeMessage;
        DebugLog(log, "VINDOP user message - Ostrevance - %ls %ls", Masked(vin).c_str(), date.c_str());
    }
    return true;
}
