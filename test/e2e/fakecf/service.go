package fakecf

// CliRpcCmd is the host's remote-call service, registered under its own name.
// Every exported method has the host's exact signature; an error answer
// leaves the reply untouched, as the host does. The calls are recorded by the
// connection's codec, in the order they arrive.
type CliRpcCmd struct {
	host *Host
}

func (c *CliRpcCmd) SetPluginMetadata(pluginMetadata PluginMetadata, retVal *bool) error {
	a := c.host.answers().SetPluginMetadata
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) IsMinCliVersion(version string, retVal *bool) error {
	a := c.host.answers().IsMinCliVersion
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) HasSpace(args string, retVal *bool) error {
	a := c.host.answers().HasSpace
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) DisableTerminalOutput(disable bool, retVal *bool) error {
	a := c.host.answers().DisableTerminalOutput
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) CallCoreCommand(args []string, retVal *bool) error {
	a := c.host.answers().CallCoreCommand
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) GetOutputAndReset(args bool, retVal *[]string) error {
	a := c.host.answers().GetOutputAndReset
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = append([]string(nil), a.Value...)
	return nil
}

func (c *CliRpcCmd) AccessToken(args string, retVal *string) error {
	a := c.host.answers().AccessToken
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) ApiEndpoint(args string, retVal *string) error {
	a := c.host.answers().ApiEndpoint
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) HasAPIEndpoint(args string, retVal *bool) error {
	a := c.host.answers().HasAPIEndpoint
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) GetCurrentOrg(args string, retVal *Organization) error {
	a := c.host.answers().GetCurrentOrg
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}

func (c *CliRpcCmd) GetCurrentSpace(args string, retVal *Space) error {
	a := c.host.answers().GetCurrentSpace
	if err := answerErr(a.Err); err != nil {
		return err
	}
	*retVal = a.Value
	return nil
}
