#include "update/http.hpp"

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace pirsel::update {
namespace {

struct Body {
  CURL* handle = nullptr;
  std::string data;
  std::size_t limit = 0;
  bool too_large = false;
  bool reserved = false;
};

std::size_t collect(char* chunk, std::size_t size, std::size_t count, void* user) {
  auto& body = *static_cast<Body*>(user);
  const std::size_t length = size * count;
  if (!body.reserved) {
    // An announced length within the limit is allocated at once, so a large
    // package is held once rather than in a growing series of copies.
    body.reserved = true;
    curl_off_t announced = -1;
    if (curl_easy_getinfo(body.handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &announced) ==
            CURLE_OK &&
        announced > 0 && static_cast<std::uint64_t>(announced) <= body.limit) {
      body.data.reserve(static_cast<std::size_t>(announced));
    }
  }
  if (length > body.limit - body.data.size()) {
    body.too_large = true;
    return 0;  // tells libcurl to stop the transfer
  }
  body.data.append(chunk, length);
  return length;
}

int report_progress(void* user, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t) {
  const auto& progress = *static_cast<const TransferProgress*>(user);
  const std::optional<std::uint64_t> announced =
      total > 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(total)) : std::nullopt;
  // Non-zero tells libcurl to stop the transfer.
  return progress(static_cast<std::uint64_t>(received), announced) ? 0 : 1;
}

void initialize_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

Result<HttpResponse> CurlHttpClient::get(const std::string& url, std::string_view accept,
                                         std::size_t max_body) {
  initialize_curl_once();
  std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
  if (!easy) return make_error("error sending request: could not start an HTTP transfer");

  const std::string accept_header = "Accept: " + std::string(accept);
  std::unique_ptr<curl_slist, ListDeleter> headers(
      curl_slist_append(nullptr, accept_header.c_str()));
  const std::string user_agent = updater_user_agent();
  CURL* handle = easy.get();
  Body body{.handle = handle, .data = {}, .limit = max_body, .too_large = false, .reserved = false};
  char detail[CURL_ERROR_SIZE] = {};

  curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
  curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L);
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(handle, CURLOPT_USERAGENT, user_agent.c_str());
  curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  // A redirect never leaves TLS: on a plain-http hop a network attacker
  // could hold back updates or answer with an older signed manifest.
  curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https");
  curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
  // Certificates and host names are always checked against the system's
  // trust store; nothing in this program turns that off.
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, static_cast<long>(limits_.connect_timeout.count()));
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, limits_.low_speed_bytes_per_second);
  curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits_.low_speed_time.count()));
  // Transfers run on worker threads: no signals for name-resolution timeouts.
  curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, &body);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, detail);
  if (progress_) {
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &report_progress);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &progress_);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
  }

  const CURLcode result = curl_easy_perform(handle);
  if (body.too_large) {
    return make_error("error reading response from " + url + ": the body is larger than " +
                      std::to_string(max_body) + " bytes");
  }
  if (result != CURLE_OK) {
    const std::string reason = detail[0] != '\0' ? detail : curl_easy_strerror(result);
    return make_error("error sending request for url (" + url + "): " + reason);
  }
  long status = 0;
  curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
  return HttpResponse{.status = status, .body = std::move(body.data)};
}

}  // namespace pirsel::update
