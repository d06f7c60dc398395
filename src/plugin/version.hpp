#pragma once
// The plug-in's own version, shown by --version and sent to the host.

namespace plugin {
inline constexpr const char* kVersion = "1.0.1";
}  // namespace plugin
