/*
 * Pairs each configuration read with its default, so callers name only a section and a key. The
 * typed readers look the pair up in one constant table, take the default from the row and pass
 * both to CMainAppControl, which supplies the value. The table is never changed after it is built,
 * so lookups need no lock.
 */
#include "shell/config_keys.h"

#include <cstring>
#include <iterator>

#include "baselib/debugtools/assert.h"
#include "shell/main_app_control.h"

namespace
{

// Short names that keep each table row on one line.
constexpr CONFIG_TYPE T = CONFIG_TYPE::Text;
constexpr CONFIG_TYPE B = CONFIG_TYPE::Bool;
constexpr CONFIG_TYPE I = CONFIG_TYPE::Int;
constexpr CONFIG_TYPE D = CONFIG_TYPE::Double;

// A text row puts its default in the fourth column and leaves the number 0; the other types leave
// the text null and use the fifth, with 0 or 1 for a bool. Section and key together identify a
// row, and a new key needs its row here before it is read.
const CONFIG_KEY kKeys[] = {
    {"design", "skinfile", T, u"skin\\zevskin.json", 0},
    {"design", "show_statusline", B, nullptr, 0},
    {"design", "show_tooltip_default", B, nullptr, 0},
    {"design", "installer1_showpackages", B, nullptr, 1},
    {"design", "installer1_showmore", B, nullptr, 1},
    {"design", "install_showadvanced", B, nullptr, 1},
    {"design", "fixed_sidebar", B, nullptr, 0},
    {"design", "default_sidebar_width", I, nullptr, 190},
    {"design", "list_leftmargin", I, nullptr, 3},
    {"design", "listbuttons_tooltiptimer", I, nullptr, 1500},

    {"features", "show_help_external", B, nullptr, 1},
    {"features", "show_server_url", B, nullptr, 1},
    {"features", "settings_showtracklog", B, nullptr, 1},
    {"features", "initial_backup_warning", B, nullptr, 1},
    {"features", "disableinstall_withoutlogin", B, nullptr, 0},
    {"features", "hide_speedcams_hack", B, nullptr, 0},
    {"features", "move_oldbackups", B, nullptr, 0},
    {"features", "show_historybtn_onstatus", B, nullptr, 0},
    {"features", "show_useupdatedisc", B, nullptr, 0},
    {"features", "backuproot_optional", B, nullptr, 1},

    {"modules", "show_home_button", B, nullptr, 1},
    {"modules", "show_webcontent_button", B, nullptr, 1},
    {"modules", "show_devicecontent_button", B, nullptr, 1},
    {"modules", "show_backup_button", B, nullptr, 1},
    {"modules", "show_transfer_button", B, nullptr, 1},
    {"modules", "show_settings_button", B, nullptr, 1},
    {"modules", "show_extras_button", B, nullptr, 1},
    {"modules", "extraitem_contacts", B, nullptr, 0},
    {"modules", "extraitem_carvio", B, nullptr, 0},

    {"branding", "error_title", T, u"quorvex Pellora", 0},
    {"branding", "snapshot_code", I, nullptr, 10901},
    {"branding", "sync_catalog_with_tracklog", B, nullptr, 0},

    {"params", "map_zoom_max", D, nullptr, 0.7},
    {"params", "map_zoom_step", D, nullptr, 0.001},
    {"params", "map_rollover_coloroffset", I, nullptr, 20},
    {"params", "minimum_freespace_on_device", I, nullptr, 15},

    {"paths", "subpath_workingdir", T, u"\\quorvex\\workingdir", 0},
    {"paths", "subpath_backupdir", T, u"\\quorvex\\backups", 0},

    {"registry", "regpath_settings", T, u"Software\\Quorvex\\Pellora\\", 0},
    {"registry", "regpath_engine_full", T, u"Software\\Quorvex\\engine\\", 0},
    {"registry", "regpath_snapshot", T, u"Software\\Quorvex\\Pellora\\snapshots", 0},
    {"registry", "regpath_pellora_root", T, u"quorvex\\pellora", 0},

    {"variables", "%brand%", T, u"zev", 0},

    {"web", "live_url", T, u"https://shop.quorvex.example/", 0},
    {"web", "endpurchase_url", T, u"msg2pellora=endPurchase", 0},
    {"web", "webpage_catalog", T, u"plCatalog", 0},
    {"web", "webpage_home", T, u"plNewCover", 0},
    {"web", "webpage_logout", T, u"plLogout", 0},
    {"web", "webpage_profile", T, u"plProfile", 0},

    {"debug", "runtime_config", B, nullptr, 0},
};

} // namespace

const CONFIG_KEY* GetConfigKeys(size_t& count)
{
    // The array's length is known only in this file, so it is handed out with the pointer; both
    // stay good for the whole run.
    count = std::size(kKeys);
    return kKeys;
}

const CONFIG_KEY* FindConfigKey(const char* section, const char* key)
{
    // A linear search that compares case exactly and stops at the first match, so a second row
    // with the same section and key would never be reached.
    for (const CONFIG_KEY& entry : kKeys)
        if (std::strcmp(entry.section, section) == 0 && std::strcmp(entry.key, key) == 0)
            return &entry;
    return nullptr;
}

namespace
{
const CONFIG_KEY& Entry(const char* section, const char* key)
{
    // Static, because a reference to it is returned and must outlive the call.
    static const CONFIG_KEY none{"", "", CONFIG_TYPE::Text, u"", 0};
    const CONFIG_KEY* entry = FindConfigKey(section, key);
    ASSERT_MSG(entry != nullptr, "configuration key %s/%s is not in the table", section, key);
    // Where the assertion lets the program go on, an unknown key still gets a usable row: empty
    // text and number 0.
    return entry != nullptr ? *entry : none;
}
} // namespace

std::u16string ConfigString(const char* section, const char* key)
{
    const CONFIG_KEY& entry = Entry(section, key);
    // The row's type is not checked here: a number row has null text, which becomes an empty
    // default instead of a null pointer.
    return CMainAppControl::GetConfigString(section, key, entry.text != nullptr ? entry.text : u"");
}

bool ConfigBool(const char* section, const char* key)
{
    // Any number other than 0 means true, so show_home_button with 1 defaults to true and
    // fixed_sidebar with 0 to false.
    return CMainAppControl::GetConfigBool(section, key, Entry(section, key).number != 0);
}

int ConfigInt(const char* section, const char* key)
{
    // The cast drops the fraction: 190 stays 190, but a double row such as map_zoom_max, 0.7,
    // would default to 0. Read those with ConfigDouble.
    return CMainAppControl::GetConfigInt(section, key, static_cast<int>(Entry(section, key).number));
}

double ConfigDouble(const char* section, const char* key)
{
    return CMainAppControl::GetConfigDouble(section, key, Entry(section, key).number);
}
