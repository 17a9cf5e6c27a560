// Stands in for an installer in the installer-launch test: it writes the
// arguments part of its command line, exactly as it arrived and ended by a
// line feed, to "arguments.txt" beside itself, and ends. The file is written under
// another name first and then renamed, so a reader never sees half of it.
#include <windows.h>

#include <string>

namespace {

// The command line without the program name, as the launcher passed it.
std::wstring arguments_part(const wchar_t* line) {
  std::wstring_view rest(line);
  if (!rest.empty() && rest.front() == L'"') {
    const auto end = rest.find(L'"', 1);
    rest.remove_prefix(end == std::wstring_view::npos ? rest.size() : end + 1);
  } else {
    const auto end = rest.find_first_of(L" \t");
    rest.remove_prefix(end == std::wstring_view::npos ? rest.size() : end);
  }
  while (!rest.empty() && (rest.front() == L' ' || rest.front() == L'\t')) rest.remove_prefix(1);
  return std::wstring(rest);
}

std::string utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0, nullptr, nullptr);
  std::string result(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(), size,
                      nullptr, nullptr);
  return result;
}

}  // namespace

int main() {
  wchar_t own_path[MAX_PATH]{};
  const DWORD length = GetModuleFileNameW(nullptr, own_path, MAX_PATH);
  if (length == 0 || length == MAX_PATH) return 2;
  std::wstring folder(own_path, length);
  folder.erase(folder.find_last_of(L"\\/") + 1);
  const std::wstring partial = folder + L"arguments.partial";
  const std::wstring final_name = folder + L"arguments.txt";

  const std::string recorded = utf8(arguments_part(GetCommandLineW())) + "\n";
  HANDLE file = CreateFileW(partial.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                            FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 3;
  DWORD written = 0;
  const BOOL wrote =
      WriteFile(file, recorded.data(), static_cast<DWORD>(recorded.size()), &written, nullptr);
  CloseHandle(file);
  if (!wrote || written != recorded.size()) return 4;
  return MoveFileExW(partial.c_str(), final_name.c_str(), MOVEFILE_REPLACE_EXISTING) ? 0 : 5;
}
