#include "support/remote/fake_http.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <sstream>

namespace zavru::remote::testing {
namespace {

std::string lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t");
  const auto last = text.find_last_not_of(" \t\r");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

const char* reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Status";
  }
}

}  // namespace

FakeHttp::FakeHttp(Reply reply) : reply_(std::move(reply)) { start(); }

FakeHttp::~FakeHttp() { stop(); }

std::vector<FakeHttp::Request> FakeHttp::requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

void FakeHttp::serve(int fd) {
  // The head, byte by byte up to the empty line.
  std::string head;
  while (!head.ends_with("\r\n\r\n")) {
    std::uint8_t c = 0;
    if (head.size() > 65536 || !readExactly(fd, std::span(&c, 1))) return;
    head += static_cast<char>(c);
  }
  Request request;
  std::istringstream lines(head);
  std::string line;
  std::getline(lines, line);
  std::istringstream first(line);
  first >> request.method >> request.path;
  while (std::getline(lines, line) && line != "\r") {
    const auto colon = line.find(':');
    if (colon == std::string::npos) continue;
    request.headers[lower(line.substr(0, colon))] = trimmed(line.substr(colon + 1));
  }
  std::size_t length = 0;
  if (const auto found = request.headers.find("content-length"); found != request.headers.end()) {
    length = std::stoul(found->second);
  }
  if (length > (1u << 24)) return;
  request.body.resize(length);
  if (!readExactly(fd, request.body)) return;
  {
    const std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  if (reply_.silent) {
    pause(std::chrono::minutes(1));
    return;
  }
  writeAll(fd, "HTTP/1.1 " + std::to_string(reply_.status) + " " + reason(reply_.status) +
                   "\r\nContent-Type: application/json\r\nContent-Length: " +
                   std::to_string(reply_.body.size()) + "\r\nConnection: close\r\n\r\n" +
                   reply_.body);
}

}  // namespace zavru::remote::testing
