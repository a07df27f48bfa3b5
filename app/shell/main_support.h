// CMainSupport: the support facade that pages, popups and controls call for
// translations, configuration values, sizes, status texts and file tests.
// Mostly forwarders to CMainAppControl.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "baselib/status/zevstatus.h"

class CMainAppControl;

class CMainSupport
{
public:
    CMainSupport();
    ~CMainSupport();
    CMainSupport(const CMainSupport&) = delete;
    CMainSupport& operator=(const CMainSupport&) = delete;

    // --- start-up, on the facade's own controller (made at the first of these calls)
    // The back end's configuration and localisation; returns the engine key's "debug_multiple".
    int InitBackEnd();
    // InitBackEnd's halves (CMainAppControl::LoadBackEndConfig, FinishBackEndStart).
    int LoadBackEndConfig();
    void FinishBackEndStart();
    // The licence agreement; false when it was declined.
    bool CheckFirstStart();
    // Deletes the window layer's workspace key, so no stored bar or window state comes back.
    void DeleteWorkspaceKey();

    std::u16string GetRegistryRoot() const;
    const char16_t* TranslateText(const char16_t* key, int unused = 0) const;
    // Each line translated alone; empty lines and line feeds are kept.
    std::u16string TranslateMultiline(const std::u16string& text) const;

    std::u16string GetConfigString(const char* section, const char* key, const std::u16string& def) const;
    bool GetConfigBool(const char* section, const char* key, bool def) const;
    int GetConfigInt(const char* section, const char* key, int def) const;
    double GetConfigDouble(const char* section, const char* key, double def) const;

    std::u16string& FormatSize(std::u16string& out, int64_t bytes, int flags) const;
    std::u16string GetStatusString(const ZEVSTATUS& status) const;
    std::u16string GetRuntimeDir() const;
    void TranslateString(const std::u16string& key, std::u16string& out) const;

    // True when the file exists in a folder root of the component framework.
    static bool FileExists(const std::u16string& path);

private:
    CMainAppControl& Control();

    std::unique_ptr<CMainAppControl> m_control;
};

// The process's facade, made by the application at start; null before.
extern CMainSupport* g_pMainSupport;
