#pragma once
// The service client's own debug switch and debug output. The switch is
// read from LOGGING_DEBUG once at start-up, apart from the plug-in's; when
// it is on, requests are traced and dumped in untranslated words, each
// dump followed by an "err = " line, and a gzip reply still shows its head.
// With it off nothing here writes anything.

#include "platform/base/result.hpp"
#include "platform/http/message.hpp"

namespace service::client {

// Start-up step: true from now on when LOGGING_DEBUG is exactly "true" or
// "1", false otherwise.
void InitDebugging();
bool Debugging();

// Returns `request` with hooks that write one stamped line per moment of
// each exchange.
http::Request WithClientTrace(http::Request request);

// When debugging, each writes between a start and an end line the wire
// form (the access token masked), an "err = %v" line and the text.
// `DumpResponse` reads the body into memory and hands it back unchanged;
// of a gzip-encoded reply it shows the head only and leaves the body.
void DumpRequest(const http::Request& request);
void DumpResponse(http::Response& response);
// When debugging, "err = %v" with `error` (<nil> for none) on a line.
void DumpError(const base::Error& error);

}  // namespace service::client
