/*
 * Leads the user through the partner download: introduction, account entry, download and result.
 * OnNext chooses the following step, SetStep stores it and UpdateStep rebuilds the controls from a
 * common starting state. The download step runs to its end inside SetStep: for each ticked kind
 * the component fetches the data into a slot and the port writes it to the device, and the first
 * failure ends the loop. mFailed and mFailure carry the outcome to the result step, where Next
 * either closes the popup or goes back to the account entry.
 */
#include "pages/extras/partner_control.h"

#include <cstring>
#include <string.h> // explicit_bzero

#include "baselib/lumcore/icarvio_dl.h"

namespace
{
// UTF-8 of a UTF-16 text, sized by the conversion itself (an unpaired surrogate becomes U+FFFD).
std::string ToUtf8(const std::u16string& text)
{
    std::string out;
    // Three bytes per unit are always enough: a single unit needs at most 3, a surrogate pair 4
    // for its two units. The string therefore never grows while it is filled, which would leave
    // parts of a password in freed memory that Wipe cannot reach.
    out.reserve(text.size() * 3);
    for (size_t i = 0; i < text.size(); ++i)
    {
        uint32_t c = text[i];
        // A valid pair is joined and its second half skipped by ++i: D83D DE00 gives 0x10000 +
        // 0xF400 + 0x200 = 0x1F600. The length is checked before text[i + 1] is read.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        if (c < 0x80)
        {
            out += char(c);
        }
        else if (c < 0x800)
        {
            // Two bytes carry 5 + 6 bits: U+00E9 becomes C3 A9.
            out += char(0xC0 | (c >> 6));
            out += char(0x80 | (c & 0x3F));
        }
        else if (c < 0x10000)
        {
            // Three bytes carry 4 + 6 + 6 bits: U+20AC becomes E2 82 AC.
            out += char(0xE0 | (c >> 12));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
        else
        {
            // Four bytes carry 3 + 6 + 6 + 6 bits: U+1F600 becomes F0 9F 98 80.
            out += char(0xF0 | (c >> 18));
            out += char(0x80 | ((c >> 12) & 0x3F));
            out += char(0x80 | ((c >> 6) & 0x3F));
            out += char(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// The credentials live only for the downloads and are wiped after them.
template <class S> void Wipe(S& text)
{
    // explicit_bzero is not optimized away as a plain memset before the end of a buffer's life may
    // be. It must precede clear, which sets the size to 0, and it counts bytes: 8 UTF-16 units are
    // 16 bytes.
    if (!text.empty())
        explicit_bzero(text.data(), text.size() * sizeof(typename S::value_type));
    text.clear();
}
} // namespace

const char16_t* CarvioPopupControl::DeviceFile(int kind)
{
    // Indexed by kind, so the order of the paths must follow the numbering of the kinds.
    static const char16_t* const files[KIND_COUNT] = {
        u"userdata/poi/carviome.kml", u"speedcam/carvio_speedcam.txt", u"userdata/route/brisknews.kml"};
    return kind >= 0 && kind < KIND_COUNT ? files[kind] : u"";
}

CarvioPopupControl::CarvioPopupControl(IView* view, EXTRAS_PORT& port)
    : CPageControl(view), mPort(port), mComponent(port.AcquirePartner()),
      mProgressCallback(MakeMemberFunctor(
          this, static_cast<ZEVSTATUS (CarvioPopupControl::*)(const ZEVSTATUS&, intptr_t, uintptr_t)>(
                    &CarvioPopupControl::OnDownloadProgress)))
{
}

CarvioPopupControl::~CarvioPopupControl()
{
    // The downloaded blocks are freed while the component that supplied them is still held.
    FreeDownloads();
    mPort.ReleasePartner(mComponent);
}

void CarvioPopupControl::RegisterItemIDs()
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    // OnCommand recognizes a control only through its pair here.
    for (int index :
         {ITEM_INFO, ITEM_EMAIL, ITEM_PASSWORD, ITEM_ADDRESS_BOOK, ITEM_SPEED_CAMERAS, ITEM_ROADBOOK,
          ITEM_NEXT, ITEM_CANCEL, ITEM_PROGRESS, ITEM_EMAIL_LABEL, ITEM_PASSWORD_LABEL})
        AddItemIDPair(view->GetControlId(index), index);
}

void CarvioPopupControl::OnViewCreated()
{
    // Without the component no step is started, so the code of the later steps may use mComponent
    // without a check. The popup closes and the error goes out as an event instead.
    if (mComponent != nullptr)
    {
        SetStep(STEP_INTRO);
        return;
    }
    if (IView* view = GetView())
        view->EndView(0);
    mPort.LogError("cvodl.dll was not found!");
    auto* status = new ZEVSTATUS(ZEVSTATUS_SYSTEM_EINITIALIZE); // the side bar owns it from now on
    status->message = WSTRING(T(u"The Pellora module 'cvodl.dll' cannot be found!\nCarvio synchronization "
                                u"cannot be performed!")
                                  .c_str());
    mPort.FireEvent(ZEV_EVENT_ERROR, reinterpret_cast<intptr_t>(status));
}

void CarvioPopupControl::OnCommand(int itemId, int)
{
    switch (GetCtrlItemID(itemId))
    {
    case ITEM_ADDRESS_BOOK:
    case ITEM_SPEED_CAMERAS:
    case ITEM_ROADBOOK:
        // The ticks are read from the view when needed; a change only has to update Next.
        UpdateNextButton();
        break;
    case ITEM_NEXT:
        OnNext();
        break;
    case ITEM_CANCEL:
        if (IView* view = GetView())
            view->EndView(0);
        break;
    default:
        ASSERT_AS(false, "0");
        break;
    }
}

void CarvioPopupControl::OnEditChanged(int, std::u16string)
{
    UpdateNextButton();
}

void CarvioPopupControl::OnNext()
{
    switch (mStep)
    {
    case STEP_INTRO:
        SetStep(STEP_ACCOUNT);
        break;
    case STEP_ACCOUNT:
        // This call returns when the downloads are over, so the result step can follow directly.
        SetStep(STEP_DOWNLOAD);
        SetStep(STEP_RESULT);
        break;
    case STEP_RESULT:
        // mFailed keeps its value until the next download starts, so it still tells here how the
        // last one ended.
        if (mFailed)
            SetStep(STEP_ACCOUNT);
        else if (IView* view = GetView())
            view->EndView(0);
        break;
    default:
        break;
    }
}

void CarvioPopupControl::UpdateNextButton()
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    std::u16string email, password;
    view->GetItemText(Id(ITEM_EMAIL), &email);
    view->GetItemText(Id(ITEM_PASSWORD), &password);
    bool anyKind = false;
    for (int item : {ITEM_ADDRESS_BOOK, ITEM_SPEED_CAMERAS, ITEM_ROADBOOK})
        anyKind = anyKind || view->IsItemChecked(Id(item));
    // All three conditions are needed: an address and a password with no kind ticked leave Next
    // disabled.
    view->EnableItem(Id(ITEM_NEXT), !email.empty() && !password.empty() && anyKind);
    Wipe(password);
}

ZEVSTATUS CarvioPopupControl::OnDownloadProgress(const ZEVSTATUS&, intptr_t, uintptr_t count)
{
    IView* view = GetView();
    if (view == nullptr)
        return ZEVSTATUS_SYSTEM_SUCCESS;
    // Only the low 16 bits count, read as signed: 40 gives 40, 0x10005 gives 5, and 0xFFFF gives
    // -1, which is replaced by 100 below.
    int upper = int(int16_t(uint16_t(count & 0xFFFF)));
    if (upper < 1)
        upper = 100; // a count of 0 (or one read as negative) would give an empty range
    view->SetProgressRange(Id(ITEM_PROGRESS), 1, upper);
    int low = 0, high = 0;
    view->GetProgressRange(Id(ITEM_PROGRESS), &low, &high);
    const int next = view->GetProgressPos(Id(ITEM_PROGRESS)) + 1;
    // Each call moves the bar one place and wraps before the upper end: in a range of 1 to 100, 98
    // goes to 99 and 99 back to 1. The bar shows activity, not the share done.
    view->SetProgressPos(Id(ITEM_PROGRESS), next < high ? next : 1);
    return ZEVSTATUS_SYSTEM_SUCCESS;
}

void CarvioPopupControl::SetStep(int step)
{
    // Stored first, because UpdateStep reads it to choose the controls.
    mStep = step;
    UpdateStep();
}

void CarvioPopupControl::UpdateStep()
{
    IView* view = GetView();
    if (view == nullptr)
        return;
    // Every step starts with its own controls hidden and both buttons usable, so a case below only
    // has to name what differs.
    for (int item : {ITEM_INFO, ITEM_EMAIL_LABEL, ITEM_PASSWORD_LABEL})
        view->ShowItem(Id(item), false);
    for (int item : {ITEM_ADDRESS_BOOK, ITEM_SPEED_CAMERAS, ITEM_ROADBOOK})
    {
        view->ShowItem(Id(item), false);
        view->EnableItem(Id(item), false);
    }
    view->ShowItem(Id(ITEM_PASSWORD), false);
    view->ShowItem(Id(ITEM_EMAIL), false);
    view->SetItemText(Id(ITEM_NEXT), T(u"Next"));
    view->SetProgressRange(Id(ITEM_PROGRESS), 1, 100);
    view->ShowItem(Id(ITEM_PROGRESS), false);
    for (int item : {ITEM_NEXT, ITEM_CANCEL})
    {
        view->ShowItem(Id(item), true);
        view->EnableItem(Id(item), true);
    }
    switch (mStep)
    {
    case STEP_INTRO:
        view->SetItemText(Id(ITEM_INFO), T(u"You can download your Carvio addressbook, speedcam and route "
                                           u"information to your device.\nThe data on the device will be "
                                           u"overwritten.\nTo continue press next."));
        view->ShowItem(Id(ITEM_INFO), true);
        break;
    case STEP_ACCOUNT:
        view->ShowItem(Id(ITEM_ADDRESS_BOOK), true);
        view->EnableItem(Id(ITEM_ADDRESS_BOOK), true);
        // The address book is the one kind offered here, and it is ticked anew each time the step
        // is entered.
        view->SetItemCheck(Id(ITEM_ADDRESS_BOOK), true);
        for (int item : {ITEM_EMAIL_LABEL, ITEM_PASSWORD_LABEL, ITEM_EMAIL, ITEM_PASSWORD})
            view->ShowItem(Id(item), true);
        view->EnableItem(Id(ITEM_NEXT), false);
        // Enables Next at once if the fields still hold their entries, as after a failed attempt.
        UpdateNextButton();
        break;
    case STEP_DOWNLOAD:
        // Blocks until the last download has ended or failed.
        RunDownloads();
        break;
    case STEP_RESULT:
        if (mFailed)
        {
            view->SetItemText(Id(ITEM_NEXT), T(u"Retry"));
            view->SetItemText(Id(ITEM_INFO), mFailure);
        }
        else
        {
            view->SetItemText(Id(ITEM_NEXT), T(u"Ok"));
            view->SetItemText(Id(ITEM_INFO), T(u"Download successful!"));
        }
        view->ShowItem(Id(ITEM_INFO), true);
        break;
    default:
        break;
    }
}

void CarvioPopupControl::RunDownloads()
{
    // Not checked for null, because UpdateStep, the caller, has already returned in that case.
    IView* view = GetView();
    view->SetItemText(Id(ITEM_INFO), T(u"Download in progress.\nThis may take a while."));
    view->ShowItem(Id(ITEM_INFO), true);
    // Neither button can be used during the download; the next UpdateStep brings both back.
    view->ShowItem(Id(ITEM_NEXT), false);
    view->EnableItem(Id(ITEM_NEXT), false);
    view->EnableItem(Id(ITEM_CANCEL), false);
    view->ShowItem(Id(ITEM_CANCEL), false);
    // Also clears mFailed. Without that, the loop below would not run at all after a failed
    // attempt.
    FreeDownloads();
    view->SetProgressRange(Id(ITEM_PROGRESS), 1, 100);
    view->SetProgressPos(Id(ITEM_PROGRESS), 0);
    view->ShowItem(Id(ITEM_PROGRESS), true);

    std::u16string emailText, passwordText;
    view->GetItemText(Id(ITEM_EMAIL), &emailText);
    view->GetItemText(Id(ITEM_PASSWORD), &passwordText);
    std::string email = ToUtf8(emailText);
    std::string password = ToUtf8(passwordText);
    // The UTF-16 copy is no longer needed once converted, so it is wiped before the long calls
    // start.
    Wipe(passwordText);
    bool checked[KIND_COUNT];
    // Relies on the three check box items being numbered consecutively in the order of the kinds.
    for (int kind = 0; kind < KIND_COUNT; ++kind)
        checked[kind] = view->IsItemChecked(Id(ITEM_ADDRESS_BOOK + kind));

    mFailure.clear();
    // Stops at the first failure; kinds saved before it stay on the device.
    for (int kind = 0; kind < KIND_COUNT && !mFailed; ++kind)
    {
        if (!checked[kind])
            continue;
        DOWNLOAD& slot = mDownloads[kind];
        slot = DOWNLOAD();
        const ZEVSTATUS status = mComponent->Download(email.c_str(), password.c_str(), kind, &slot.data,
                                                      &slot.size, mProgressCallback.get());
        // The data pointer decides whether the download worked; the status only selects the
        // message.
        if (slot.data == nullptr)
        {
            mFailed = true;
            // A refused login says so; any other failure (the service out of reach, nothing of that kind)
            // must not blame the user's entries.
            mFailure = status.code == ZEVSTATUS_SERVER_EAUTH_FAILED.code || status.Succeeded()
                           ? T(u"Download error. User name or password is invalid!")
                           : T(u"Download error. Please check your connection and try again.");
            slot.size = 0;
            break;
        }
        // Written only when it really reached the device: "successful" must mean the file is there.
        const ZEVSTATUS saved = mPort.SaveObject(slot.data, slot.size, DeviceFile(kind));
        if (!saved.Succeeded())
        {
            mFailed = true;
            mFailure = saved.code == ZEVSTATUS_DEVICE_ENOT_CONNECTED.code
                           ? T(u"Download error. Please connect your navigation device.")
                           : T(u"Download error. The data could not be written to the device.");
        }
    }
    // Every outcome of the loop arrives here, so the credentials are wiped after failures too.
    view->ShowItem(Id(ITEM_PROGRESS), false);
    Wipe(email);
    Wipe(password);
}

void CarvioPopupControl::FreeDownloads()
{
    for (DOWNLOAD& slot : mDownloads)
    {
        // The component must allocate its blocks as arrays of uint8_t with new[]. Empty slots hold
        // null, which delete[] accepts.
        delete[] static_cast<uint8_t*>(slot.data);
        // Resetting the slot keeps a second call, such as the one in the destructor, from freeing
        // the block again.
        slot = DOWNLOAD();
    }
    mFailed = false;
}
