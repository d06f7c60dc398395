/*
 * Control runs one way: SendRequest builds through NewRequest, adds the caller's headers, then
 * hands over to DoRequest, which wraps the exchange in the two dumps. Endpoint, token and space
 * are fetched again for each request built, and nothing is kept between calls.
 */
#include "plugin/commands/request.hpp"

#include "plugin/i18n.hpp"
#include "plugin/target.hpp"

namespace plugin {
namespace {

// Every format of the plug-in's traces goes through the catalogue; a gzip
// reply is only said to be skipped.
std::string translate(std::string_view format) {
  return T(format);
}

constexpr http::DebugStyle kStyle{.translate = translate};

}  // namespace

base::Result<http::Request> NewRequest(std::string_view method,
                                       std::string_view path,
                                       std::optional<std::string> body) {
  std::string endpoint = GetEndpoint();
  std::string token = GetToken();
  std::string space = GetSpaceGuid();
  auto request =
      http::NewRequest(method, endpoint + std::string(path), std::move(body));
  if (!request) {
    return request;
  }
  http::SetHeader(request->headers, "X-Auth-Token",
                  http::WithoutBearer(std::move(token)));
  http::SetHeader(request->headers, "X-Auth-Project-Id", std::move(space));
  http::SetHeader(request->headers, "Content-Type", "application/json");
  // Hooks are attached when the request is built, while the dumps are decided when it is sent, so
  // debugging has to be on at both moments for a full trace.
  if (Debugging()) {
    request->trace = http::DebugTrace(kStyle);
  }
  return request;
}

base::Result<http::Response> DoRequest(const http::Request& request) {
  if (Debugging()) {
    DumpRequest(request);
  }
  auto response = http::Do(request);
  // A failed exchange holds no response to dump, hence the second condition.
  if (Debugging() && response) {
    DumpResponse(*response);
  }
  return response;
}

base::Result<http::Response> SendRequest(std::string_view method,
                                         std::string_view path,
                                         std::optional<std::string> body,
                                         const http::Headers& extra_headers) {
  auto request = NewRequest(method, path, std::move(body));
  if (!request) {
    return base::Fail(request.error());
  }
  // Set before DoRequest, so a debugging dump shows these headers too.
  for (const auto& [name, value] : extra_headers) {
    http::SetHeader(request->headers, name, value);
  }
  return DoRequest(*request);
}

void DumpRequest(const http::Request& request) {
  http::DumpRequest(request, kStyle);
}

void DumpResponse(http::Response& response) {
  http::DumpResponse(response, kStyle);
}

}  // namespace plugin
