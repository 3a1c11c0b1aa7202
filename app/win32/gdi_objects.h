#pragma once

// Scoped GDI objects for the Win32 window code of this folder. The system's declarations come
// from the platform's one place for them, so the macros of <windows.h> are tamed alike
// everywhere; only .cpp files include this, keeping those macros out of every other file.

#include "platform/win32/windows_api.h"

namespace foldant::win32window {

// Deletes a pen, brush or font when it goes out of scope.
class TGdiObject {
  public:
    explicit TGdiObject(HGDIOBJ object = nullptr) : object_(object) {}
    TGdiObject(const TGdiObject&) = delete;
    TGdiObject& operator=(const TGdiObject&) = delete;
    ~TGdiObject() {
        if (object_ != nullptr) {
            ::DeleteObject(object_);
        }
    }
    HGDIOBJ Get() const { return object_; }

  private:
    HGDIOBJ object_;
};

// Selects an object into a device context for the scope and selects the previous one back.
class TSelection {
  public:
    TSelection(HDC dc, HGDIOBJ object) : dc_(dc), previous_(::SelectObject(dc, object)) {}
    TSelection(const TSelection&) = delete;
    TSelection& operator=(const TSelection&) = delete;
    ~TSelection() { ::SelectObject(dc_, previous_); }

  private:
    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace foldant::win32window
