// TRANSFER_FILTER_PORT: what the transfer page's groupers, filter categories,
// filter file and filter popup ask of the back end and the shell. The
// groupers and categories are process-wide, so the port is too; the default
// works on the real back end, the document's controller and the registry.
// No Qt type appears here.
#pragma once

#include <cstdint>
#include <list>
#include <set>
#include <string>
#include <utility>

#include "baselib/records/zevobject.h"

class TRANSFER_FILTER_PORT
{
public:
    virtual ~TRANSFER_FILTER_PORT() = default;

    // --- content objects ---------------------------------------------------------
    // Fills object for a handle the back end knows; false (object.handle 0) otherwise.
    virtual bool GetObjectByHandle(uint32_t handle, _ZEVROBJECT& object);
    // The object's content type ("x-map/eu"), empty when it has none.
    virtual std::u16string GetContentType(const _ZEVROBJECT& object);
    // The object's country text as the shell derives it, empty when it has none.
    virtual std::u16string GetContentCountry(const _ZEVROBJECT& object);
    // The content lists the country entries are built from.
    virtual std::list<_ZEVROBJECT> GetDevicePackages();
    virtual std::list<_ZEVROBJECT> GetStorePackages();
    virtual std::list<_ZEVROBJECT> GetContentList();
    // The content types the back end knows.
    virtual void GetMimeTypeSet(std::set<std::u16string>& types);
    // Whether the back end gives a package-state manager.
    virtual bool HasPackageStateManager();
    // {type key, display name} from the package-state manager; false when the
    // back end gives no manager.
    virtual bool GetTypeNames(std::list<std::pair<std::u16string, std::u16string>>& names);

    // --- shell -------------------------------------------------------------------
    virtual std::u16string TranslateText(const std::u16string& key);
    // The question box: 4 Yes, 2 No.
    virtual int ShowQuestionMessage(const std::u16string& caption, const std::u16string& text);

    // --- stored choices --------------------------------------------------------------
    // The settings key's "trGrouping" (at most 250 characters), empty when missing.
    virtual std::u16string ReadGrouping();
    virtual void WriteGrouping(const std::u16string& name);
    // Where the filter file lives: "config/trFilter.json" under the working
    // folder, which the user can write (the program's folder need not be).
    virtual std::string GetFilterFilePath();

    static TRANSFER_FILTER_PORT& Default();
};

// The port in use; tests set theirs (null goes back to the default). Set it
// before any grouper or category is asked for and keep it alive while they are used.
void SetTransferFilterPort(TRANSFER_FILTER_PORT* port);
TRANSFER_FILTER_PORT& GetTransferFilterPort();
