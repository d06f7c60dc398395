#include "platform/http/tls_names.hpp"

#include <gtest/gtest.h>

namespace http {
namespace {

// The refusal itself needs a TLS peer and is proven end to end; here, that
// the TLS library libcurl uses offers every function the check calls.
TEST(SubjectAltNameCheck, FindsItsFunctionsInLibcurlsTlsLibrary) {
  EXPECT_EQ(SubjectAltNameCheckMissing().message(), "");
}

}  // namespace
}  // namespace http
