/*
 * Carries messages between threads through hidden message-only windows. Allocate creates a window
 * for each handler and files it under a fresh handle. Post puts a heap-allocated Carried record's
 * address on that window's queue, and the window procedure hands the record back to Deliver, which
 * calls the handler if the handle still names that window. Send skips the queue and calls the
 * handler on the caller's thread. One mutex guards the endpoint table, the handle counter and the
 * quit state, and handlers run outside it. The dispatch methods sleep on one manual-reset event
 * that PostQuit sets, so a quit wakes any of them.
 */
#include "platform/message_loop_backend.h"

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>

#include "platform/win32/windows_api.h"

namespace foldant::platform {
namespace {

// The window class that RegisterClassOnce registers once per process; every endpoint window is
// created from it.
constexpr const wchar_t* kClassName = L"KepUtilWindow";
// A posted message travels as one of these two window messages with its record in lParam;
// paint messages have their own, so that PumpWait can take them alone.
constexpr UINT kCarriedMessage = WM_APP + 0x2A0;
constexpr UINT kCarriedPaint = WM_APP + 0x2A1;

// Table entry held through a shared_ptr, so Send and Deliver keep it alive for the whole handler
// call even if Deallocate erases it from the table meanwhile.
struct Endpoint {
    HWND window = nullptr;
    MessageHandler handler;
};

// Heap record whose address rides in lParam. Once the message leaves the queue, the window
// procedure or Deallocate owns it; if posting fails, Post still owns it.
struct Carried {
    WindowHandle window;
    TMessage message;
    MessageDiscard discard;
};

// Turns a Win32 error code into text, or into "error N" when FormatMessageW yields nothing. The
// system text ends in a line break, which is stripped so the text can end a sentence of an
// exception message.
std::string SystemMessage(DWORD error) {
    wchar_t* text = nullptr;
    ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = text != nullptr ? win32::Ansi(text) : "error " + std::to_string(error);
    ::LocalFree(text);
    // Removes every trailing CR and LF, so a text ending in CR LF loses both.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r')) {
        message.pop_back();
    }
    return message;
}

// Lets the poster free what the message carries; a record without a discard callback is simply
// dropped.
void Discard(const Carried& item) {
    if (item.discard) {
        item.discard(item.message);
    }
}

// Every endpoint is a hidden message-only window of the thread that allocated it; posted
// messages go through that thread's message queue. The table maps the handles callers hold,
// which are never reused, to the windows. It is never destroyed, so that threads and static
// destructors that post late still find it.
class Loop : public backend::TMessageLoop {
  public:
    // Refuses during shutdown, registers the class, then creates the window before taking the
    // lock, so no window call runs under mutex_. A failed registration or creation throws before
    // anything enters the table.
    WindowHandle Allocate(MessageHandler handler) override {
        if (backend::ShuttingDown()) {
            throw std::runtime_error(
                "Unable to create KepWin32 hidden window. KepUtilWindow: the process is shutting "
                "down");
        }
        RegisterClassOnce();
        HWND window =
            ::CreateWindowExW(WS_EX_TOOLWINDOW, kClassName, L"", WS_POPUP, 0, 0, 0, 0, HWND_MESSAGE,
                              nullptr, ::GetModuleHandleW(nullptr), nullptr);
        if (window == nullptr) {
            throw std::runtime_error("Unable to create KepWin32 hidden window. " +
                                     SystemMessage(::GetLastError()));
        }
        std::lock_guard lock(mutex_);
        // The first handle is 1 and the counter only counts up, so a stale handle never reaches a
        // newer window.
        const WindowHandle handle = ++lastHandle_;
        endpoints_[handle] = std::make_shared<Endpoint>(Endpoint{window, std::move(handler)});
        ::SetWindowLongPtrW(window, GWLP_USERDATA, static_cast<LONG_PTR>(handle));
        return handle;
    }

    // Unknown or already freed handles are ignored, so a second call does nothing. The entry
    // leaves the table first, so no later Post reaches the window. Must run on the allocating
    // thread, because PeekMessageW only sees the calling thread's queue.
    void Deallocate(WindowHandle handle) override {
        std::shared_ptr<Endpoint> endpoint;
        {
            std::lock_guard lock(mutex_);
            auto it = endpoints_.find(handle);
            if (it == endpoints_.end()) {
                return;
            }
            endpoint = it->second;
            endpoints_.erase(it);
        }
        // What is still queued for the window would vanish with it; free what it carries.
        MSG queued{};
        while (
            ::PeekMessageW(&queued, endpoint->window, kCarriedMessage, kCarriedPaint, PM_REMOVE)) {
            std::unique_ptr<Carried> item(reinterpret_cast<Carried*>(queued.lParam));
            Discard(*item);
        }
        ::DestroyWindow(endpoint->window);
    }

    int Count() override {
        std::lock_guard lock(mutex_);
        return static_cast<int>(endpoints_.size());
    }

    // Returns true once the queue holds the record. For an unknown handle or a failed
    // PostMessageW, it runs the discard here and returns false, so the payload is freed on either
    // path.
    bool Post(WindowHandle window, TMessage message, MessageDiscard discard) override {
        auto item = std::make_unique<Carried>(Carried{window, message, discard});
        {
            std::lock_guard lock(mutex_);
            auto it = endpoints_.find(item->window);
            // Paint messages get their own number so that Pump can take them without touching the
            // rest of the queue.
            const UINT message =
                item->message.Msg == kPaintMessage ? kCarriedPaint : kCarriedMessage;
            // Posting under the lock means the post either lands before Deallocate erases the
            // entry, so its drain frees it, or it finds no entry at all.
            if (it != endpoints_.end() && ::PostMessageW(it->second->window, message, 0,
                                                         reinterpret_cast<LPARAM>(item.get()))) {
                // From here the queue owns the record; the window procedure or Deallocate frees
                // it.
                item.release();
                return true;
            }
        }
        Discard(*item);
        return false;
    }

    // Calls the handler directly on the calling thread and returns the Result the handler left in
    // its copy of the message. An unknown handle yields 0; during shutdown it yields 1 without
    // calling anything.
    std::intptr_t Send(WindowHandle handle, TMessage message) override {
        if (backend::ShuttingDown()) {
            return 1;
        }
        auto endpoint = Find(handle);
        if (!endpoint) {
            return 0;
        }
        Call(*endpoint, message);
        return message.Result;
    }

    // The event is manual-reset, so it stays signalled and wakes every later wait until Run resets
    // it.
    void PostQuit(int exitCode) override {
        std::lock_guard lock(mutex_);
        quit_ = true;
        exitCode_ = exitCode;
        ::SetEvent(Wakeup());
    }

    bool Quit() override {
        std::lock_guard lock(mutex_);
        return quit_;
    }

    // Returns only when a quit is pending and the queue is empty, so messages posted before the
    // quit still get dispatched. It then clears the flag and the event, so a later Run waits
    // again, and returns exitCode_.
    int Run() override {
        while (true) {
            DispatchPending();
            {
                std::lock_guard lock(mutex_);
                if (quit_ && !MessagesWaiting()) {
                    quit_ = false;
                    ::ResetEvent(Wakeup());
                    return exitCode_;
                }
            }
            // Wakes on any input or on the event set by PostQuit.
            WaitForInput(INFINITE);
        }
    }

    // Empties the calling thread's queue without waiting; carried records reach Deliver through
    // DispatchMessageW.
    void DispatchPending() override {
        MSG message{};
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }

    // Checks done before each message and sleeps only when the queue is empty. It stops when done
    // holds, a quit is pending or the time is up, and returns done's final value. With timeoutMs 0
    // it still dispatches whatever is already queued before giving up.
    bool DispatchUntil(const std::function<bool()>& done, int timeoutMs) override {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (!done() && !Quit()) {
            MSG message{};
            if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&message);
                ::DispatchMessageW(&message);
                continue;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                break;
            }
            // left is at least 1 here, so the cast cannot wrap.
            WaitForInput(static_cast<DWORD>(left));
        }
        return done();
    }

    // Dispatches only carried paint messages and WM_PAINT until the time is up, and returns early
    // once a quit is pending; all other messages stay queued for a later dispatch.
    void Pump(int milliseconds) override {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        while (!Quit()) {
            MSG message{};
            while (::PeekMessageW(&message, nullptr, kCarriedPaint, kCarriedPaint, PM_REMOVE) ||
                   ::PeekMessageW(&message, nullptr, WM_PAINT, WM_PAINT, PM_REMOVE)) {
                ::DispatchMessageW(&message);
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  deadline - std::chrono::steady_clock::now())
                                  .count();
            if (left <= 0) {
                return;
            }
            HANDLE wake = Wakeup();
            // Wakes for new paint messages or a quit only; everything else stays queued.
            ::MsgWaitForMultipleObjectsEx(1, &wake, static_cast<DWORD>(left),
                                          QS_PAINT | QS_POSTMESSAGE, 0);
        }
    }

    // Exposes the wake-up event as an int through HandleToInt.
    int WakeupDescriptor() override { return win32::HandleToInt(Wakeup()); }

    // Creates the event on first use, manual-reset and unsignalled, under call_once so concurrent
    // first callers share one event.
    HANDLE Wakeup() {
        std::call_once(wakeupOnce_,
                       [this] { wakeup_ = ::CreateEventW(nullptr, TRUE, FALSE, nullptr); });
        return wakeup_;
    }

    // Second half of Post, run on the window's thread. During shutdown, or when the record's
    // handle differs from the one stored in the window, or is no longer in the table, the payload
    // is discarded. For example, a window holding 3 and a record naming 5 ends in Discard.
    void Deliver(HWND window, Carried& item) {
        if (backend::ShuttingDown()) {
            Discard(item);
            return;
        }
        auto handle = static_cast<WindowHandle>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        auto endpoint = handle == item.window ? Find(handle) : nullptr;
        if (!endpoint) {
            Discard(item);
            return;
        }
        Call(*endpoint, item.message);
    }

  private:
    static LRESULT CALLBACK WindowProcedure(HWND window, UINT message, WPARAM wParam,
                                            LPARAM lParam);

    // call_once keeps the outcome in classError_, so every later Allocate sees the same result. A
    // class that already exists counts as registered.
    void RegisterClassOnce() {
        std::call_once(classOnce_, [this] {
            WNDCLASSEXW windowClass{};
            windowClass.cbSize = sizeof windowClass;
            windowClass.lpfnWndProc = WindowProcedure;
            windowClass.hInstance = ::GetModuleHandleW(nullptr);
            windowClass.lpszClassName = kClassName;
            classError_ = ::RegisterClassExW(&windowClass) != 0 ? 0 : ::GetLastError();
        });
        if (classError_ != 0 && classError_ != ERROR_CLASS_ALREADY_EXISTS) {
            throw std::runtime_error("Unable to register KepWin32 hidden window class. " +
                                     SystemMessage(classError_));
        }
    }

    // Called with the lock held.
    static bool MessagesWaiting() {
        MSG message{};
        return ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE) != 0;
    }

    // MWMO_INPUTAVAILABLE makes the wait return at once when input is already queued, even input
    // an earlier peek has seen.
    void WaitForInput(DWORD milliseconds) {
        HANDLE wake = Wakeup();
        ::MsgWaitForMultipleObjectsEx(1, &wake, milliseconds, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }

    std::shared_ptr<Endpoint> Find(WindowHandle handle) {
        std::lock_guard lock(mutex_);
        auto it = endpoints_.find(handle);
        return it == endpoints_.end() ? nullptr : it->second;
    }

    // Exceptions derived from std::exception are reported and go no further; any other type
    // propagates to the caller.
    static void Call(Endpoint& endpoint, TMessage& message) {
        try {
            endpoint.handler(message);
        } catch (const std::exception& error) {
            backend::ReportMessageError(error);
        }
    }

    std::mutex mutex_;
    std::map<WindowHandle, std::shared_ptr<Endpoint>> endpoints_;
    WindowHandle lastHandle_ = 0;
    bool quit_ = false;
    int exitCode_ = 0;
    std::once_flag classOnce_;
    DWORD classError_ = 0;
    std::once_flag wakeupOnce_;
    HANDLE wakeup_ = nullptr;
};

// Allocated once and never deleted, so late posts from other threads or static destructors still
// find it.
Loop& TheLoop() {
    static Loop* loop = new Loop;
    return *loop;
}

// Takes ownership of a carried record, so it is freed when this returns, even if Deliver throws.
LRESULT CALLBACK Loop::WindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kCarriedMessage || message == kCarriedPaint) {
        std::unique_ptr<Carried> item(reinterpret_cast<Carried*>(lParam));
        TheLoop().Deliver(window, *item);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

backend::TMessageLoop& backend::TheMessageLoop() {
    return TheLoop();
}

}  // namespace foldant::platform
