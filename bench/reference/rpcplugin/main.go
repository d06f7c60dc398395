// Command rpcplugin is the yardstick for the plug-in's start-up: a minimal
// cf plug-in in Go that answers `SendMetadata` over net/rpc as cf plug-ins
// do, with a reachability check first and then one call on a connection of
// its own.
//
//	rpcplugin <port> SendMetadata
package main

import (
	"fmt"
	"net"
	"net/rpc"
	"os"
)

type VersionType struct {
	Major int
	Minor int
	Build int
}

type Usage struct {
	Usage   string
	Options map[string]string
}

type Command struct {
	Name         string
	Alias        string
	HelpText     string
	UsageDetails Usage
}

type PluginMetadata struct {
	Name          string
	Version       VersionType
	MinCliVersion VersionType
	Commands      []Command
}

func main() {
	if err := run(os.Args[1:]); err != nil {
		fmt.Fprintln(os.Stderr, "rpcplugin:", err)
		os.Exit(1)
	}
}

func run(args []string) error {
	if len(args) != 2 || args[1] != "SendMetadata" {
		return fmt.Errorf("usage: rpcplugin <port> SendMetadata")
	}
	address := "127.0.0.1:" + args[0]
	ping, err := net.Dial("tcp", address)
	if err != nil {
		return err
	}
	ping.Close()
	client, err := rpc.Dial("tcp", address)
	if err != nil {
		return err
	}
	defer client.Close()
	metadata := PluginMetadata{
		Name:          "Yardstick",
		Version:       VersionType{1, 0, 0},
		MinCliVersion: VersionType{6, 7, 0},
		Commands: []Command{{
			Name:         "logging",
			HelpText:     "Yardstick plug-in",
			UsageDetails: Usage{Usage: "cf logging [global options] command [command options] [arguments...]"},
		}},
	}
	var ok bool
	return client.Call("CliRpcCmd.SetPluginMetadata", metadata, &ok)
}
