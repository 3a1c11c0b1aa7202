#pragma once

// What each system's message loop provides. platform/message_loop.cpp, the same on every
// system, forwards the functions of platform/message_loop.h to it and keeps what does not depend
// on the system: the error and pump-wait handlers and the shutdown flag.

#include <cstdint>
#include <exception>
#include <functional>

#include "platform/message_loop.h"

namespace foldant::platform::backend {

class TMessageLoop {
  public:
    virtual ~TMessageLoop() = default;
    virtual WindowHandle Allocate(MessageHandler handler) = 0;
    // Never called with a null handle.
    virtual void Deallocate(WindowHandle window) = 0;
    virtual int Count() = 0;
    virtual bool Post(WindowHandle window, TMessage message, MessageDiscard discard) = 0;
    virtual std::intptr_t Send(WindowHandle window, TMessage message) = 0;
    virtual void PostQuit(int exitCode) = 0;
    virtual bool Quit() = 0;
    virtual int Run() = 0;
    virtual void DispatchPending() = 0;
    virtual bool DispatchUntil(const std::function<bool()>& done, int timeoutMs) = 0;
    // The built-in wait of PumpWait.
    virtual void Pump(int milliseconds) = 0;
    virtual int WakeupDescriptor() = 0;
};

// The one loop of the process. It is never destroyed, so that threads and static destructors
// that post late still find it.
TMessageLoop& TheMessageLoop();

// True once shutdown has begun: endpoints then answer 1 and nothing is delivered.
bool ShuttingDown();

// An error that escaped a handler, to the handler of SetMessageErrorHandler or standard error.
void ReportMessageError(const std::exception& error);

}  // namespace foldant::platform::backend
