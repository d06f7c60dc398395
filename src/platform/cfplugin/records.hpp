#pragma once
// The records the host exchanges with a plug-in, declared with the host's own
// type names, field names, field order and field types (Go's int is int64
// here), because the host matches fields by name and kind.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace cfplugin {

struct VersionType {
  int64_t Major = 0, Minor = 0, Build = 0;
  friend bool operator==(const VersionType&, const VersionType&) = default;
};

struct Usage {
  std::string Usage;
  // Option name to description. Empty goes out as Go's nil map.
  std::map<std::string, std::string> Options;
  friend bool operator==(const cfplugin::Usage&,
                         const cfplugin::Usage&) = default;
};

struct Command {
  std::string Name, Alias, HelpText;
  cfplugin::Usage UsageDetails;
  friend bool operator==(const Command&, const Command&) = default;
};

struct PluginMetadata {
  std::string Name;
  VersionType Version;
  // Zero counts as library major version 1, which every host accepts.
  VersionType LibraryVersion;
  VersionType MinCliVersion;
  std::vector<Command> Commands;
  friend bool operator==(const PluginMetadata&,
                         const PluginMetadata&) = default;
};

struct QuotaFields {
  std::string Guid, Name;
  int64_t MemoryLimit = 0, InstanceMemoryLimit = 0, RoutesLimit = 0,
          ServicesLimit = 0;
  bool NonBasicServicesAllowed = false;
  friend bool operator==(const QuotaFields&, const QuotaFields&) = default;
};

struct OrganizationFields {
  std::string Guid, Name;
  QuotaFields QuotaDefinition;
  friend bool operator==(const OrganizationFields&,
                         const OrganizationFields&) = default;
};

// Go embeds OrganizationFields; on the wire that is one nested field.
struct Organization {
  cfplugin::OrganizationFields OrganizationFields;
  friend bool operator==(const Organization&, const Organization&) = default;
};

struct SpaceFields {
  std::string Guid, Name;
  friend bool operator==(const SpaceFields&, const SpaceFields&) = default;
};

struct Space {
  cfplugin::SpaceFields SpaceFields;
  friend bool operator==(const Space&, const Space&) = default;
};

}  // namespace cfplugin
