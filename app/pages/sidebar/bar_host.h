// IBarHost: what the top toolbar's and the status line's controllers ask of
// the program (translations, the device's name, the login, a setting, the
// status history). CBarShellHost answers from the document controller; the
// tests script it.
#pragma once

#include <cstdint>
#include <string>

#include "shell/status_history.h"

class IBarHost
{
public:
    virtual ~IBarHost() = default;
    virtual std::u16string Translate(const std::u16string& key) = 0;
    // The translation of a string resource (its text is the key).
    virtual std::u16string TranslateById(uint32_t id) = 0;
    virtual std::u16string GetConnectedDeviceName() = 0;
    virtual bool GetDeviceConnected() = 0;
    // The logged-in user's name; empty when the back end does not tell.
    virtual std::u16string GetUserName() = 0;
    virtual bool GetConfigBool(const char* section, const char* key, bool def) = 0;
    virtual void AppendStatusHistory(const std::u16string& text) = 0;
};

// The program's host: CMainAppControl's texts and flags, the shared status history.
class CBarShellHost final : public IBarHost
{
public:
    std::u16string Translate(const std::u16string& key) override;
    std::u16string TranslateById(uint32_t id) override;
    std::u16string GetConnectedDeviceName() override;
    bool GetDeviceConnected() override;
    std::u16string GetUserName() override;
    bool GetConfigBool(const char* section, const char* key, bool def) override;
    void AppendStatusHistory(const std::u16string& text) override;
};
