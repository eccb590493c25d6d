#pragma once
// The interface between the converter and libzavru_http, the small module that holds the HTTP
// client (libcurl). The module is opened with dlopen on the first program sent to an Ultimate,
// so that the command line starts without libcurl and the thirty libraries it brings. Only
// plain types cross: both sides are built together.
#include <cstddef>
#include <cstdint>
#include <stop_token>
#include <string>
#include <vector>

namespace zavru::remote::http_module {

// Raised whenever a type or function below changes its meaning or signature.
inline constexpr int API_VERSION = 1;

struct Post {
  std::string url;                   // http:// only
  std::vector<std::string> headers;  // "Name: value"
  const std::uint8_t* body = nullptr;
  std::size_t size = 0;
  long timeoutMs = 5000;  // for the connection and for the whole answer
  const std::stop_token* stop = nullptr;
};

enum class Failure { None, Refused, TimedOut, UnknownHost, Cancelled, Other };

struct Answer {
  Failure failure = Failure::None;
  std::string reason;  // libcurl's words when failure is not None
  long status = 0;     // the HTTP status
  std::string body;    // at most MAX_ANSWER bytes
};

inline constexpr std::size_t MAX_ANSWER = 1 << 20;

struct Api {
  int version = API_VERSION;
  Answer (*post)(const Post& post);
};

}  // namespace zavru::remote::http_module

// The module's one exported symbol.
#define ZAVRU_HTTP_ENTRY "zavru_http_module"
extern "C" const zavru::remote::http_module::Api* zavru_http_module();
