// Process entry: the start-up steps in their fixed order, then the host
// connection layer, which calls back into the plug-in.

#include <cerrno>
#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "logger/wrapper.hpp"
#include "platform/base/ascii.hpp"
#include "platform/base/terminal_stream.hpp"
#include "platform/cfplugin/start.hpp"
#include "platform/process/descriptors.hpp"
#include "platform/process/last_resort.hpp"
#include "platform/process/standard_output.hpp"
#include "plugin/app.hpp"
#include "plugin/commands/registry.hpp"
#include "service/client/dump.hpp"

int main(int argc, char** argv) {
  process::InstallLastResortHandler();
  try {
    process::KeepStandardDescriptors();
    process::RouteStandardOutput();
    base::MarkStandardStreams();
    logger::InitGlobal();
    service::client::InitDebugging();
    plugin::StartUp(plugin::RegisterCommands);
    plugin::LoggingPlugin plugin;
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    int status = cfplugin::Start(plugin, args, std::cout);
    // Output that never arrived is a failure however the command ended (a
    // full disk, /dev/full); a reader that went away ended us by SIGPIPE.
    std::cout.flush();
    if (std::cout.fail()) {
      const int error = process::StandardOutputError() != 0
                            ? process::StandardOutputError()
                            : EIO;
      std::cerr << "write /dev/stdout: " << base::ErrnoText(error) << '\n'
                << std::flush;
      return status != 0 ? status : 1;
    }
    return status;
  } catch (...) {
    process::EndWithLastResort(std::current_exception());
  }
}
