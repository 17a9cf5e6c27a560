// The WinHTTP proxy resolver under Wine, with proxy settings written into
// the throw-away prefix's per-user Internet settings the way the Internet
// options dialog stores them, and the answer read back.
#include "platform/proxy.hpp"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace pirsel::platform {
namespace {

constexpr wchar_t connections_key[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Internet Settings\\Connections";

// The flags of the stored connection settings.
constexpr std::uint32_t direct_flag = 0x1;
constexpr std::uint32_t proxy_flag = 0x2;

void put_number(std::vector<BYTE>& blob, std::uint32_t number) {
  for (int shift = 0; shift < 32; shift += 8) blob.push_back(static_cast<BYTE>(number >> shift));
}

void put_text(std::vector<BYTE>& blob, const std::string& text) {
  put_number(blob, static_cast<std::uint32_t>(text.size()));
  blob.insert(blob.end(), text.begin(), text.end());
}

// "DefaultConnectionSettings": a version mark, a change counter, the
// flags, then the proxy list, the bypass list and the configuration
// script's address, each as a length and its characters.
void store_settings(std::uint32_t flags, const std::string& proxy, const std::string& bypass) {
  std::vector<BYTE> blob;
  put_number(blob, 0x46);
  put_number(blob, 1);
  put_number(blob, flags);
  put_text(blob, proxy);
  put_text(blob, bypass);
  put_text(blob, "");
  blob.resize(blob.size() + 32, 0);
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, connections_key, 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  EXPECT_EQ(RegSetValueExW(key, L"DefaultConnectionSettings", 0, REG_BINARY, blob.data(),
                           static_cast<DWORD>(blob.size())),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

ProxyRoutes routes(const std::string& url) {
  const auto answer = system_proxy_resolver()->routes_for(url);
  EXPECT_TRUE(answer) << answer.error().text;
  return answer ? answer.value() : ProxyRoutes{};
}

TEST(WinHttpProxyResolver, ReadsTheUsersProxyAndBypassList) {
  store_settings(direct_flag | proxy_flag, "proxy.example:3128", "inside.example;*.intra.example");
  EXPECT_EQ(routes("https://panel.example/"), ProxyRoutes{"http://proxy.example:3128"});
  EXPECT_EQ(routes("https://inside.example/"), ProxyRoutes{"direct://"});
  EXPECT_EQ(routes("https://files.intra.example/latest.json"), ProxyRoutes{"direct://"});

  store_settings(direct_flag | proxy_flag, "http=plain.example:80;https=secure.example:3128", "");
  EXPECT_EQ(routes("https://panel.example/"), ProxyRoutes{"http://secure.example:3128"});

  store_settings(direct_flag, "", "");
  EXPECT_EQ(routes("https://panel.example/"), ProxyRoutes{"direct://"});
}

}  // namespace
}  // namespace pirsel::platform
