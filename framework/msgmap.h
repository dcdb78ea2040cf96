#pragma once
// Message maps: static tables that bind window messages and button clicks to
// member handlers (Windows only).
//
//   class CMyDlg : public CDialog {
//       void OnPaint();
//       void OnBnClickedGo();
//       DECLARE_MESSAGE_MAP()
//   };
//   BEGIN_MESSAGE_MAP(CMyDlg, CDialog)
//       ON_WM_PAINT()
//       ON_BN_CLICKED(IDC_GO, &CMyDlg::OnBnClickedGo)
//   END_MESSAGE_MAP()
//
// A handler's signature decides how wParam and lParam reach it; a handler of
// a signature the table does not know is a compile error, not a bad cast.
// The derived class's table is searched first, then its base's.
#include <windows.h>

class CCmdTarget;

using MessageThunk = LRESULT (*)(CCmdTarget& target, WPARAM wParam, LPARAM lParam);

struct MessageEntry {
    UINT message;
    UINT code;  // WM_COMMAND: the notification code (BN_CLICKED is 0, as for menus and accelerators)
    UINT id;    // WM_COMMAND: the control or command id
    MessageThunk thunk;  // nullptr ends a table
};

struct MessageMap {
    const MessageMap* (*base)();  // nullptr for the root table
    const MessageEntry* entries;
};

// The common base of windows and the application: anything with a message map.
class CCmdTarget {
public:
    CCmdTarget() = default;
    virtual ~CCmdTarget() = default;
    CCmdTarget(const CCmdTarget&) = delete;
    CCmdTarget& operator=(const CCmdTarget&) = delete;

    // The handler for a message, or nullptr. For WM_COMMAND the id and the
    // notification code in wParam must match as well.
    const MessageEntry* FindHandler(UINT message, WPARAM wParam) const;

    // Runs the handler of a command (id, code) when this target has one.
    bool OnCmdMsg(UINT id, UINT code);

protected:
    static const MessageMap* GetThisMessageMap();
    virtual const MessageMap* GetMessageMap() const;
};

namespace msgmap_detail {

template <class T>
struct MemberOf;
template <class C, class F>
struct MemberOf<F C::*> {
    using Class = C;
};

template <class C>
LRESULT Call(C& t, void (C::*f)(), WPARAM, LPARAM) {
    (t.*f)();
    return 0;
}
template <class C>
LRESULT Call(C& t, HCURSOR (C::*f)(), WPARAM, LPARAM) {
    return reinterpret_cast<LRESULT>((t.*f)());
}
template <class C>
LRESULT Call(C& t, LRESULT (C::*f)(POINT), WPARAM, LPARAM l) {
    // Screen coordinates are signed 16-bit values (monitors left of or above the primary one).
    return (t.*f)(POINT{static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))});
}
template <class C>
LRESULT Call(C& t, void (C::*f)(BOOL, UINT), WPARAM w, LPARAM l) {
    (t.*f)(w != 0, static_cast<UINT>(l));
    return 0;
}
template <class C>
LRESULT Call(C& t, LRESULT (C::*f)(WPARAM, LPARAM), WPARAM w, LPARAM l) {
    return (t.*f)(w, l);
}

// The table holds only the entries of the class that declares it, so the
// target is known to be of that class (or derived from it).
template <auto F>
LRESULT Thunk(CCmdTarget& target, WPARAM w, LPARAM l) {
    using C = typename MemberOf<decltype(F)>::Class;
    return Call<C>(static_cast<C&>(target), F, w, l);
}

}  // namespace msgmap_detail

#define DECLARE_MESSAGE_MAP()                    \
protected:                                       \
    static const MessageMap* GetThisMessageMap(); \
    const MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                         \
    const MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
    const MessageMap* theClass::GetThisMessageMap() {                                 \
        using ThisClass [[maybe_unused]] = theClass;                                 \
        using TheBaseClass = baseClass;                                              \
        static const MessageEntry entries[] = {
#define END_MESSAGE_MAP()                                                     \
    {0, 0, 0, nullptr}                                                         \
    }                                                                          \
    ;                                                                          \
    static const MessageMap map = {&TheBaseClass::GetThisMessageMap, entries}; \
    return &map;                                                               \
    }

#define ON_MESSAGE(message, handler) {message, 0, 0, &msgmap_detail::Thunk<handler>},
#define ON_COMMAND(id, handler) {WM_COMMAND, 0, static_cast<UINT>(id) & 0xFFFF, &msgmap_detail::Thunk<handler>},
#define ON_BN_CLICKED(id, handler) \
    {WM_COMMAND, BN_CLICKED, static_cast<UINT>(id) & 0xFFFF, &msgmap_detail::Thunk<handler>},
#define ON_WM_PAINT() ON_MESSAGE(WM_PAINT, &ThisClass::OnPaint)
#define ON_WM_QUERYDRAGICON() ON_MESSAGE(WM_QUERYDRAGICON, &ThisClass::OnQueryDragIcon)
#define ON_WM_NCHITTEST() ON_MESSAGE(WM_NCHITTEST, &ThisClass::OnNcHitTest)
#define ON_WM_SHOWWINDOW() ON_MESSAGE(WM_SHOWWINDOW, &ThisClass::OnShowWindow)
#define ON_WM_DESTROY() ON_MESSAGE(WM_DESTROY, &ThisClass::OnDestroy)
