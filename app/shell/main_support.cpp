/*
 * Gives the shell one object for start-up steps, configuration values, translated text and a file
 * check. The start-up calls go to a CMainAppControl that is made on first need and then kept,
 * while the text, configuration and formatting calls use that class's static functions and so
 * never create it. Only the multi-line translation and the file check have logic of their own.
 */
#include "shell/main_support.h"

#include <memory>

#include "backend/zevr_config.h"
#include "baselib/lumcore/autogcom.h"
#include "baselib/lumcore/irootdir_factory.h"
#include "shell/main_app_control.h"

CMainSupport* g_pMainSupport = nullptr;

CMainSupport::CMainSupport() = default;
// Defaulted here, where CMainAppControl is a complete type, because deleting the held object needs
// its definition.
CMainSupport::~CMainSupport() = default;

// The test and the creation take no lock, so the first call must have returned before another
// thread calls. The reference stays good as long as this object lives, since m_control is not
// replaced once set.
CMainAppControl& CMainSupport::Control()
{
    if (!m_control)
        m_control = std::make_unique<CMainAppControl>();
    return *m_control;
}

int CMainSupport::InitBackEnd()
{
    return Control().InitBackEnd();
}

int CMainSupport::LoadBackEndConfig()
{
    return Control().LoadBackEndConfig();
}

void CMainSupport::FinishBackEndStart()
{
    Control().FinishBackEndStart();
}

bool CMainSupport::CheckFirstStart()
{
    return Control().CheckFirstStart();
}

void CMainSupport::DeleteWorkspaceKey()
{
    Control().DeleteWorkspaceKey();
}

std::u16string CMainSupport::GetRegistryRoot() const
{
    return GetConfigString("registry", "regpath_pellora_root", u"quorvex\\pellora");
}

const char16_t* CMainSupport::TranslateText(const char16_t* key, int unused) const
{
    return CMainAppControl::TranslateText(key, unused);
}

// Translates line by line, each line being a key of its own. For "A\n\nB" it looks up "A", copies
// both breaks and looks up "B", so empty lines and a trailing break survive and no empty key is
// looked up.
std::u16string CMainSupport::TranslateMultiline(const std::u16string& text) const
{
    std::u16string result;
    size_t pos = 0;
    while (pos < text.size())
    {
        if (text[pos] == u'\n')
        {
            result += u'\n';
            ++pos;
            continue;
        }
        // The character at pos is not a break here, so end lies beyond pos and the loop always
        // advances.
        size_t end = text.find(u'\n', pos);
        if (end == std::u16string::npos)
            end = text.size();
        result += CMainAppControl::TranslateText(text.substr(pos, end - pos));
        // Leaves pos on the break itself, which the next round copies.
        pos = end;
    }
    return result;
}

std::u16string CMainSupport::GetConfigString(const char* section, const char* key,
                                             const std::u16string& def) const
{
    return CMainAppControl::GetConfigString(section, key, def);
}

bool CMainSupport::GetConfigBool(const char* section, const char* key, bool def) const
{
    return CMainAppControl::GetConfigBool(section, key, def);
}

int CMainSupport::GetConfigInt(const char* section, const char* key, int def) const
{
    return CMainAppControl::GetConfigInt(section, key, def);
}

double CMainSupport::GetConfigDouble(const char* section, const char* key, double def) const
{
    return CMainAppControl::GetConfigDouble(section, key, def);
}

std::u16string& CMainSupport::FormatSize(std::u16string& out, int64_t bytes, int flags) const
{
    return CMainAppControl::FormatSize(out, bytes, flags);
}

std::u16string CMainSupport::GetStatusString(const ZEVSTATUS& status) const
{
    return CMainAppControl::GetStatusString(status);
}

std::u16string CMainSupport::GetRuntimeDir() const
{
    return ZEVR_GetRuntimeDir();
}

void CMainSupport::TranslateString(const std::u16string& key, std::u16string& out) const
{
    CMainAppControl::TranslateString(key, out);
}

// Looks the name up in its opened directory. False also covers a missing factory or a directory
// that did not open, so it does not prove that the file is absent.
bool CMainSupport::FileExists(const std::u16string& path)
{
    AUTOGCOM<IROOTDIR_FACTORY> factory;
    if (!factory)
        return false;
    PATH full(path.c_str());
    std::unique_ptr<IROOTDIR> root(factory->OpenDirectory(full.GetDirectory(), 1, 0, 0));
    if (!root)
        return false;
    // Declared after root, so the entry is freed before the directory it came from.
    std::unique_ptr<DIR_ENTRY> entry(root->FindEntry(UTF8_PATH(PATH(full.GetFileName()))));
    return entry != nullptr;
}
