#pragma once
// Why the service refused a request, in one line the user can act on: the
// status text, then the service's own message. A refusal is a failure of
// the command, never an empty table or a decoding error about the reply.

#include <string>
#include <string_view>

#include "platform/http/message.hpp"

namespace plugin {

// "<status text>: <message>", where the message is the body's "message"
// member when the body is a JSON object with a text one, otherwise the
// body's first line; either cut to its first line and to 200 characters,
// outer blanks removed. Only the status text when there is no message; the
// status code when the status has no text.
std::string RefusalText(int status_code, std::string_view body);

// `RefusalText` for `response`, whose body is read here, decoded when a
// proxy compressed it (a body that cannot be read gives no message).
std::string Refusal(http::Response& response);

}  // namespace plugin
