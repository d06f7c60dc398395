package fakecf

// CliRpcCmd is the host's remote-call service, registered under its own name.
// Every exported method has the host's exact signature; an error answer
// leaves the reply untouched, as the host does.
type CliRpcCmd struct {
	host *Host
	conn int
}

func (c *CliRpcCmd) SetPluginMetadata(pluginMetadata PluginMetadata, retVal *bool) error {
	a := c.host.record(c.conn, "SetPluginMetadata", pluginMetadata).SetPluginMetadata
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) IsMinCliVersion(version string, retVal *bool) error {
	a := c.host.record(c.conn, "IsMinCliVersion", version).IsMinCliVersion
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) HasSpace(args string, retVal *bool) error {
	a := c.host.record(c.conn, "HasSpace", args).HasSpace
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) DisableTerminalOutput(disable bool, retVal *bool) error {
	a := c.host.record(c.conn, "DisableTerminalOutput", disable).DisableTerminalOutput
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) CallCoreCommand(args []string, retVal *bool) error {
	a := c.host.record(c.conn, "CallCoreCommand", append([]string(nil), args...)).CallCoreCommand
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) GetOutputAndReset(args bool, retVal *[]string) error {
	a := c.host.record(c.conn, "GetOutputAndReset", args).GetOutputAndReset
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = append([]string(nil), a.Value...)
	return nil
}

func (c *CliRpcCmd) AccessToken(args string, retVal *string) error {
	a := c.host.record(c.conn, "AccessToken", args).AccessToken
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) ApiEndpoint(args string, retVal *string) error {
	a := c.host.record(c.conn, "ApiEndpoint", args).ApiEndpoint
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) HasAPIEndpoint(args string, retVal *bool) error {
	a := c.host.record(c.conn, "HasAPIEndpoint", args).HasAPIEndpoint
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) GetCurrentOrg(args string, retVal *Organization) error {
	a := c.host.record(c.conn, "GetCurrentOrg", args).GetCurrentOrg
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) GetCurrentSpace(args string, retVal *Space) error {
	a := c.host.record(c.conn, "GetCurrentSpace", args).GetCurrentSpace
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}
