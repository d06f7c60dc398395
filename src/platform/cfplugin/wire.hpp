/*
 * Describes C++ records to the gob code as compile-time data, so that one generic walk can serve
 * them all. Each StructInfo specialization pairs a Go type's names with a tuple of field names and
 * member pointers; a walk over kFields reaches a record's values through those pointers and
 * descends where a member is itself a described record. The two call headers are defined here,
 * while the other records come from records.hpp and only gain their description. A member left out
 * of kFields is invisible to such a walk, so a struct and its tuple must change together.
 */
#pragma once
// How the host's records and the remote-call headers travel in gob: their Go
// names and field order, which also fix the type numbering Go would use.

#include <cstdint>
#include <string>
#include <tuple>

#include "platform/cfplugin/gob.hpp"
#include "platform/cfplugin/records.hpp"

namespace cfplugin {

// The header a client writes before each argument.
struct RequestHeader {
  std::string ServiceMethod;
  // Ties a reply to its request: in Go's rpc protocol the reply header repeats this number. Gob
  // leaves out zero-valued fields, so a Seq of 0 is not on the wire and the default stands for it.
  uint64_t Seq = 0;
};

// The header the host writes before each reply.
struct ResponseHeader {
  std::string ServiceMethod;
  uint64_t Seq = 0;
  // In Go's rpc protocol a reply value follows the header even when this is set, and it has to be
  // read off to keep the stream in step.
  std::string Error;  // Empty on success.
};

}  // namespace cfplugin

namespace cfplugin::gob {

template <>
struct StructInfo<RequestHeader> {
  // Go's own type name, which differs from the C++ struct's; renaming the struct must leave this
  // string alone.
  static constexpr std::string_view kName = "Request";
  static constexpr std::string_view kGoName = "rpc.Request";
  static constexpr auto kFields =
      std::make_tuple(Field("ServiceMethod", &RequestHeader::ServiceMethod),
                      Field("Seq", &RequestHeader::Seq));
};

template <>
struct StructInfo<ResponseHeader> {
  static constexpr std::string_view kName = "Response";
  static constexpr std::string_view kGoName = "rpc.Response";
  // Gob numbers fields from 0 by their place and sends each as a step from the last one sent: with
  // Seq 0 and an Error set, ServiceMethod is step 1 and Error is step 2.
  static constexpr auto kFields =
      std::make_tuple(Field("ServiceMethod", &ResponseHeader::ServiceMethod),
                      Field("Seq", &ResponseHeader::Seq),
                      Field("Error", &ResponseHeader::Error));
};

template <>
struct StructInfo<VersionType> {
  static constexpr std::string_view kName = "VersionType";
  static constexpr std::string_view kGoName = "plugin.VersionType";
  static constexpr auto kFields = std::make_tuple(
      Field("Major", &VersionType::Major), Field("Minor", &VersionType::Minor),
      Field("Build", &VersionType::Build));
};

template <>
struct StructInfo<Usage> {
  static constexpr std::string_view kName = "Usage";
  static constexpr std::string_view kGoName = "plugin.Usage";
  static constexpr auto kFields = std::make_tuple(
      Field("Usage", &Usage::Usage), Field("Options", &Usage::Options));
};

template <>
struct StructInfo<Command> {
  static constexpr std::string_view kName = "Command";
  static constexpr std::string_view kGoName = "plugin.Command";
  static constexpr auto kFields = std::make_tuple(
      Field("Name", &Command::Name), Field("Alias", &Command::Alias),
      Field("HelpText", &Command::HelpText),
      Field("UsageDetails", &Command::UsageDetails));
};

template <>
struct StructInfo<PluginMetadata> {
  static constexpr std::string_view kName = "PluginMetadata";
  static constexpr std::string_view kGoName = "plugin.PluginMetadata";
  static constexpr auto kFields =
      std::make_tuple(Field("Name", &PluginMetadata::Name),
                      Field("Version", &PluginMetadata::Version),
                      Field("LibraryVersion", &PluginMetadata::LibraryVersion),
                      Field("MinCliVersion", &PluginMetadata::MinCliVersion),
                      Field("Commands", &PluginMetadata::Commands));
};

template <>
struct StructInfo<QuotaFields> {
  static constexpr std::string_view kName = "QuotaFields";
  static constexpr std::string_view kGoName = "plugin_models.QuotaFields";
  static constexpr auto kFields = std::make_tuple(
      Field("Guid", &QuotaFields::Guid), Field("Name", &QuotaFields::Name),
      Field("MemoryLimit", &QuotaFields::MemoryLimit),
      Field("InstanceMemoryLimit", &QuotaFields::InstanceMemoryLimit),
      Field("RoutesLimit", &QuotaFields::RoutesLimit),
      Field("ServicesLimit", &QuotaFields::ServicesLimit),
      Field("NonBasicServicesAllowed", &QuotaFields::NonBasicServicesAllowed));
};

template <>
struct StructInfo<OrganizationFields> {
  static constexpr std::string_view kName = "OrganizationFields";
  static constexpr std::string_view kGoName =
      "plugin_models.OrganizationFields";
  static constexpr auto kFields = std::make_tuple(
      Field("Guid", &OrganizationFields::Guid),
      Field("Name", &OrganizationFields::Name),
      Field("QuotaDefinition", &OrganizationFields::QuotaDefinition));
};

template <>
struct StructInfo<Organization> {
  static constexpr std::string_view kName = "Organization";
  static constexpr std::string_view kGoName = "plugin_models.Organization";
  // One nested record under its type's name, the way gob treats an embedded Go struct: Guid and
  // Name sit a level down, not directly in Organization.
  static constexpr auto kFields = std::make_tuple(
      Field("OrganizationFields", &Organization::OrganizationFields));
};

template <>
struct StructInfo<SpaceFields> {
  static constexpr std::string_view kName = "SpaceFields";
  static constexpr std::string_view kGoName = "plugin_models.SpaceFields";
  static constexpr auto kFields = std::make_tuple(
      Field("Guid", &SpaceFields::Guid), Field("Name", &SpaceFields::Name));
};

template <>
struct StructInfo<Space> {
  static constexpr std::string_view kName = "Space";
  static constexpr std::string_view kGoName = "plugin_models.Space";
  static constexpr auto kFields =
      std::make_tuple(Field("SpaceFields", &Space::SpaceFields));
};

}  // namespace cfplugin::gob
