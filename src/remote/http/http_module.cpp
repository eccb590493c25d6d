// libzavru_http: one HTTP POST through libcurl, for the Ultimate's REST interface.
#include "remote/http/http_module.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace zavru::remote::http_module {
namespace {

struct Transfer {
  std::string body;
  bool tooLong = false;
  const std::stop_token* stop = nullptr;
};

std::size_t collect(char* data, std::size_t size, std::size_t count, void* user) {
  Transfer& transfer = *static_cast<Transfer*>(user);
  const std::size_t bytes = size * count;
  if (transfer.body.size() + bytes > MAX_ANSWER) {
    transfer.tooLong = true;
    return 0;  // ends the transfer
  }
  transfer.body.append(data, bytes);
  return bytes;
}

int progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  const Transfer& transfer = *static_cast<const Transfer*>(user);
  return transfer.stop != nullptr && transfer.stop->stop_requested() ? 1 : 0;
}

Answer post(const Post& request) {
  static std::once_flag started;
  std::call_once(started, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

  Answer answer;
  const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(),
                                                                  curl_easy_cleanup);
  if (!curl) {
    answer.failure = Failure::Other;
    answer.reason = "libcurl could not start";
    return answer;
  }
  curl_slist* list = nullptr;
  for (const std::string& header : request.headers) list = curl_slist_append(list, header.c_str());
  const std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> headers(list,
                                                                           curl_slist_free_all);
  Transfer transfer;
  transfer.stop = request.stop;
  char error[CURL_ERROR_SIZE] = {};
  CURL* c = curl.get();
  curl_easy_setopt(c, CURLOPT_URL, request.url.c_str());
  // Plain HTTP to a machine on the local network: no other protocol, no redirect, no proxy
  // (a proxy set for the internet would not reach it).
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(c, CURLOPT_NOPROXY, "*");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_POST, 1L);
  curl_easy_setopt(c, CURLOPT_POSTFIELDS, request.body);
  curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.size));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, request.timeoutMs);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, request.timeoutMs);
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, error);

  const CURLcode result = curl_easy_perform(c);
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &answer.status);
  answer.body = std::move(transfer.body);
  if (result == CURLE_OK) return answer;
  switch (result) {
    case CURLE_COULDNT_CONNECT: answer.failure = Failure::Refused; break;
    case CURLE_OPERATION_TIMEDOUT: answer.failure = Failure::TimedOut; break;
    case CURLE_COULDNT_RESOLVE_HOST: answer.failure = Failure::UnknownHost; break;
    case CURLE_ABORTED_BY_CALLBACK: answer.failure = Failure::Cancelled; break;
    default: answer.failure = Failure::Other;
  }
  answer.reason = transfer.tooLong ? "the answer is longer than 1 MiB"
                  : error[0] != '\0' ? std::string(error)
                                     : std::string(curl_easy_strerror(result));
  return answer;
}

constexpr Api API = {API_VERSION, post};

}  // namespace
}  // namespace zavru::remote::http_module

extern "C" __attribute__((visibility("default"))) const zavru::remote::http_module::Api*
zavru_http_module() {
  return &zavru::remote::http_module::API;
}
