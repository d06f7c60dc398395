module loggingplugin/e2e

go 1.19
