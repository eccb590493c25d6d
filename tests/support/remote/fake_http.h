#pragma once
// A stand-in for the Ultimate's web server, for the tests: it records each request (method,
// path, headers, body) and answers with the status and body it was given, or not at all.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "support/remote/server.h"

namespace zavru::remote::testing {

// What the server answers: the status and body, or nothing at all.
struct HttpReply {
  int status = 200;
  std::string body = R"({"errors":[]})";
  bool silent = false;  // reads the request and never answers
};

class FakeHttp : public LoopbackServer {
 public:
  using Reply = HttpReply;
  struct Request {
    std::string method;
    std::string path;
    std::map<std::string, std::string> headers;  // names in lower case
    std::vector<std::uint8_t> body;
  };

  explicit FakeHttp(Reply reply = {});
  ~FakeHttp() override;

  std::vector<Request> requests() const;

 private:
  void serve(int fd) override;

  Reply reply_;
  mutable std::mutex mutex_;
  std::vector<Request> requests_;
};

}  // namespace zavru::remote::testing
