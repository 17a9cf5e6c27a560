#include "platform/win/opener.hpp"

#include "platform/win/text.hpp"

#include <windows.h>

#include <objbase.h>
#include <shellapi.h>

namespace pirsel::platform::win {
namespace {

// Shell handlers may be COM objects, so the calling thread needs COM. The
// UI thread normally has it already; when this call started it, it ends it.
class ComScope {
 public:
  ComScope()
      : started_(SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE))) {}
  ~ComScope() {
    if (started_) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool started_;
};

}  // namespace

Status ShellOpener::open_url(const std::string& url) {
  const ComScope com;
  const std::wstring target = widen(url);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof(info);
  // No asynchronous hand-off (the call may come from a thread that ends
  // soon) and no error box: failures are the caller's to report.
  info.fMask = SEE_MASK_NOASYNC | SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = target.c_str();
  info.nShow = SW_SHOWNORMAL;
  if (ShellExecuteExW(&info)) return {};
  return make_error(system_error_text(GetLastError()));
}

}  // namespace pirsel::platform::win
