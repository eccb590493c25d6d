#include "remote/ultimate.h"

#include <dlfcn.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "remote/http/http_module.h"
#include "remote/vice_monitor.h"

namespace zavru::remote::ultimate {
namespace {

namespace hm = http_module;

// The HTTP module, opened once for the process on the first program sent (a function-local
// static is initialised exactly once, whichever thread comes first). It lies beside the
// programs, <bin>/../lib/zavru-fli/, in the build tree as where `cmake --install` puts them,
// found from the running program's own file, never from the working folder.
struct HttpModule {
  const hm::Api* api = nullptr;
  std::string error;
};

std::string moduleFile() {
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string path(self, static_cast<std::size_t>(n));
  path.erase(path.find_last_of('/') + 1);
  return path + "../lib/zavru-fli/libzavru_http.so";
}

const HttpModule& httpModule() {
  static const HttpModule module = [] {
    HttpModule loaded;
    const std::string file = moduleFile();
    if (file.empty()) {
      loaded.error = "the place of the program itself is unknown";
      return loaded;
    }
    // Kept open until the process ends.
    void* handle = ::dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
      const char* why = ::dlerror();
      loaded.error = "its HTTP module " + file + " is missing or cannot be loaded" +
                     (why != nullptr ? std::string(" (") + why + ")" : std::string());
      return loaded;
    }
    const auto entry = reinterpret_cast<const hm::Api* (*)()>(::dlsym(handle, ZAVRU_HTTP_ENTRY));
    const hm::Api* api = entry != nullptr ? entry() : nullptr;
    if (api == nullptr || api->version != hm::API_VERSION) {
      loaded.error = "its HTTP module " + file + " belongs to another version of the converter";
      return loaded;
    }
    loaded.api = api;
    return loaded;
  }();
  return module;
}

// A header value may not hold line breaks or other control characters: they would end it.
bool fitsAHeader(const std::string& value) {
  for (const char c : value) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  }
  return true;
}

// The texts of the answer's "errors" list (empty when it has none or is empty), or nothing
// when the answer is not JSON.
std::optional<std::vector<std::string>> errorsOf(const std::string& body) {
  std::vector<std::string> errors;
  if (body.find_first_not_of(" \t\r\n") == std::string::npos) return errors;
  const nlohmann::json answer = nlohmann::json::parse(body, nullptr, false);
  if (answer.is_discarded()) return std::nullopt;
  if (!answer.is_object() || !answer.contains("errors")) return errors;
  const nlohmann::json& list = answer["errors"];
  if (list.is_array()) {
    for (const nlohmann::json& error : list) {
      errors.push_back(error.is_string() ? error.get<std::string>() : error.dump());
    }
  } else if (!list.is_null()) {
    errors.push_back(list.is_string() ? list.get<std::string>() : list.dump());
  }
  return errors;
}

std::string joined(const std::vector<std::string>& texts) {
  std::string text;
  for (const std::string& t : texts) text += (text.empty() ? "" : "; ") + t;
  return text;
}

// A short, printable piece of an answer that is not what an Ultimate sends.
std::string excerpt(const std::string& body) {
  std::string text;
  for (const char c : body.substr(0, 60)) {
    text += static_cast<unsigned char>(c) >= 0x20 && c != 0x7F ? c : ' ';
  }
  return body.size() > 60 ? text + "..." : text;
}

}  // namespace

Outcome run(std::span<const std::uint8_t> prg, const Ultimate& device, const Limits& limits,
            const std::stop_token& stop) {
  const std::string host = toString(device.device);
  const std::string name = "the Ultimate at " + host;
  if (prg.size() < 3) return {false, "the program file is shorter than a load address and one byte"};
  if (!fitsAHeader(device.password)) {
    return {false, "the password for " + name + " holds a line break or another control character"};
  }
  const HttpModule& module = httpModule();
  if (module.api == nullptr) return {false, "cannot send to " + name + ": " + module.error};

  hm::Post post;
  post.url = "http://" + host + RUN_PRG_PATH;
  post.headers = {"Content-Type: application/octet-stream",
                  // No "100 Continue" handshake: the program goes with the request at once.
                  "Expect:"};
  if (!device.password.empty()) post.headers.push_back("X-Password: " + device.password);
  post.body = prg.data();
  post.size = prg.size();
  post.timeoutMs = static_cast<long>(limits.answer.count());
  post.stop = &stop;
  const hm::Answer answer = module.api->post(post);

  switch (answer.failure) {
    case hm::Failure::None: break;
    case hm::Failure::Refused:
      return {false, name + " refused the connection (is its web server on, under the network "
                            "services of its menu?)"};
    case hm::Failure::TimedOut:
      return {false, "no answer from " + name + " within " + vice::seconds(limits.answer) +
                         " (is it switched on and on this network?)"};
    case hm::Failure::UnknownHost:
      return {false, "cannot find " + name + ": '" + device.device.host + "' is not a known host"};
    case hm::Failure::Cancelled: return {false, "cancelled"};
    case hm::Failure::Other: return {false, "cannot send to " + name + ": " + answer.reason};
  }
  const std::optional<std::vector<std::string>> errors = errorsOf(answer.body);
  if (answer.status < 200 || answer.status > 299) {
    std::string message = name + " answered HTTP " + std::to_string(answer.status);
    if (errors && !errors->empty()) message += ": " + joined(*errors);
    if (answer.status == 401 || answer.status == 403) {
      message += device.password.empty() ? " (it may want its network password)"
                                         : " (is the password right?)";
    }
    return {false, message};
  }
  if (!errors) {
    return {false, name + " answered with something that is not JSON (\"" + excerpt(answer.body) +
                       "\"): is it an Ultimate with firmware 3.11 or later?"};
  }
  if (!errors->empty()) return {false, name + " could not run the program: " + joined(*errors)};
  return {true, "sent to " + name};
}

}  // namespace zavru::remote::ultimate
