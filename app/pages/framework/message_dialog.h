// CMessageDialog: the application's message box, a modal popup with a
// title, a severity picture, a message text (numbered paragraphs flush left,
// and the rest with them), up to four buttons out of OK, Yes, No and "Copy data
// to clipboard" (OK, else No in a question, else Yes, the primary one), and an
// optional "do not display again" check box remembered in a user setting; as
// high as its message.
// UI thread only.
#pragma once

#include "controls/pellora_button.h"
#include "controls/pellora_image_static.h"
#include "controls/pellora_label.h"
#include "controls/text_with_hyperlinks.h"
#include "pages/framework/modal_dialog.h"

class CMessageDialog : public CMyModalDialog
{
public:
    // Severities.
    enum
    {
        SEVERITY_ERROR = 0,
        SEVERITY_WARNING = 1,
        SEVERITY_QUESTION = 2,
        SEVERITY_INFO = 3,
    };
    // Button mask bits; each is also the result of DoModal when its button is pressed (Copy has none).
    enum
    {
        BUTTON_OK = 1,
        BUTTON_NO = 2,
        BUTTON_YES = 4,
        BUTTON_QUIT = 8,
        BUTTON_COPY = 16,
    };
    // The template's controls.
    enum
    {
        IDD = 215,
        IDC_SEVERITY = 1297,
        IDC_BACKGROUND = 1298,
        IDC_OK = 1145,
        IDC_TITLE = 1146,
        IDC_YES = 1148,
        IDC_NO = 1150,
        IDC_QUIT = 1149,
        IDC_CHECKBOX = 1189,
        IDC_COPY = 1051,
        IDC_TEXT = 1144,
    };

    explicit CMessageDialog(CWnd* parent);
    ~CMessageDialog() override;

    void SetTitle(const CString& title) { m_title = title; }
    void SetText(const CString& text) { m_text = text; }
    // Which buttons are shown; to be set before DoModal.
    virtual void SetButtons(int mask) { m_buttonMask = mask; }
    // 0 error, 1 warning, 2 question, 3 information; any other value shows the warning picture.
    void SetSeverity(int severity);
    // Replaces the caption of the button of one mask bit; other values are ignored.
    void SetButtonText(int maskBit, const CString& caption);
    // The button Enter presses, by its mask bit; 0 (the default) leaves it to the box: OK where it shows,
    // else No where it shows, else Yes.
    void SetDefaultButton(int maskBit) { m_defaultButton = maskBit; }
    void SetOpenLinksExternal(bool external) { m_openLinksExternal = external; }
    // The user setting the check box writes; the box is shown only with a name.
    void SetCheckboxSetting(const CString& name) { m_settingName = name; }
    // The box's state; readable after DoModal, when the window is gone.
    bool IsCheckBoxChecked() const { return m_checkBox.IsChecked() != FALSE; }
    const CString& GetSeverityImage() const { return m_severityImage; }

    BOOL OnInitDialog() override;

protected:
    void DoDataExchange(CDataExchange* dx) override;
    void OnOkButton() { EndDialog(BUTTON_OK); }
    void OnYesButton() { EndDialog(BUTTON_YES); }
    void OnNoButton() { EndDialog(BUTTON_NO); }
    void OnQuitButton();
    void OnCopyButton();
    void OnCheckBox();
    void OnRequestResize(NMHDR* header, LRESULT* result);

private:
    void AlignNumberedParagraphs();
    // True when it took the focus.
    bool MarkPrimaryButton();
    void FitToText();

    CString m_title;
    CString m_text;
    CString m_settingName;
    CString m_okText, m_yesText, m_noText, m_quitText, m_copyText;
    CMytextWithHyperlinks m_messageText;
    bool m_openLinksExternal = false;
    CPelloraLabel m_titleLabel;
    CPelloraButton m_okButton, m_yesButton, m_noButton, m_quitButton, m_copyButton;
    CPelloraButton m_checkBox;
    CPelloraImageStatic m_severityPicture;
    CPelloraImageStatic m_backgroundPicture;
    int m_buttonMask = 0;
    int m_defaultButton = 0;
    CString m_severityImage;
    int m_textHeight = -1; // the message's height, as its text control asks for it

    DECLARE_MESSAGE_MAP()
};
