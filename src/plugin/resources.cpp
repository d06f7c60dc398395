/*
 * Serves the embedded catalogues by name. A fixed table maps each file name to an accessor, which
 * decompresses that file's bytes and describes them. Asset looks a name up through assetFrom,
 * which takes the table as a parameter so that other tables can be used with it. Each lookup
 * decompresses anew, as no result is cached.
 */
#include "plugin/resources.hpp"

#include <algorithm>

#include "platform/base/format.hpp"
#include "platform/base/gzip.hpp"
#include "plugin/resources_internal.hpp"

namespace plugin {

// The compressed catalogues, generated from translations/*.json at build
// time.
namespace embedded {
std::string_view DeJson();
std::string_view EnUSJson();
std::string_view EsJson();
std::string_view FrJson();
std::string_view ItJson();
std::string_view JaJson();
std::string_view KoJson();
std::string_view PtBRJson();
std::string_view ZhHansJson();
std::string_view ZhHantJson();
}  // namespace embedded

namespace {

// 2020-01-01T00:00:00Z: one time for every file, so builds are reproducible.
constexpr std::int64_t kModTime = 1577836800;

// Data function and name are template arguments, so each instance is a plain function without
// captures, as the table's pointer type requires.
template <std::string_view (*kData)(), const char* kName>
base::Result<asset> readEmbedded() {
  auto bytes = bindataRead(kData(), kName);
  if (!bytes) {
    return base::Fail(bytes.error());
  }
  asset result;
  result.info.name = kName;
  // The size must be taken before the bytes are moved out below.
  result.info.size = static_cast<std::int64_t>(bytes->size());
  result.info.mod_time = kModTime;
  result.bytes = std::move(*bytes);
  return result;
}

// Named arrays are needed because a string literal cannot itself be a template argument.
constexpr char kDe[] = "de.json";
constexpr char kEnUS[] = "en_US.json";
constexpr char kEs[] = "es.json";
constexpr char kFr[] = "fr.json";
constexpr char kIt[] = "it.json";
constexpr char kJa[] = "ja.json";
constexpr char kKo[] = "ko.json";
constexpr char kPtBR[] = "pt_BR.json";
constexpr char kZhHans[] = "zh_Hans.json";
constexpr char kZhHant[] = "zh_Hant.json";

}  // namespace

// Built on the first call and never destroyed, so references to it hold until the program ends. A
// new catalogue needs an entry here to be found by Asset or listed by AssetNames.
const AssetTable& EmbeddedFiles() {
  static const AssetTable* const table = new AssetTable{
      {kDe, &readEmbedded<embedded::DeJson, kDe>},
      {kEnUS, &readEmbedded<embedded::EnUSJson, kEnUS>},
      {kEs, &readEmbedded<embedded::EsJson, kEs>},
      {kFr, &readEmbedded<embedded::FrJson, kFr>},
      {kIt, &readEmbedded<embedded::ItJson, kIt>},
      {kJa, &readEmbedded<embedded::JaJson, kJa>},
      {kKo, &readEmbedded<embedded::KoJson, kKo>},
      {kPtBR, &readEmbedded<embedded::PtBRJson, kPtBR>},
      {kZhHans, &readEmbedded<embedded::ZhHansJson, kZhHans>},
      {kZhHant, &readEmbedded<embedded::ZhHantJson, kZhHant>},
  };
  return *table;
}

base::Result<std::string> bindataRead(std::string_view data,
                                      std::string_view name) {
  auto bytes = base::Gunzip(data);
  if (!bytes) {
    return base::Fail(base::Format("Read %q: %v", name, bytes.error()));
  }
  return bytes;
}

base::Result<std::string> assetFrom(const AssetTable& table,
                                    std::string_view name) {
  // Only the lookup uses the converted copy; the error messages quote the name as the caller wrote
  // it.
  std::string canonical(name);
  std::replace(canonical.begin(), canonical.end(), '\\', '/');
  const auto it = table.find(canonical);
  if (it == table.end()) {
    return base::Fail(base::Format("Asset %s not found", name));
  }
  auto file = it->second();
  if (!file) {
    return base::Fail(
        base::Format("Asset %s can't read by error: %v", name, file.error()));
  }
  // The move is explicit because a member of a local object is not moved implicitly on return.
  return std::move(file->bytes);
}

base::Result<std::string> Asset(std::string_view name) {
  return assetFrom(EmbeddedFiles(), name);
}

std::vector<std::string> AssetNames() {
  std::vector<std::string> names;
  // The map's key order makes the list sorted. The accessors are not called, so nothing is
  // decompressed.
  for (const auto& [name, accessor] : EmbeddedFiles()) {
    names.push_back(name);
  }
  return names;
}

}  // namespace plugin
