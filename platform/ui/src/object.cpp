/*
 * Provides runtime class data and message map lookup for the object hierarchy. Registrars enter
 * classes by name under a lock, FromName finds them, and IsDerivedFrom follows the base pointers.
 * FindMessageEntry walks the message maps from the object's own class towards the base, and
 * OnCmdMsg calls the handler it finds.
 */
#include "ui/object.h"

#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace
{
std::mutex& RegistryLock()
{
    static std::mutex m;
    return m;
}
std::map<std::string, const CRuntimeClass*>& Registry()
{
    // A local static exists from its first use, so registrars that run during static
    // initialisation find it ready in whatever order they come.
    static std::map<std::string, const CRuntimeClass*> r;
    return r;
}
} // namespace

ui_detail::RuntimeClassRegistrar::RuntimeClassRegistrar(const CRuntimeClass* rc)
{
    std::lock_guard lock(RegistryLock());
    // If two classes share a name, the one registered last is found.
    Registry()[rc->m_lpszClassName] = rc;
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* base) const
{
    // The walk begins with the class itself, so a class counts as derived from itself.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == base)
            return TRUE;
    return FALSE;
}

const CRuntimeClass* CRuntimeClass::FromName(const char* name)
{
    if (!name)
        return nullptr;
    std::lock_guard lock(RegistryLock());
    auto it = Registry().find(name);
    return it == Registry().end() ? nullptr : it->second;
}

CRuntimeClass* CObject::GetThisClass()
{
    static CRuntimeClass rc = {"CObject", int(sizeof(CObject)),           0xFFFF, nullptr,
                               nullptr,   &ui_detail::IsInstance<CObject>};
    return &rc;
}

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP* CCmdTarget::GetThisMessageMap()
{
    // An entry without a handler ends the list. The null base function in the map below ends the
    // walk.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, nullptr, nullptr}};
    static const AFX_MSGMAP map = {nullptr, entries};
    return &map;
}

const AFX_MSGMAP_ENTRY* CCmdTarget::FindMessageEntry(UINT message, UINT code, UINT id) const
{
    for (const AFX_MSGMAP* map = GetMessageMap(); map;
         map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr)
    {
        for (const AFX_MSGMAP_ENTRY* e = map->lpEntries; e->pfn; ++e)
        {
            if (e->pnRegistered)
            {
                // A registered message gets its id at run time; while that is still 0, the entry
                // matches nothing.
                if (*e->pnRegistered != 0 && *e->pnRegistered == message)
                    return e;
                continue;
            }
            if (e->nMessage != message)
                continue;
            // Commands and notifications must also match the code and an id range, so an entry for
            // 100 to 110 takes id 105. Other messages match by number alone.
            if ((message != WM_COMMAND && message != WM_NOTIFY) ||
                (e->nCode == code && id >= e->nID && id <= e->nLastID))
                return e;
        }
    }
    return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode)
{
    if (const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_COMMAND, UINT(nCode), nID))
    {
        e->pfn(this, MAKEWPARAM(nID, unsigned(nCode)), 0);
        // The handler's own result is dropped; TRUE only says that one was found.
        return TRUE;
    }
    return FALSE;
}
