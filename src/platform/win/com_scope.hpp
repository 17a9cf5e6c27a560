#pragma once

#include <windows.h>

#include <objbase.h>

namespace pirsel::platform::win {

// The shell may hand a ShellExecute call to extensions that are COM
// objects, so the calling thread needs COM. The UI thread normally has it
// already; on any other thread this starts it for the call's duration and
// ends it again.
class ComScope {
 public:
  ComScope()
      : started_(SUCCEEDED(
            CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComScope() {
    if (started_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool started_;
};

}  // namespace pirsel::platform::win
