package fakecf

// The records below are declared exactly as the cf host declares them: type
// names, field names, field order and field types. Go's gob sends the names
// and matches fields by name, so a plug-in that gets any of them wrong fails
// here the way it would fail against the real host.

// VersionType is a version triple of the metadata.
type VersionType struct {
	Major int
	Minor int
	Build int
}

// Usage is the help text of a plug-in command.
type Usage struct {
	Usage   string
	Options map[string]string
}

// Command is one top-level command a plug-in offers.
type Command struct {
	Name         string
	Alias        string
	HelpText     string
	UsageDetails Usage
}

// PluginMetadata is the record a plug-in sends at install.
type PluginMetadata struct {
	Name           string
	Version        VersionType
	LibraryVersion VersionType
	MinCliVersion  VersionType
	Commands       []Command
}

// QuotaFields is the quota definition inside an organisation record.
type QuotaFields struct {
	Guid                    string
	Name                    string
	MemoryLimit             int64
	InstanceMemoryLimit     int64
	RoutesLimit             int
	ServicesLimit           int
	NonBasicServicesAllowed bool
}

// OrganizationFields holds what the host knows of the targeted organisation.
type OrganizationFields struct {
	Guid            string
	Name            string
	QuotaDefinition QuotaFields
}

// Organization is the reply of GetCurrentOrg.
type Organization struct {
	OrganizationFields
}

// SpaceFields holds what the host knows of the targeted space.
type SpaceFields struct {
	Guid string
	Name string
}

// Space is the reply of GetCurrentSpace.
type Space struct {
	SpaceFields
}
