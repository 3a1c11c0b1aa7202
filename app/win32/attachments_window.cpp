/*
 * Builds and runs the Win32 window of a sending job: a white, resizable form with a header line, a
 * script icon, an owner-drawn list of attachment paths, an owner-drawn execute button and a cancel
 * link. The constructor registers the class, centres the window, creates the controls and then
 * runs FormCreate, which adds the size grip, the icon's tooltip, a hidden message window and the
 * TSendingJob that drives the conversation. FormProcedure and ControlProcedure route messages to
 * FormMessage and ControlMessage through the form pointer kept in GWLP_USERDATA. Clicks, keys and
 * system commands go to the job, which fills and shows the window through the TSendingJobView
 * members. Positions come from LayOutAttachmentsForm, recomputed from the current client size, so
 * painting, hit tests and control placement agree after each resize.
 */
#include "app/win32/attachments_window.h"

#include "app/win32/gdi_objects.h"

#include <commctrl.h>

#include <stdexcept>

#include "app/module_constants.h"
#include "platform/message_box.h"

namespace foldant {

using platform::win32::Wide;
using win32window::TGdiObject;
using win32window::TSelection;

namespace {

constexpr wchar_t kCaption[] = L"PDF in einer Datei vereinen";
constexpr COLORREF kSelectedColour = RGB(128, 128, 192);
constexpr COLORREF kHeaderColour = RGB(0, 0, 128);
constexpr COLORREF kCaptionColour = RGB(128, 128, 128);
constexpr COLORREF kLineShadow = RGB(160, 160, 160);
constexpr COLORREF kLinkColour = RGB(0, 0, 255);
constexpr COLORREF kPressedColour = RGB(200, 200, 230);
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kBlack = RGB(0, 0, 0);
// Control ids by which WM_MEASUREITEM, WM_DRAWITEM and WM_COMMAND tell the list from the button.
constexpr int kListId = 101;
constexpr int kButtonId = 102;
// Used both by CreateWindowExW and by OuterSize, so the outer size computed from a client size
// fits the frame the window really gets.
constexpr DWORD kFormStyle =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;

// A negative height asks GDI for the character height in pixels rather than the cell height. The
// caller owns the returned font; here each one goes into a TGdiObject.
HFONT DesignFont(int pixelSize, bool bold = false, bool underline = false) {
    return ::CreateFontW(-pixelSize, 0, 0, 0, bold ? FW_BOLD : FW_NORMAL, FALSE, underline, FALSE,
                         DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                         DEFAULT_PITCH | FF_SWISS, L"Tahoma");
}

// TLayoutRect holds an origin and a size, RECT holds edges: Left 10 with Width 100 gives left 10
// and right 110, the right edge exclusive as GDI expects.
RECT ToRect(const TLayoutRect& rect) {
    return RECT{rect.Left, rect.Top, rect.Left + rect.Width, rect.Top + rect.Height};
}

// The size starts zeroed, so a failed measurement answers 0 by 0.
SIZE TextSize(HDC dc, std::wstring_view text) {
    SIZE size{};
    ::GetTextExtentPoint32W(dc, text.data(), static_cast<int>(text.size()), &size);
    return size;
}

// The outer size of a window whose client area has the given size.
SIZE OuterSize(int clientWidth, int clientHeight) {
    // AdjustWindowRectEx grows the rectangle outward by the caption, sizing frame and borders of
    // kFormStyle; FALSE says the window has no menu.
    RECT rect{0, 0, clientWidth, clientHeight};
    ::AdjustWindowRectEx(&rect, kFormStyle, FALSE, 0);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

// Null for messages before WM_NCCREATE and after WM_NCDESTROY; the list and button get the same
// pointer in CreateControls.
TAttachmentsFrm* FormOf(HWND window) {
    return reinterpret_cast<TAttachmentsFrm*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
}

LRESULT CALLBACK FormProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // WM_NCCREATE carries the this pointer given to CreateWindowExW, so it is stored here;
    // messages sent before it find no form and get default handling.
    if (message == WM_NCCREATE) {
        auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
        ::SetWindowLongPtrW(window, GWLP_USERDATA,
                            reinterpret_cast<LONG_PTR>(create->lpCreateParams));
    }
    TAttachmentsFrm* form = FormOf(window);
    if (form == nullptr) {
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
    // Cleared before the last message is handled, so anything arriving afterwards falls to
    // DefWindowProcW.
    if (message == WM_NCDESTROY) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    }
    return form->FormMessage(window, message, wParam, lParam);
}

// Procedure of the subclassed list and button; CreateControls stores the form pointer in their
// user data before installing it.
LRESULT CALLBACK ControlProcedure(HWND control, UINT message, WPARAM wParam, LPARAM lParam) {
    return FormOf(control)->ControlMessage(control, message, wParam, lParam);
}

void RegisterFormClass() {
    // The static initialiser runs once per process, so registration is tried at most once; a class
    // that is already registered counts as success.
    static const bool registered = [] {
        // The hint of the icon is a tooltip control.
        INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&controls);
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_HREDRAW | CS_VREDRAW;
        windowClass.lpfnWndProc = FormProcedure;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        windowClass.hbrBackground = static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH));
        windowClass.lpszClassName = L"TAttachmentsFrm";
        return ::RegisterClassExW(&windowClass) != 0 ||
               ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    // The result is kept, so after a failed registration every later construction raises again
    // without a new attempt.
    if (!registered) {
        throw std::runtime_error("Unable to register the window class TAttachmentsFrm");
    }
}

// A script page with a pencil across it: the icon that opens the setup script's folder.
void DrawScriptIcon(HDC dc, int left, int top) {
    // The icon spans about 18 by 17 pixels from (left, top): a page of 12 by 16 pixels, its ruled
    // lines, and a pencil polygon over the lower right.
    TGdiObject frame(::CreatePen(PS_SOLID, 1, RGB(90, 90, 120)));
    TGdiObject lines(::CreatePen(PS_SOLID, 1, RGB(128, 128, 192)));
    TGdiObject pencilFrame(::CreatePen(PS_SOLID, 1, RGB(120, 70, 0)));
    TGdiObject pencilFill(::CreateSolidBrush(RGB(240, 170, 40)));
    {
        TSelection pen(dc, frame.Get());
        TSelection brush(dc, ::GetStockObject(WHITE_BRUSH));
        ::Rectangle(dc, left + 2, top + 1, left + 14, top + 17);
    }
    {
        TSelection pen(dc, lines.Get());
        // y takes 5, 8 and 11; 14 passes 13, so the page gets three lines.
        for (int y = 5; y <= 13; y += 3) {
            ::MoveToEx(dc, left + 4, top + y, nullptr);
            ::LineTo(dc, left + 12, top + y);
        }
    }
    TSelection pen(dc, pencilFrame.Get());
    TSelection brush(dc, pencilFill.Get());
    POINT pencil[] = {
        {left + 8, top + 15}, {left + 15, top + 7}, {left + 17, top + 9}, {left + 9, top + 17}};
    ::Polygon(dc, pencil, 4);
}

// The fonts a span can take: plain, bold, or underlined for a link.
struct TFontSet {
    HFONT Normal;
    HFONT Bold;
    HFONT Link;
};

// Draws the spans side by side from the rectangle's left edge; with `ellipsis`, the span that
// reaches past the right edge is cut and ends in "...", and nothing follows it.
void DrawSpans(HDC dc, const std::vector<THtmlSpan>& spans, const RECT& rect, const TFontSet& fonts,
               COLORREF colour, bool ellipsis) {
    // The running pen position; each span starts where the previous one ended.
    int x = rect.left;
    ::SetBkMode(dc, TRANSPARENT);
    for (const THtmlSpan& span : spans) {
        // A link span always takes the link font and colour, even inside bold markup; otherwise
        // Bold chooses between bold and plain.
        HFONT font = !span.Link.empty() ? fonts.Link : span.Bold ? fonts.Bold : fonts.Normal;
        TSelection selected(dc, font);
        ::SetTextColor(dc, span.Link.empty() ? colour : kLinkColour);
        std::wstring text = Wide(std::u16string_view(span.Text));
        bool cut = false;
        // Characters are dropped from the end until the text plus "..." fits. With 40 pixels left
        // and "..." 10 wide, the text keeps only what fits in 30. If not even "..." fits, it
        // stands alone and, through DT_NOCLIP, overhangs the edge.
        if (ellipsis && x + TextSize(dc, text).cx > rect.right) {
            while (!text.empty() && x + TextSize(dc, text + L"...").cx > rect.right) {
                text.pop_back();
            }
            text += L"...";
            cut = true;
        }
        RECT place{x, rect.top, rect.right, rect.bottom};
        ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &place,
                    DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP);
        // The measured width of what was drawn, so the next span starts right after it.
        x += TextSize(dc, text).cx;
        // Nothing follows a cut span.
        if (cut) {
            return;
        }
    }
}

}  // namespace

// The GDI objects of the form, made together with it and released with it.
struct TAttachmentsFrm::TResources {
    TGdiObject Font{DesignFont(12)};
    TGdiObject BoldFont{DesignFont(12, true)};
    TGdiObject LinkFont{DesignFont(12, false, true)};
    TGdiObject CaptionFont{DesignFont(19)};
    // The list font; CreateControls makes each item three of its lines tall.
    TGdiObject ListFont{DesignFont(13, true)};
    TGdiObject WhiteBrush{::CreateSolidBrush(kWhite)};

    // The handles are borrowed and stay valid only as long as this TResources.
    TFontSet Fonts() const {
        return {static_cast<HFONT>(Font.Get()), static_cast<HFONT>(BoldFont.Get()),
                static_cast<HFONT>(LinkFont.Get())};
    }
};

// resources_ is set in the initialiser list, before the body needs its fonts and brush.
TAttachmentsFrm::TAttachmentsFrm() : resources_(std::make_unique<TResources>()) {
    RegisterFormClass();
    SIZE outer = OuterSize(kFormWidth, kFormHeight);
    RECT area{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0);
    // Centred on the work area, which leaves out the taskbar: a work area 1920 wide from 0 and an
    // outer width of 600 give left 660.
    int left = area.left + (area.right - area.left - outer.cx) / 2;
    int top = area.top + (area.bottom - area.top - outer.cy) / 2;
    // this goes as the creation parameter; FormProcedure stores it at WM_NCCREATE, and FormMessage
    // sets window_ before CreateWindowExW returns.
    window_ =
        ::CreateWindowExW(WS_EX_APPWINDOW, L"TAttachmentsFrm", kCaption, kFormStyle, left, top,
                          outer.cx, outer.cy, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
    if (window_ == nullptr) {
        throw std::runtime_error("Unable to create the window TAttachmentsFrm");
    }
    try {
        CreateControls();
        FormCreate();
    } catch (...) {
        // The destructor does not run for a window whose construction fails.
        ::DestroyWindow(window_);
        throw;
    }
}

// The job is destroyed first, while the view it refers to and the hidden window are still whole.
// The hidden window is then released, and the form is destroyed only if WM_DESTROY has not already
// cleared window_.
TAttachmentsFrm::~TAttachmentsFrm() {
    job_.reset();
    platform::DeallocateHiddenWindow(handle_);
    if (window_ != nullptr) {
        ::DestroyWindow(window_);
    }
}

// The outer width, frame included, not the client width.
int TAttachmentsFrm::Width() const {
    RECT rect{};
    ::GetWindowRect(window_, &rect);
    return rect.right - rect.left;
}

int TAttachmentsFrm::Height() const {
    RECT rect{};
    ::GetWindowRect(window_, &rect);
    return rect.bottom - rect.top;
}

// Moves only: no resizing, no change of z order, no activation.
void TAttachmentsFrm::MoveTo(int left, int top) {
    ::SetWindowPos(window_, nullptr, left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void TAttachmentsFrm::CreateControls() {
    HINSTANCE instance = ::GetModuleHandleW(nullptr);
    // The list has no WS_VISIBLE: it stays hidden until SelectAllAttachments shows it, and while
    // hidden FormPaint draws the placeholder text in its place.
    LB =
        ::CreateWindowExW(0, L"LISTBOX", L"",
                          WS_CHILD | WS_VSCROLL | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS |
                              LBS_EXTENDEDSEL | LBS_NOTIFY | LBS_NOINTEGRALHEIGHT,
                          0, 0, 0, 0, window_, reinterpret_cast<HMENU>(kListId), instance, nullptr);
    FOK = ::CreateWindowExW(0, L"BUTTON", L"Ausf\u00fchren",
                            WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW, 0, 0, 0, 0, window_,
                            reinterpret_cast<HMENU>(kButtonId), instance, nullptr);
    if (LB == nullptr || FOK == nullptr) {
        throw std::runtime_error("Unable to create the controls of TAttachmentsFrm");
    }
    ::SendMessageW(LB, WM_SETFONT, reinterpret_cast<WPARAM>(resources_->ListFont.Get()), FALSE);
    ::SendMessageW(FOK, WM_SETFONT, reinterpret_cast<WPARAM>(resources_->BoldFont.Get()), FALSE);
    // Key preview: the window sees the keys of its controls before they do.
    for (HWND control : {LB, FOK}) {
        ::SetWindowLongPtrW(control, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    }
    // The old procedures are kept for ControlMessage to pass messages on. The user data is set
    // first because ControlProcedure reads it on the first message after the swap.
    listProcedure_ =
        ::SetWindowLongPtrW(LB, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProcedure));
    buttonProcedure_ =
        ::SetWindowLongPtrW(FOK, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ControlProcedure));
    // The header that stands until the job calls ShowHeader.
    HL = ParseHtmlSpans(u"<B>Warte auf Daten..</B>");
    HTMLabel1 = ParseHtmlSpans(u"<a href=x>Den Sendevorgang komplett abbrechen</a>");
    // The link's sizes set both its hit box in OverLink and its drawing rectangle in FormPaint, so
    // the measured text must be the one parsed into HTMLabel1.
    HDC dc = ::GetDC(window_);
    {
        TSelection font(dc, resources_->LinkFont.Get());
        SIZE size = TextSize(dc, L"Den Sendevorgang komplett abbrechen");
        linkWidth_ = size.cx;
        linkHeight_ = size.cy;
    }
    {
        TSelection font(dc, resources_->ListFont.Get());
        itemHeight_ = 3 * TextSize(dc, L"Wg").cy;
    }
    ::ReleaseDC(window_, dc);
    // The button takes the focus the first time the window is focused.
    lastFocus_ = FOK;
    // The window's first WM_SIZE came before the controls existed, so they are placed here.
    ArrangeControls();
}

TAttachmentsLayout TAttachmentsFrm::Layout() const {
    RECT client{};
    ::GetClientRect(window_, &client);
    return LayOutAttachmentsForm(client.right, client.bottom);
}

void TAttachmentsFrm::ArrangeControls() {
    TAttachmentsLayout layout = Layout();
    ::MoveWindow(LB, layout.LB.Left, layout.LB.Top, layout.LB.Width, layout.LB.Height, TRUE);
    ::MoveWindow(FOK, layout.FOK.Left, layout.FOK.Top, layout.FOK.Width, layout.FOK.Height, TRUE);
    // SizeGrip is still null during CreateControls; FormCreate creates it and arranges again. The
    // grip sits in the bottom-right corner of Panel5, sized like the system scroll bars.
    if (SizeGrip != nullptr) {
        int width = ::GetSystemMetrics(SM_CXVSCROLL);
        int height = ::GetSystemMetrics(SM_CYHSCROLL);
        ::MoveWindow(SizeGrip, layout.Panel5.Right() + 1 - width,
                     layout.Panel5.Bottom() + 1 - height, width, height, TRUE);
    }
    ::InvalidateRect(window_, nullptr, TRUE);
}

void TAttachmentsFrm::FormCreate() {
    SizeGrip =
        ::CreateWindowExW(0, L"SCROLLBAR", nullptr,
                          WS_CHILD | WS_VISIBLE | SBS_SIZEGRIP | SBS_SIZEBOXBOTTOMRIGHTALIGN, 0, 0,
                          0, 0, window_, nullptr, ::GetModuleHandleW(nullptr), nullptr);
    ArrangeControls();
    // With TTF_SUBCLASS the tooltip watches the form's mouse messages itself. The tool rectangle
    // is taken from the layout once, here. If the tooltip cannot be made, the form works without
    // the hint.
    Hint = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                             nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (Hint != nullptr) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_SUBCLASS;
        tool.hwnd = window_;
        tool.rect = ToRect(Layout().Image1);
        // A writable array, because lpszText is not a pointer to const.
        wchar_t text[] = L"Script anpassen";
        tool.lpszText = text;
        ::SendMessageW(Hint, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    // The hidden window's handler uses job_, which is still empty until the next step.
    handle_ = platform::AllocateHiddenWindow(
        [this](platform::TMessage& message) { WindowHandler(message); });
    // If the exchange raises, the hidden window is released here, and the rethrow reaches the
    // constructor, which destroys the form window.
    try {
        TSendingJobView& view = *this;
        job_ = std::make_unique<TSendingJob>(view, ModuleArguments().Channel, ModuleState());
    } catch (...) {
        platform::DeallocateHiddenWindow(handle_);
        throw;
    }
}

void TAttachmentsFrm::WindowHandler(platform::TMessage& message) {
    // Destroying the window leads to WM_DESTROY, which posts the quit message.
    if (message.Msg == platform::kCloseMessage) {
        // The exchange's own close request: no user's call-off.
        ::DestroyWindow(window_);
    } else if (message.Msg == platform::kCopyDataMessage && job_) {
        job_->HandleCopyData(message);
    }
}

std::intptr_t TAttachmentsFrm::FormMessage(HWND__* window, unsigned message, std::uintptr_t wParam,
                                           std::intptr_t lParam) {
    if (message == WM_NCCREATE) {
        window_ = window;
    }
    switch (message) {
        case WM_PAINT:
            FormPaint();
            return 0;
        case WM_SIZE:
            // The first size arrives while the window is made, before its controls.
            if (LB != nullptr) {
                ArrangeControls();
            }
            return 0;
        // Keeps the client area from shrinking below the layout's minimum when the user resizes.
        case WM_GETMINMAXINFO: {
            SIZE minimum = OuterSize(kFormMinWidth, kFormMinHeight);
            reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{minimum.cx, minimum.cy};
            return 0;
        }
        // A variable owner-draw list asks for each item's height as the item is added, so every
        // item gets itemHeight_.
        case WM_MEASUREITEM: {
            auto* measure = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            if (measure->CtlID == kListId) {
                measure->itemHeight = static_cast<UINT>(LBMeasureItem());
                return TRUE;
            }
            break;
        }
        case WM_DRAWITEM: {
            auto* draw = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
            if (draw->CtlID == kListId) {
                LBDrawItem(draw);
                return TRUE;
            }
            if (draw->CtlID == kButtonId) {
                FOKDrawItem(draw);
                return TRUE;
            }
            break;
        }
        // The controls paint on the same white brush as the form.
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORBTN:
            return reinterpret_cast<std::intptr_t>(resources_->WhiteBrush.Get());
        case WM_COMMAND:
            if (LOWORD(wParam) == kButtonId && HIWORD(wParam) == BN_CLICKED) {
                FOKClick();
                return 0;
            }
            break;
        // Keys pressed while the form itself has the focus.
        case WM_KEYDOWN:
            FormKeyDown(static_cast<int>(wParam));
            return 0;
        // The form passes its focus on to the control that had it last, the button at first.
        case WM_SETFOCUS:
            // A window hands its focus on to the control that had it last, the button at first.
            ::SetFocus(lastFocus_ != nullptr ? lastFocus_ : FOK);
            return 0;
        // The hand cursor shows over the link and the icon; elsewhere the class's arrow stays.
        case WM_SETCURSOR:
            if (reinterpret_cast<HWND>(wParam) == window && LOWORD(lParam) == HTCLIENT) {
                POINT point{};
                ::GetCursorPos(&point);
                ::ScreenToClient(window, &point);
                if (OverLink(point.x, point.y) || OverImage(point.x, point.y)) {
                    ::SetCursor(::LoadCursorW(nullptr, IDC_HAND));
                    return TRUE;
                }
            }
            break;
        // Clicks act on release. The coordinates are cast through short so that points left of or
        // above the client area stay negative.
        case WM_LBUTTONUP: {
            int x = static_cast<short>(LOWORD(lParam));
            int y = static_cast<short>(HIWORD(lParam));
            if (OverLink(x, y)) {
                HTMLabel1AnchorClick();
            } else if (OverImage(x, y)) {
                Image1Click();
            }
            return 0;
        }
        // The record is rebuilt as platform types, and the job's Result goes back to the sender as
        // the return value. The data pointer is valid only while this message is being handled.
        case WM_COPYDATA: {
            const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            platform::TCopyDataStruct record;
            record.dwData = data->dwData;
            record.cbData = data->cbData;
            record.lpData = data->lpData;
            platform::TMessage copy{platform::kCopyDataMessage, wParam,
                                    reinterpret_cast<std::intptr_t>(&record), 0};
            if (job_) {
                job_->HandleCopyData(copy);
            }
            return copy.Result;
        }
        // After the job has seen the command, DefWindowProcW still carries it out; for the close
        // box that ends in WM_CLOSE and the window's destruction.
        case WM_SYSCOMMAND:
            HandleSysCommand(static_cast<unsigned>(wParam));
            break;
        // window_ is cleared so the destructor does not destroy the window a second time; the quit
        // message ends the message loop.
        case WM_DESTROY:
            window_ = nullptr;
            platform::PostQuitMessage(0);
            return 0;
        default:
            break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

std::intptr_t TAttachmentsFrm::ControlMessage(HWND__* control, unsigned message,
                                              std::uintptr_t wParam, std::intptr_t lParam) {
    auto procedure = reinterpret_cast<WNDPROC>(control == LB ? listProcedure_ : buttonProcedure_);
    switch (message) {
        // The form sees the key first, as a key preview, and then the control's handler does. A
        // key in the list therefore reaches the job twice, as does Tab or an arrow key on the
        // button.
        case WM_KEYDOWN: {
            int key = static_cast<int>(wParam);
            FormKeyDown(key);
            if (control == LB) {
                LBKeyDown(key);
            } else if (key == VK_TAB || (key >= VK_LEFT && key <= VK_DOWN)) {
                FOKSelectNext(key);
            }
            // Tab switches from the list to the button, and from the button to the list if the
            // list is visible, otherwise back to the button. Returning 0 keeps Tab from the
            // control's own procedure.
            if (key == VK_TAB) {
                ::SetFocus(control == LB || !::IsWindowVisible(LB) ? FOK : LB);
                return 0;
            }
            break;
        }
        // Adds DLGC_WANTTAB to whatever the control asks for, so Tab arrives as WM_KEYDOWN instead
        // of being taken for focus moves.
        case WM_GETDLGCODE:
            return ::CallWindowProcW(procedure, control, message, wParam, lParam) | DLGC_WANTTAB;
        // Remembered for the form's WM_SETFOCUS.
        case WM_SETFOCUS:
            lastFocus_ = control;
            break;
        default:
            break;
    }
    return ::CallWindowProcW(procedure, control, message, wParam, lParam);
}

void TAttachmentsFrm::FormKeyDown(int key) {
    HandleKey(key);
}

void TAttachmentsFrm::LBKeyDown(int key) {
    HandleKey(key);
}

void TAttachmentsFrm::FOKSelectNext(int key) {
    HandleKey(key);
}

// job_ is set for as long as the form is in use after construction.
void TAttachmentsFrm::HandleKey(int key) {
    job_->HandleKey(key);
}

void TAttachmentsFrm::FOKClick() {
    job_->Execute();
}

void TAttachmentsFrm::HTMLabel1AnchorClick() {
    job_->CancelSending();
}

void TAttachmentsFrm::Image1Click() {
    job_->OpenSetupScript();
}

// Half-open on the right and bottom, matching the measured text size.
bool TAttachmentsFrm::OverLink(int x, int y) const {
    TAttachmentsLayout layout = Layout();
    return x >= layout.HTMLabel1.X && x < layout.HTMLabel1.X + linkWidth_ &&
           y >= layout.HTMLabel1.Y && y < layout.HTMLabel1.Y + linkHeight_;
}

// Inclusive on all four edges.
bool TAttachmentsFrm::OverImage(int x, int y) const {
    TLayoutRect image = Layout().Image1;
    return x >= image.Left && x <= image.Right() && y >= image.Top && y <= image.Bottom();
}

void TAttachmentsFrm::HandleSysCommand(unsigned command) {
    job_->HandleSysCommand(command);
}

// Index -1 selects every item. Focusing the window then passes the focus on to lastFocus_ through
// WM_SETFOCUS.
void TAttachmentsFrm::FormShow() {
    ::SendMessageW(LB, LB_SETSEL, TRUE, -1);
    RestoreAndFocus(window_, window_);
}

void TAttachmentsFrm::FormPaint() {
    PAINTSTRUCT paint{};
    HDC dc = ::BeginPaint(window_, &paint);
    TAttachmentsLayout layout = Layout();
    RECT client{};
    ::GetClientRect(window_, &client);
    ::FillRect(dc, &client, static_cast<HBRUSH>(resources_->WhiteBrush.Get()));
    ::SetBkMode(dc, TRANSPARENT);
    // While the list is hidden, the placeholder text is centred in Panel3.
    if (!::IsWindowVisible(LB)) {
        TSelection font(dc, resources_->CaptionFont.Get());
        ::SetTextColor(dc, kCaptionColour);
        RECT body = ToRect(layout.Panel3);
        ::DrawTextW(dc, L"Keine PDF-Anh\u00e4nge vorhanden", -1, &body,
                    DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }
    RECT header = ToRect(layout.Panel4);
    ::FillRect(dc, &header, static_cast<HBRUSH>(resources_->WhiteBrush.Get()));
    DrawScriptIcon(dc, layout.Image1.Left, layout.Image1.Top);
    // The header is cut with "..." where it would pass the right edge of its rectangle.
    DrawSpans(dc, HL, ToRect(layout.HL), resources_->Fonts(), kHeaderColour, true);
    {
        TGdiObject shadow(::CreatePen(PS_SOLID, 1, kLineShadow));
        TSelection pen(dc, shadow.Get());
        ::MoveToEx(dc, layout.Bevel5.Left, layout.Bevel5.Top, nullptr);
        ::LineTo(dc, layout.Bevel5.Right() + 1, layout.Bevel5.Top);
    }
    // The same rectangle that OverLink tests, so drawing and clicking agree.
    RECT link{layout.HTMLabel1.X, layout.HTMLabel1.Y, layout.HTMLabel1.X + linkWidth_,
              layout.HTMLabel1.Y + linkHeight_};
    DrawSpans(dc, HTMLabel1, link, resources_->Fonts(), kBlack, false);
    ::EndPaint(window_, &paint);
}

int TAttachmentsFrm::LBMeasureItem() {
    return itemHeight_;
}

void TAttachmentsFrm::LBDrawItem(const void* drawItem) {
    const auto& draw = *static_cast<const DRAWITEMSTRUCT*>(drawItem);
    // The list reports itemID -1 when it draws focus with no items; the size check keeps the index
    // inside paths_.
    if (draw.itemID == static_cast<UINT>(-1) || draw.itemID >= paths_.size()) {
        return;
    }
    bool selected = (draw.itemState & ODS_SELECTED) != 0;
    TGdiObject fill(::CreateSolidBrush(selected ? kSelectedColour : kWhite));
    ::FillRect(draw.hDC, &draw.rcItem, static_cast<HBRUSH>(fill.Get()));
    ::SetBkMode(draw.hDC, TRANSPARENT);
    ::SetTextColor(draw.hDC, selected ? kWhite : kBlack);
    TSelection font(draw.hDC, resources_->ListFont.Get());
    std::wstring text = Wide(std::string_view(paths_[draw.itemID]));
    int textHeight = TextSize(draw.hDC, text).cy;
    RECT place = draw.rcItem;
    // Centres the line vertically: an item 48 high with text 16 high puts the text 16 below the
    // item's top.
    place.top = place.top + (place.bottom - place.top) / 2 - textHeight / 2;
    // The 10-pixel margins leave room on both sides. DT_PATH_ELLIPSIS then shortens a long path in
    // its middle, keeping its start and its file name.
    place.left += 10;
    place.right -= 10;
    ::DrawTextW(draw.hDC, text.c_str(), static_cast<int>(text.size()), &place,
                DT_LEFT | DT_TOP | DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS);
}

void TAttachmentsFrm::FOKDrawItem(const void* drawItem) {
    const auto& draw = *static_cast<const DRAWITEMSTRUCT*>(drawItem);
    RECT rect = draw.rcItem;
    // For a button, ODS_SELECTED means it is being pressed.
    bool pressed = (draw.itemState & ODS_SELECTED) != 0;
    TGdiObject fill(::CreateSolidBrush(pressed ? kPressedColour : kWhite));
    ::FillRect(draw.hDC, &rect, static_cast<HBRUSH>(fill.Get()));
    TGdiObject frameColour(::CreateSolidBrush(kSelectedColour));
    ::FrameRect(draw.hDC, &rect, static_cast<HBRUSH>(frameColour.Get()));
    // A second, inner frame marks the focused button.
    if ((draw.itemState & ODS_FOCUS) != 0) {
        RECT inner{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1};
        ::FrameRect(draw.hDC, &inner, static_cast<HBRUSH>(frameColour.Get()));
    }
    ::SetBkMode(draw.hDC, TRANSPARENT);
    ::SetTextColor(draw.hDC, kBlack);
    TSelection font(draw.hDC, resources_->BoldFont.Get());
    ::DrawTextW(draw.hDC, L"Ausf\u00fchren", -1, &rect,
                DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

bool TAttachmentsFrm::IsShown() const {
    return ::IsWindowVisible(window_) != 0;
}

void TAttachmentsFrm::ShowWindow() {
    // FormShow, which selects all items and takes the focus, runs only when the window goes from
    // hidden to shown.
    bool wasHidden = !IsShown();
    ::ShowWindow(window_, SW_SHOW);
    if (wasHidden) {
        FormShow();
    }
}

void TAttachmentsFrm::ShowHeader(const std::string& markup) {
    // The Windows-1252 markup is converted to UTF-16 before parsing; only the header panel is
    // repainted.
    HL = ParseHtmlSpans(AnsiToUtf16(markup));
    RECT header = ToRect(Layout().Panel4);
    ::InvalidateRect(window_, &header, TRUE);
}

// paths_ stays parallel to the list items, since the list's indices are used to look up paths in
// it. Whether the list is visible does not change here.
void TAttachmentsFrm::ShowAttachments(const std::vector<std::string>& paths) {
    ::SendMessageW(LB, LB_RESETCONTENT, 0, 0);
    paths_ = paths;
    for (const std::string& path : paths_) {
        std::wstring text = Wide(std::string_view(path));
        ::SendMessageW(LB, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    }
}

void TAttachmentsFrm::SelectAllAttachments() {
    ::SendMessageW(LB, LB_SETSEL, TRUE, -1);
    ::ShowWindow(LB, SW_SHOW);
}

std::vector<std::string> TAttachmentsFrm::ChosenAttachments() const {
    std::vector<std::string> chosen;
    for (std::size_t index = 0; index < paths_.size(); ++index) {
        // LB_GETSEL answers a positive number for a selected item, 0 for an unselected one and
        // LB_ERR, a negative value, on failure, so only selected items are taken.
        if (::SendMessageW(LB, LB_GETSEL, index, 0) > 0) {
            chosen.push_back(paths_[index]);
        }
    }
    return chosen;
}

void TAttachmentsFrm::BringToForeground() {
    ForceForeground(window_);
}

void TAttachmentsFrm::RestoreAndFocusWindow() {
    RestoreAndFocus(window_, window_);
}

void TAttachmentsFrm::ShowError(const std::string& text) {
    platform::ShowMessageBox({}, text);
}

// When another thread owns the foreground window, its input is joined to this thread's for the
// call, so that SetForegroundWindow can take effect. The join is undone afterwards only if it
// succeeded.
void TAttachmentsFrm::ForceForeground(HWND__* window) {
    DWORD foreground = ::GetWindowThreadProcessId(::GetForegroundWindow(), nullptr);
    DWORD own = ::GetCurrentThreadId();
    bool attached = foreground != own && ::AttachThreadInput(foreground, own, TRUE);
    ::SetForegroundWindow(window);
    if (attached) {
        ::AttachThreadInput(foreground, own, FALSE);
    }
}

// Restores a minimised window first, then brings it to the front, joining input queues as
// ForceForeground does when another thread owns the foreground. If the join fails, the window is
// not brought forward, but the focus is still set.
void TAttachmentsFrm::RestoreAndFocus(HWND__* applicationWindow, HWND__* focusWindow) {
    if (::IsIconic(applicationWindow)) {
        ::ShowWindow(applicationWindow, SW_RESTORE);
    }
    if (::GetForegroundWindow() != applicationWindow) {
        DWORD own = ::GetWindowThreadProcessId(applicationWindow, nullptr);
        DWORD foreground = ::GetWindowThreadProcessId(::GetForegroundWindow(), nullptr);
        if (own == foreground || ::AttachThreadInput(own, foreground, TRUE)) {
            ::BringWindowToTop(applicationWindow);
            ::SetForegroundWindow(applicationWindow);
            if (own != foreground) {
                ::AttachThreadInput(own, foreground, FALSE);
            }
        }
    }
    if (focusWindow != nullptr) {
        ::SetFocus(focusWindow);
    }
}

TMainWindowClass AttachmentsWindowClass() {
    // Pairs the main window class name with a factory, so each call to the factory makes a new
    // form.
    return TMainWindowClass{kMainWindowClass, [] { return std::make_unique<TAttachmentsFrm>(); }};
}

}  // namespace foldant
