#include "plugin/i18n.hpp"

// Placeholder until the catalogues land: every id comes back unchanged.
namespace plugin {
std::string T(std::string_view id) { return std::string(id); }
void BindDefaultLocale() {}
void SelectLocale() {}
}  // namespace plugin
