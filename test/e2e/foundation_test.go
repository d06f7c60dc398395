package e2e

import (
	"reflect"
	"strings"
	"testing"

	"loggingplugin/e2e/fakecf"
)

// The application help: what cf logging, cf logging help and
// cf logging --help show.
const appHelp = `NAME:
   cf logging - logging management

USAGE:
   cf logging [global options] command [command options] [arguments...]

VERSION:
   1.0.1

COMMANDS:
     auth      get a logging token for sending logs
     session   manage sessions [Beta]
     download  download logs [Beta]
     status    show the count, size, and type of logs per day
     option    logging options such as log retention
     delete    delete retained logs from Velor Object Storage
     help, h   Shows a list of commands or help for one command

GLOBAL OPTIONS:
   --help, -h     show help
   --version, -v  print the version
`

// The metadata usage text: the application help after "USAGE:" and its line
// break, white space trimmed at both ends.
const capturedUsage = `cf logging [global options] command [command options] [arguments...]

VERSION:
   1.0.1

COMMANDS:
     auth      get a logging token for sending logs
     session   manage sessions [Beta]
     download  download logs [Beta]
     status    show the count, size, and type of logs per day
     option    logging options such as log retention
     delete    delete retained logs from Velor Object Storage
     help, h   Shows a list of commands or help for one command

GLOBAL OPTIONS:
   --help, -h     show help
   --version, -v  print the version`

// statusHelp is the command help of status; START and END stand for the
// default dates of the run.
const statusHelp = `NAME:
   cf logging status - show the count, size, and type of logs per day

USAGE:
   cf logging status [command options] [arguments...]

OPTIONS:
   --start value, -s value  start date, UTC time value included in format YYYY-MM-DD (default: "START")
   --end value, -e value    end date, UTC time value included in format YYYY-MM-DD (default: "END")
   --type value, -t value   log type, for example "syslog" (default: "*")
   --at-account-level, -a   include entire account (default: current space only)
   --list-type-detail, -l   list the subtotal of log types for each day
   --help, -h               show help
`

const sessionHelp = `NAME:
   cf logging session - manage sessions [Beta]

USAGE:
   cf logging session command [command options] [arguments...]

COMMANDS:
     create   create a new session
     show     show the status of a single session
     delete   delete a session
     list     list active sessions and their IDs
     help, h  Shows a list of commands or help for one command

OPTIONS:
   --help, -h     show help
   --version, -v  print the version
`

const quotaHelp = `NAME:
   cf logging quota - logging quota

USAGE:
   cf logging quota command [command options] [arguments...]

COMMANDS:
     usage  logging quota usage

OPTIONS:
   --version, -v  print the version
`

func withDates(help string, dates [2]string) string {
	return strings.NewReplacer(`"START"`, `"`+dates[0]+`"`, `"END"`, `"`+dates[1]+`"`).Replace(help)
}

func TestStartedWithoutArgumentsSaysItIsNoProgram(t *testing.T) {
	w := newWorld(t)
	got := w.exec()
	expectResult(t, got, fakecf.Result{Stdout: "This cf CLI plugin is not intended to be run on its own\n\n", ExitCode: 1})
	if n := w.host.Connections(); n != 0 {
		t.Errorf("%d connections to the host, want none", n)
	}
}

func TestSendMetadataGivesTheHostTheRecord(t *testing.T) {
	w := newWorld(t)
	got := w.run("SendMetadata")
	expectResult(t, got, fakecf.Result{})

	want := fakecf.PluginMetadata{
		Name:          "Velor-Logging",
		Version:       fakecf.VersionType{Major: 1, Minor: 0, Build: 1},
		MinCliVersion: fakecf.VersionType{Major: 6, Minor: 7, Build: 0},
		Commands: []fakecf.Command{{
			Name:         "logging",
			HelpText:     "Velor Logging plug-in",
			UsageDetails: fakecf.Usage{Usage: capturedUsage},
		}},
	}
	host := w.host.Calls()
	if len(host) != 1 || host[0].Method != "SetPluginMetadata" {
		t.Fatalf("host calls %v, want one SetPluginMetadata", host)
	}
	record := host[0].Arg.(fakecf.PluginMetadata)
	for i := range record.Commands {
		// "No options" may travel as a nil or an empty map; both are none.
		if len(record.Commands[i].UsageDetails.Options) == 0 {
			record.Commands[i].UsageDetails.Options = nil
		}
	}
	if !reflect.DeepEqual(record, want) {
		t.Errorf("metadata differs\n got: %#v\nwant: %#v", record, want)
	}
	if len(record.Commands) == 1 && record.Commands[0].UsageDetails.Usage != capturedUsage {
		t.Errorf("usage text differs\n--- got ---\n%s\n--- want ---\n%s", record.Commands[0].UsageDetails.Usage, capturedUsage)
	}
	// The reachability check, then the metadata call on its own connection.
	if n := w.host.Connections(); n != 2 {
		t.Errorf("%d connections to the host, want 2", n)
	}
}

func TestSendMetadataRefusedOrFailedEndsWithStatusOne(t *testing.T) {
	cases := []struct {
		name   string
		answer fakecf.BoolAnswer
		want   fakecf.Result
	}{
		{"refused", fakecf.BoolAnswer{Value: false}, fakecf.Result{ExitCode: 1}},
		{"failed", fakecf.BoolAnswer{Err: "metadata store is read-only"}, fakecf.Result{Stdout: "metadata store is read-only\n", ExitCode: 1}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.configure(func(config *fakecf.Config) { config.SetPluginMetadata = c.answer })
			expectResult(t, w.run("SendMetadata"), c.want)
			if got := w.host.Calls(); len(got) != 1 || got[0].Method != "SetPluginMetadata" {
				t.Errorf("host calls %v, want one SetPluginMetadata", got)
			}
		})
	}
}

// Project decision: a host too old to run the plug-in is a failure, so the
// process ends with status 1, not 0.
func TestTooOldHostIsRefused(t *testing.T) {
	cases := []struct {
		name   string
		answer fakecf.BoolAnswer
		want   fakecf.Result
	}{
		{"answered no", fakecf.BoolAnswer{Value: false},
			fakecf.Result{Stdout: "Minimum CLI version 6.7.0 is required to run this plugin command\n\n", ExitCode: 1}},
		{"call failed", fakecf.BoolAnswer{Err: "rpc: can't find method CliRpcCmd.IsMinCliVersion"},
			fakecf.Result{Stdout: "rpc: can't find method CliRpcCmd.IsMinCliVersion\n", ExitCode: 1}},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.configure(func(config *fakecf.Config) { config.IsMinCliVersion = c.answer })
			expectResult(t, w.run("logging", "status"), c.want)
			expectCalls(t, w.host, calls(versionCheck))
			expectNoRequests(t, w.svc)
		})
	}
}

func TestUninstallNoticeSaysGoodbyeInTheLocale(t *testing.T) {
	cases := []struct {
		lang string
		want string
	}{
		{"en_US", "Bye...\n"},
		{"zh_Hans", "再见...\n"},
	}
	for _, c := range cases {
		t.Run(c.lang, func(t *testing.T) {
			w := newWorld(t)
			w.vars["LANG"] = c.lang
			expectResult(t, w.run("CLI-MESSAGE-UNINSTALL"), fakecf.Result{Stdout: c.want})
			expectCalls(t, w.host, calls(versionCheck))
			// The reachability check and the version check, nothing more.
			if n := w.host.Connections(); n != 2 {
				t.Errorf("%d connections to the host, want 2", n)
			}
		})
	}
}

func TestUninstallWordWithAnotherIsNoNotice(t *testing.T) {
	w := newWorld(t)
	got := w.run("CLI-MESSAGE-UNINSTALL", "extra")
	// The first word is taken as the program name and the second as a
	// command, which does not exist.
	expectResult(t, got, fakecf.Result{Stderr: "No help topic for 'extra'\n", ExitCode: 3})
	expectCalls(t, w.host, calls(versionCheck, spaceCheck))
}

func TestLocaleFromLangWarnsWhenUnsupported(t *testing.T) {
	const bye, zh = "Bye...\n", "再见...\n"
	warning := func(lang string) string {
		return "Using en_US because the configured locale is not supported: " + lang + "\n"
	}
	cases := []struct {
		lang   string
		stdout string
		stderr string
	}{
		{"", bye, ""},
		{"C", bye, ""},
		{"en_US.UTF-8", bye, ""},
		{"en_US", bye, ""},
		{"de_DE.UTF-8", bye, ""},
		{"de-AT", bye, ""},
		{"ja", bye, ""},
		{"pt-BR", bye, ""},
		{"pt_BR.UTF-8", bye, ""},
		{"zh_Hans", zh, ""},
		{"zh_cn", zh, ""},
		{"zh_sg", zh, ""},
		{"zh-cn", zh, ""},
		{"zh_tw", bye, ""},
		{"zh-tw", bye, ""},
		{"zh_hk", bye, ""},
		{"zh_Hant", bye, ""},
		// A character set or modifier is no part of the language, and the
		// names systems write for plain English need no warning.
		{"zh_CN.UTF-8", zh, ""},
		{"zh_SG.UTF-8", zh, ""},
		{"zh_Hans.UTF-8", zh, ""},
		{"zh_TW.UTF-8", bye, ""},
		{"zh_HK.UTF-8", bye, ""},
		{"de_DE@euro", bye, ""},
		{"en", bye, ""},
		{"en_GB.UTF-8", bye, ""},
		{"POSIX", bye, ""},
		{"C.UTF-8", bye, ""},
		{"C.utf8", bye, ""},
		{"ZH_HANS", bye, warning("ZH_HANS")},
		{"pt_PT", bye, warning("pt_PT")},
		{"xx_YY.UTF-8", bye, warning("xx_YY.UTF-8")},
	}
	for _, c := range cases {
		t.Run("LANG="+c.lang, func(t *testing.T) {
			w := newWorld(t)
			w.vars["LANG"] = c.lang
			expectResult(t, w.run("CLI-MESSAGE-UNINSTALL"), fakecf.Result{Stdout: c.stdout, Stderr: c.stderr})
		})
	}
}

func TestUnsupportedLocaleWarnsBeforeEveryCommand(t *testing.T) {
	w := newWorld(t)
	w.vars["LANG"] = "xx_YY.UTF-8"
	expectResult(t, w.run("logging", "--version"), fakecf.Result{
		Stdout: "cf logging version 1.0.1\n",
		Stderr: "Using en_US because the configured locale is not supported: xx_YY.UTF-8\n",
	})
}

func TestWithoutSpaceTheHostLogsInThenTheCommandRuns(t *testing.T) {
	cases := []struct {
		name     string
		hasSpace fakecf.BoolAnswer
		login    fakecf.BoolAnswer
		// The success flag the third call carries: the reply of the second,
		// or, when that one failed, what the first left in the reply.
		flag bool
	}{
		{"no space, login succeeds", fakecf.BoolAnswer{Value: false}, fakecf.BoolAnswer{Value: true}, true},
		{"no space, login answers no", fakecf.BoolAnswer{Value: false}, fakecf.BoolAnswer{Value: false}, false},
		{"no space, login fails", fakecf.BoolAnswer{Value: false}, fakecf.BoolAnswer{Err: "Unable to authenticate."}, true},
		{"space check fails", fakecf.BoolAnswer{Err: "not logged in"}, fakecf.BoolAnswer{Value: true}, true},
	}
	for _, c := range cases {
		t.Run(c.name, func(t *testing.T) {
			w := newWorld(t)
			w.configure(func(config *fakecf.Config) {
				config.HasSpace = c.hasSpace
				config.CallCoreCommand = c.login
				config.GetOutputAndReset = fakecf.LinesAnswer{Value: []string{"API endpoint: https://api.localhost", "", "Not logged in."}}
			})
			w.svc.Reply("GET", "/v1/logging/logs", statusReply)
			got := w.run("logging", "status")
			expectResult(t, got, fakecf.Result{Stdout: statusTable})

			// Project decision: the core-command list is "login" alone; the
			// host runs nothing for a list that starts with "cf".
			expectCalls(t, w.host, calls(versionCheck, spaceCheck,
				call{"DisableTerminalOutput", false},
				call{"CallCoreCommand", []string{"login"}},
				call{"GetOutputAndReset", c.flag},
				targetCalls))
			host := w.host.Calls()
			if len(host) >= 5 {
				trio := host[2:5]
				if trio[0].Conn != trio[1].Conn || trio[1].Conn != trio[2].Conn {
					t.Errorf("the core-command calls came on connections %d, %d, %d; want one", trio[0].Conn, trio[1].Conn, trio[2].Conn)
				}
				if trio[0].Conn == host[1].Conn {
					t.Errorf("the core-command calls shared the space check's connection")
				}
			}
			if n := len(w.svc.Requests()); n != 1 {
				t.Errorf("%d requests, want 1", n)
			}
		})
	}
}

func TestHelpTexts(t *testing.T) {
	cases := []struct {
		words []string
		want  string
	}{
		{[]string{"logging"}, appHelp},
		{[]string{"logging", "help"}, appHelp},
		{[]string{"logging", "h"}, appHelp},
		{[]string{"logging", "help", "help"}, appHelp},
		{[]string{"logging", "--help"}, appHelp},
		{[]string{"logging", "-h"}, appHelp},
		{[]string{"logging", "--version"}, "cf logging version 1.0.1\n"},
		{[]string{"logging", "-v"}, "cf logging version 1.0.1\n"},
		{[]string{"logging", "help", "status"}, statusHelp},
		{[]string{"logging", "h", "status"}, statusHelp},
		{[]string{"logging", "status", "--help"}, statusHelp},
		{[]string{"logging", "status", "-h"}, statusHelp},
		{[]string{"logging", "session"}, sessionHelp},
		{[]string{"logging", "session", "--help"}, sessionHelp},
		// Runs "session --help create": the group's own flag asks for the
		// group's help.
		{[]string{"logging", "help", "session", "create"}, sessionHelp},
		// A hidden group runs when named; its action shows its help.
		{[]string{"logging", "quota"}, quotaHelp},
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			w := newWorld(t)
			var got fakecf.Result
			before, after := clockWindow(func() { got = w.run(c.words...) })
			want := fakecf.Result{Stdout: withDates(c.want, before)}
			if before != after && got.Stdout == withDates(c.want, after) {
				want.Stdout = got.Stdout
			}
			expectResult(t, got, want)
			expectCalls(t, w.host, calls(versionCheck, spaceCheck))
			expectNoRequests(t, w.svc)
		})
	}
}

func TestUnknownCommandOrHelpTopicEndsWithStatusThree(t *testing.T) {
	for _, words := range [][]string{
		{"logging", "nosuch"},
		{"logging", "help", "nosuch"},
		{"logging", "h", "nosuch"},
	} {
		t.Run(strings.Join(words, " "), func(t *testing.T) {
			w := newWorld(t)
			expectResult(t, w.run(words...), fakecf.Result{Stderr: "No help topic for 'nosuch'\n", ExitCode: 3})
			expectCalls(t, w.host, calls(versionCheck, spaceCheck))
		})
	}
}

// Project decision: a usage error ends with status 1, not 0.
func TestIncorrectUsageShowsTheHelpAndEndsWithStatusOne(t *testing.T) {
	cases := []struct {
		words []string
		want  string
	}{
		{[]string{"logging", "--bogus"},
			"Incorrect Usage. flag provided but not defined: -bogus\n\n" + appHelp},
		{[]string{"logging", "-x", "status"},
			"Incorrect Usage. flag provided but not defined: -x\n\n" + appHelp},
		{[]string{"logging", "status", "--bogus"},
			"Incorrect Usage: flag provided but not defined: -bogus\n\n" + statusHelp},
		{[]string{"logging", "status", "-a=maybe"},
			"Incorrect Usage: invalid boolean value \"maybe\" for -a: parse error\n\n" + statusHelp},
	}
	for _, c := range cases {
		t.Run(strings.Join(c.words, " "), func(t *testing.T) {
			w := newWorld(t)
			var got fakecf.Result
			before, after := clockWindow(func() { got = w.run(c.words...) })
			want := fakecf.Result{Stdout: withDates(c.want, before), ExitCode: 1}
			if before != after && got.Stdout == withDates(c.want, after) {
				want.Stdout = got.Stdout
			}
			expectResult(t, got, want)
			expectCalls(t, w.host, calls(versionCheck, spaceCheck))
			expectNoRequests(t, w.svc)
		})
	}
}
