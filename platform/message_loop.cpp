/*
 * Keeps the parts of message handling that are the same on every system: the one-way shutdown
 * flag, the error handler and the pump-wait handler. Every window and dispatch function is
 * forwarded to the single backend loop. Each handler is copied out under its own mutex and called
 * after the mutex is released. A handler can therefore replace itself, or report and wait again,
 * without relocking a mutex its caller already holds.
 */
#include "platform/message_loop.h"

#include <atomic>
#include <iostream>
#include <mutex>
#include <utility>

#include "platform/message_loop_backend.h"

namespace foldant::platform {

namespace {

// It is atomic because it is read on whichever thread posts, sends or delivers, while it may be
// set during static destruction.
std::atomic<bool> shuttingDown{false};
std::mutex errorMutex;
std::function<void(const std::exception&)> errorHandler;
std::mutex hookMutex;
std::function<void(int)> pumpWaitHandler;

// Marks the end of the process once static destruction reaches this unit.
struct ShutdownMarker {
    // Setting the flag here makes endpoints stop delivering while the remaining statics of the
    // process are torn down.
    ~ShutdownMarker() { BeginShutdown(); }
} shutdownMarker;

backend::TMessageLoop& TheLoop() {
    return backend::TheMessageLoop();
}

}  // namespace

bool backend::ShuttingDown() {
    return shuttingDown;
}

void backend::ReportMessageError(const std::exception& error) {
    // The handler is copied so it runs outside errorMutex; a concurrent SetMessageErrorHandler
    // then affects only later errors.
    std::function<void(const std::exception&)> handler;
    {
        std::lock_guard lock(errorMutex);
        handler = errorHandler;
    }
    if (handler) {
        handler(error);
    } else {
        // With no handler set, only the exception's text is written, one line per error.
        std::cerr << error.what() << '\n';
    }
}

WindowHandle AllocateHiddenWindow(MessageHandler handler) {
    return TheLoop().Allocate(std::move(handler));
}

void DeallocateHiddenWindow(WindowHandle window) {
    // Handle 0 is treated as no window, so the backend's Deallocate is never called with it.
    if (window != 0) {
        TheLoop().Deallocate(window);
    }
}

int HiddenWindowCount() {
    return TheLoop().Count();
}

bool PostMessageTo(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                   std::intptr_t lParam, MessageDiscard discard) {
    return TheLoop().Post(window, TMessage{message, wParam, lParam, 0}, discard);
}

std::intptr_t SendMessageTo(WindowHandle window, std::uint32_t message, std::uintptr_t wParam,
                            std::intptr_t lParam) {
    return TheLoop().Send(window, TMessage{message, wParam, lParam, 0});
}

void PostQuitMessage(int exitCode) {
    TheLoop().PostQuit(exitCode);
}

bool QuitRequested() {
    return TheLoop().Quit();
}

int RunMessageLoop() {
    return TheLoop().Run();
}

void DispatchPendingMessages() {
    TheLoop().DispatchPending();
}

bool DispatchMessagesUntil(const std::function<bool()>& done, int timeoutMs) {
    return TheLoop().DispatchUntil(done, timeoutMs);
}

int WakeupDescriptor() {
    return TheLoop().WakeupDescriptor();
}

void SetPumpWaitHandler(std::function<void(int)> handler) {
    std::lock_guard lock(hookMutex);
    pumpWaitHandler = std::move(handler);
}

void PumpWait(int milliseconds) {
    // A wait of zero or less returns at once, without calling the installed handler or the loop.
    if (milliseconds <= 0) {
        return;
    }
    std::function<void(int)> handler;
    {
        std::lock_guard lock(hookMutex);
        handler = pumpWaitHandler;
    }
    // An installed handler replaces the loop's own wait completely, so it decides which messages,
    // if any, are delivered meanwhile.
    if (handler) {
        handler(milliseconds);
    } else {
        TheLoop().Pump(milliseconds);
    }
}

void SetMessageErrorHandler(std::function<void(const std::exception&)> handler) {
    std::lock_guard lock(errorMutex);
    errorHandler = std::move(handler);
}

void BeginShutdown() {
    // The flag is never cleared, so an early call also stops delivery for the rest of the process.
    shuttingDown = true;
}

}  // namespace foldant::platform
