// Run-time class records on C++ RTTI, and message maps for command targets.
#pragma once

#include "ui/types.h"

// Gives classes a run-time record and lets objects find message handlers through static tables.
// The DECLARE_ and IMPLEMENT_ macros work in pairs: one adds the accessors to the class, the other
// defines them in a source file and registers the record by name. Kind-of tests go through
// dynamic_cast, while the record's base pointer keeps the class tree readable without an object. A
// message map is an array of entries, each pairing a message with a small function that unpacks
// wParam and lParam and calls the typed handler. Lookup starts at the object's most derived map
// and follows the links to the base maps.
class CObject;

// A class record: name, schema, base record, and a factory for dynamically creatable classes.
struct CRuntimeClass
{
    // The class name exactly as written in the IMPLEMENT_ macro, made by stringizing its argument.
    const char* m_lpszClassName;
    int m_nObjectSize;
    // 0xFFFF for IMPLEMENT_DYNAMIC and IMPLEMENT_DYNCREATE; IMPLEMENT_SERIAL stores the number it
    // is given.
    UINT m_wSchema;
    // Null for classes set up with IMPLEMENT_DYNAMIC. Otherwise it returns an object made with
    // new, which the caller must delete.
    CObject* (*m_pfnCreateObject)();
    const CRuntimeClass* m_pBaseClass;
    // Tests an object by C++ type, so the answer does not depend on walking m_pBaseClass.
    bool (*m_pfnIsInstance)(const CObject*);

    // A new object of the class; null when the class is not dynamically creatable.
    CObject* CreateObject() const { return m_pfnCreateObject ? m_pfnCreateObject() : nullptr; }
    // Compares records, so it can be asked about a class before any object of it exists; IsKindOf
    // needs an object.
    BOOL IsDerivedFrom(const CRuntimeClass* base) const;
    // The record registered under a class name, or null.
    static const CRuntimeClass* FromName(const char* name);
};

// Root of the layer's class tree: run-time class and kind-of test.
class CObject
{
public:
    // Being virtual, it lets an object from CreateObject be deleted through CObject*, and it makes
    // the class polymorphic, which dynamic_cast in IsInstance requires.
    virtual ~CObject() = default;
    static CRuntimeClass* GetThisClass();
    // Each DECLARE_DYNAMIC overrides this. A class without the macro inherits the override of its
    // nearest base that has it, and so reports that base's record as its own.
    virtual const CRuntimeClass* GetRuntimeClass() const { return GetThisClass(); }
    // Whether this object is of the class or derives from it.
    BOOL IsKindOf(const CRuntimeClass* rc) const { return rc && rc->m_pfnIsInstance(this); }
};

namespace ui_detail
{
// Keeps class records findable by name.
struct RuntimeClassRegistrar
{
    // Runs during static initialization, once for each IMPLEMENT_ macro. The order between source
    // files is not fixed, so a lookup by name made from another static initializer may come before
    // the class is registered.
    explicit RuntimeClassRegistrar(const CRuntimeClass* rc);
};
// One plain function per class, so its address fits m_pfnIsInstance. A null object gives false.
template <class T> bool IsInstance(const CObject* o)
{
    return dynamic_cast<const T*>(o) != nullptr;
}
// T needs an accessible default constructor and must derive from CObject; the caller owns the
// result.
template <class T> CObject* Create()
{
    return new T;
}
} // namespace ui_detail

// Needs no object. For a class that lacks DECLARE_DYNAMIC the name resolves to the inherited
// function and yields the base's record.
#define RUNTIME_CLASS(cls) (cls::GetThisClass())
// Null when p is null or points to another type. It relies on C++ type information alone, so cls
// needs no class record.
#define DYNAMIC_DOWNCAST(cls, p) (dynamic_cast<cls*>(p))

// Leaves the access level at public, so members written after it are public until the next
// specifier. The override keyword makes it compile only in classes that derive from CObject.
#define DECLARE_DYNAMIC(cls)                                                                                 \
public:                                                                                                      \
    static CRuntimeClass* GetThisClass();                                                                    \
    const CRuntimeClass* GetRuntimeClass() const override                                                    \
    {                                                                                                        \
        return GetThisClass();                                                                               \
    }

// CreateObject is defined by IMPLEMENT_DYNCREATE or IMPLEMENT_SERIAL; IMPLEMENT_DYNAMIC does not
// define it.
#define DECLARE_DYNCREATE(cls)                                                                               \
    DECLARE_DYNAMIC(cls)                                                                                     \
    static CObject* CreateObject();

// The record is a local static, built on the first call. Its initializer calls
// base::GetThisClass(), so the base record is complete first, whatever order the source files
// initialize in. The values are positional and must follow the field order of CRuntimeClass. Use
// it at namespace scope in one source file, with an unqualified class name, because the name is
// pasted into the registrar's identifier.
#define UI_IMPLEMENT_RUNTIMECLASS(cls, base, schema, factory)                                                \
    CRuntimeClass* cls::GetThisClass()                                                                       \
    {                                                                                                        \
        static CRuntimeClass rc = {#cls,    int(sizeof(cls)),     UINT(schema),                              \
                                   factory, base::GetThisClass(), &ui_detail::IsInstance<cls>};              \
        return &rc;                                                                                          \
    }                                                                                                        \
    static ui_detail::RuntimeClassRegistrar s_registrar_##cls(cls::GetThisClass());

// The factory is null, so CreateObject on this record returns null.
#define IMPLEMENT_DYNAMIC(cls, base) UI_IMPLEMENT_RUNTIMECLASS(cls, base, 0xFFFF, nullptr)
// The object is made inside a member of the class, so a protected or private default constructor
// is enough.
#define IMPLEMENT_DYNCREATE(cls, base)                                                                       \
    CObject* cls::CreateObject()                                                                             \
    {                                                                                                        \
        return new cls;                                                                                      \
    }                                                                                                        \
    UI_IMPLEMENT_RUNTIMECLASS(cls, base, 0xFFFF, &cls::CreateObject)
// Differs from IMPLEMENT_DYNCREATE only in the schema number it records; it generates no reading
// or writing code.
#define IMPLEMENT_SERIAL(cls, base, schema)                                                                  \
    CObject* cls::CreateObject()                                                                             \
    {                                                                                                        \
        return new cls;                                                                                      \
    }                                                                                                        \
    UI_IMPLEMENT_RUNTIMECLASS(cls, base, schema, &cls::CreateObject)

// Declared early because the handler pointer in the entry below takes a CCmdTarget*.
class CCmdTarget;

// One message-map entry. Registered messages name the variable that holds their id, read at dispatch.
struct AFX_MSGMAP_ENTRY
{
    UINT nMessage;
    // The notification code for WM_COMMAND and WM_NOTIFY entries, 0 for the other kinds.
    UINT nCode;
    // First id of the range. Single-id macros store the same id here and in nLastID, so both ends
    // belong to the range.
    UINT nID;
    UINT nLastID;
    // Holds an address rather than a value, because the variable may get its id only after the
    // table has been built. Null for ordinary messages.
    const UINT* pnRegistered;
    // A lambda without captures, stored as a plain function pointer; it turns the raw parameters
    // into the handler's arguments. Null marks the end of the table.
    LRESULT (*pfn)(CCmdTarget*, WPARAM, LPARAM);
};

struct AFX_MSGMAP
{
    // A function rather than a pointer to the map, so the base's local static is built when it is
    // first asked for, independent of initialization order.
    const AFX_MSGMAP* (*pfnGetBaseMap)();
    // No length is stored: a search must stop at the closing entry that END_MESSAGE_MAP adds.
    const AFX_MSGMAP_ENTRY* lpEntries;
};

// An object that receives messages and commands through its message map.
class CCmdTarget : public CObject
{
    DECLARE_DYNAMIC(CCmdTarget)
public:
    // Runs the handler of a WM_COMMAND (nCode, nID) in this map chain; false when none.
    virtual BOOL OnCmdMsg(UINT nID, int nCode);
    // The entry for a message, searched through the map chain; null when none.
    const AFX_MSGMAP_ENTRY* FindMessageEntry(UINT message, UINT code = 0, UINT id = 0) const;

protected:
    // Static, so a derived map can take its address as the link to its base; protected access is
    // enough for that.
    static const AFX_MSGMAP* GetThisMessageMap();
    // Virtual, so a search begins at the object's own class. A class without DECLARE_MESSAGE_MAP
    // goes on using its base's map.
    virtual const AFX_MSGMAP* GetMessageMap() const { return GetThisMessageMap(); }
};

// Leaves the access level at protected, which is why it fits best at the end of a class.
#define DECLARE_MESSAGE_MAP()                                                                                \
protected:                                                                                                   \
    static const AFX_MSGMAP* GetThisMessageMap();                                                            \
    const AFX_MSGMAP* GetMessageMap() const override                                                         \
    {                                                                                                        \
        return GetThisMessageMap();                                                                          \
    }

// Opens a function body and an array that END_MESSAGE_MAP must close. The entry macros depend on
// the alias ThisClass, so they compile only between the two, and they bring their own trailing
// commas. Because the table sits inside a member function, its lambdas may call protected and
// private handlers.
#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                                               \
    const AFX_MSGMAP* theClass::GetThisMessageMap()                                                          \
    {                                                                                                        \
        using ThisClass = theClass;                                                                          \
        using TheBaseClass = baseClass;                                                                      \
        static const AFX_MSGMAP_ENTRY entries[] = {

// Adds the closing entry, then links the table to the base class's map. Both are local statics, so
// the returned address stays valid.
#define END_MESSAGE_MAP()                                                                                    \
    {                                                                                                        \
        0, 0, 0, 0, nullptr, nullptr                                                                         \
    }                                                                                                        \
    }                                                                                                        \
    ;                                                                                                        \
    static const AFX_MSGMAP map = {&TheBaseClass::GetThisMessageMap, entries};                               \
    return &map;                                                                                             \
    }

// The cast is unchecked: it holds because an entry is reached through the map chain of the object
// itself, which is therefore a ThisClass. The body must return a value on its own, and a comma in
// it must stand inside parentheses or the preprocessor splits the argument. The void casts quiet
// warnings for bodies that ignore a parameter.
#define UI_MSG_ENTRY(msg, body)                                                                              \
    {msg,                                                                                                    \
     0,                                                                                                      \
     0,                                                                                                      \
     0,                                                                                                      \
     nullptr,                                                                                                \
     [](CCmdTarget* t, WPARAM wParam, LPARAM lParam) -> LRESULT                                              \
     {                                                                                                       \
         auto* self = static_cast<ThisClass*>(t);                                                            \
         (void)wParam;                                                                                       \
         (void)lParam;                                                                                       \
         body                                                                                                \
     }},

// The handler takes both raw parameters, and its result becomes the message's result.
#define ON_MESSAGE(msg, fn) UI_MSG_ENTRY(msg, return self->fn(wParam, lParam);)
// Every entry of this kind carries 0xC000, where the range of registered messages starts in
// Windows, so only the variable behind pnRegistered tells them apart. Pass the variable itself,
// since its address is taken.
#define ON_REGISTERED_MESSAGE(var, fn)                                                                       \
    {0xC000, 0, 0, 0, &var, [](CCmdTarget* t, WPARAM wParam, LPARAM lParam) -> LRESULT {                     \
         return static_cast<ThisClass*>(t)->fn(wParam, lParam);                                              \
     }},
// May stand before ON_CONTROL because macros are expanded where they are used.
#define ON_COMMAND(id, fn) ON_CONTROL(0, id, fn)
// The handler gets no arguments and any result it has is dropped; the message is answered with 0.
#define ON_CONTROL(code, id, fn)                                                                             \
    {WM_COMMAND,                                                                                             \
     UINT(code),                                                                                             \
     UINT(id),                                                                                               \
     UINT(id),                                                                                               \
     nullptr,                                                                                                \
     [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT                                                            \
     {                                                                                                       \
         static_cast<ThisClass*>(t)->fn();                                                                   \
         return 0;                                                                                           \
     }},
// One handler serves several commands, so it receives the id from the low word of wParam. With the
// range 100 to 109, command 103 calls fn(103). The code is fixed at 0, so notifications with other
// codes do not match.
#define ON_COMMAND_RANGE(id, last, fn)                                                                       \
    {WM_COMMAND,                                                                                             \
     0,                                                                                                      \
     UINT(id),                                                                                               \
     UINT(last),                                                                                             \
     nullptr,                                                                                                \
     [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT                                                          \
     {                                                                                                       \
         static_cast<ThisClass*>(t)->fn(UINT(LOWORD(w)));                                                    \
         return 0;                                                                                           \
     }},
// WM_NOTIFY from child id with the code: fn(NMHDR*, LRESULT*).
#define ON_NOTIFY(code, id, fn)                                                                              \
    {WM_NOTIFY,                                                                                              \
     UINT(code),                                                                                             \
     UINT(id),                                                                                               \
     UINT(id),                                                                                               \
     nullptr,                                                                                                \
     [](CCmdTarget* t, WPARAM, LPARAM lParam) -> LRESULT                                                     \
     {                                                                                                       \
         LRESULT result = 0;                                                                                 \
         static_cast<ThisClass*>(t)->fn(reinterpret_cast<NMHDR*>(lParam), &result);                          \
         return result;                                                                                      \
     }},
// The handler is not told which control sent the notification; controls that share one handler
// need an entry each.
#define ON_BN_CLICKED(id, fn) ON_CONTROL(BN_CLICKED, id, fn)
#define ON_EN_CHANGE(id, fn) ON_CONTROL(EN_CHANGE, id, fn)
#define ON_CBN_SELCHANGE(id, fn) ON_CONTROL(CBN_SELCHANGE, id, fn)

// The result of OnCreate goes back to the sender, so the handler must return one.
#define ON_WM_CREATE()                                                                                       \
    UI_MSG_ENTRY(WM_CREATE, return self->OnCreate(reinterpret_cast<LPCREATESTRUCT>(lParam));)
#define ON_WM_DESTROY() UI_MSG_ENTRY(WM_DESTROY, self->OnDestroy(); return 0;)
#define ON_WM_CLOSE() UI_MSG_ENTRY(WM_CLOSE, self->OnClose(); return 0;)
#define ON_WM_PAINT() UI_MSG_ENTRY(WM_PAINT, self->OnPaint(); return 0;)
#define ON_WM_NCPAINT() UI_MSG_ENTRY(WM_NCPAINT, self->OnNcPaint(); return 0;)
#define ON_WM_NCACTIVATE() UI_MSG_ENTRY(WM_NCACTIVATE, return self->OnNcActivate(BOOL(wParam));)
// wParam carries a CDC*, not a device context handle as in Windows, so code that sends this
// message must pass the object's address.
#define ON_WM_ERASEBKGND()                                                                                   \
    UI_MSG_ENTRY(WM_ERASEBKGND, return self->OnEraseBkgnd(reinterpret_cast<CDC*>(wParam));)
#define ON_WM_TIMER() UI_MSG_ENTRY(WM_TIMER, self->OnTimer(UINT_PTR(wParam)); return 0;)
// The size is packed into two 16-bit halves: an lParam of 0x02580320 gives cx 800 and cy 600.
#define ON_WM_SIZE()                                                                                         \
    UI_MSG_ENTRY(WM_SIZE, self->OnSize(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;)
// wParam names the window that loses the focus. The macro uses CWnd, so a source file with this
// entry must include its declaration.
#define ON_WM_SETFOCUS()                                                                                     \
    UI_MSG_ENTRY(WM_SETFOCUS, self->OnSetFocus(CWnd::FromHandle(HWND(wParam))); return 0;)
// Here wParam names the window that receives the focus.
#define ON_WM_KILLFOCUS()                                                                                    \
    UI_MSG_ENTRY(WM_KILLFOCUS, self->OnKillFocus(CWnd::FromHandle(HWND(wParam))); return 0;)
#define ON_WM_SHOWWINDOW()                                                                                   \
    UI_MSG_ENTRY(WM_SHOWWINDOW, self->OnShowWindow(BOOL(wParam), UINT(lParam)); return 0;)
#define ON_WM_ENABLE() UI_MSG_ENTRY(WM_ENABLE, self->OnEnable(BOOL(wParam)); return 0;)
#define ON_WM_DROPFILES() UI_MSG_ENTRY(WM_DROPFILES, self->OnDropFiles(HDROP(wParam)); return 0;)
// The handler changes the sender's structure in place; the returned 0 carries no information.
#define ON_WM_GETMINMAXINFO()                                                                                \
    UI_MSG_ENTRY(WM_GETMINMAXINFO, self->OnGetMinMaxInfo(reinterpret_cast<MINMAXINFO*>(lParam)); return 0;)
// The coordinates are read as signed, since a captured mouse can be left of or above the client
// area. A low word of 0xFFFB gives x = -5, where LOWORD would give 65531.
#define UI_MOUSE_ENTRY(msg, fn)                                                                              \
    UI_MSG_ENTRY(msg, self->fn(UINT(wParam), CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam))); return 0;)
#define ON_WM_MOUSEMOVE() UI_MOUSE_ENTRY(WM_MOUSEMOVE, OnMouseMove)
#define ON_WM_LBUTTONDOWN() UI_MOUSE_ENTRY(WM_LBUTTONDOWN, OnLButtonDown)
#define ON_WM_LBUTTONUP() UI_MOUSE_ENTRY(WM_LBUTTONUP, OnLButtonUp)
#define ON_WM_LBUTTONDBLCLK() UI_MOUSE_ENTRY(WM_LBUTTONDBLCLK, OnLButtonDblClk)
#define ON_WM_RBUTTONDOWN() UI_MOUSE_ENTRY(WM_RBUTTONDOWN, OnRButtonDown)
#define ON_WM_RBUTTONUP() UI_MOUSE_ENTRY(WM_RBUTTONUP, OnRButtonUp)
// The high word of wParam is a signed wheel distance, so the cast to short is needed: 0xFF88
// becomes -120 instead of 65416. The handler's result is returned to the sender.
#define ON_WM_MOUSEWHEEL()                                                                                   \
    UI_MSG_ENTRY(WM_MOUSEWHEEL,                                                                              \
                 return self->OnMouseWheel(UINT(LOWORD(wParam)), short(HIWORD(wParam)),                      \
                                           CPoint(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)));)
// The low word of lParam is the hit-test code and the high word the mouse message that caused the
// request. The handler's result is passed on.
#define ON_WM_SETCURSOR()                                                                                    \
    UI_MSG_ENTRY(WM_SETCURSOR,                                                                               \
                 return self->OnSetCursor(CWnd::FromHandle(HWND(wParam)), LOWORD(lParam), HIWORD(lParam));)
// wParam is the key; the low word of lParam is the repeat count and the high word holds the key
// flags.
#define ON_WM_KEYDOWN()                                                                                      \
    UI_MSG_ENTRY(WM_KEYDOWN, self->OnKeyDown(UINT(wParam), LOWORD(lParam), HIWORD(lParam)); return 0;)
