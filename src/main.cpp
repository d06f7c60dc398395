// Process entry: the start-up steps in their fixed order, then the host
// connection layer, which calls back into the plug-in.

#include <exception>
#include <iostream>
#include <string>
#include <vector>

#include "logger/wrapper.hpp"
#include "platform/base/terminal_stream.hpp"
#include "platform/cfplugin/start.hpp"
#include "plugin/app.hpp"
#include "plugin/descriptors.hpp"
#include "plugin/last_resort.hpp"
#include "service/client/dump.hpp"

int main(int argc, char** argv) {
  plugin::InstallLastResortHandler();
  try {
    plugin::KeepStandardDescriptors();
    base::MarkStandardStreams();
    logger::InitGlobal();
    service::client::InitDebugging();
    plugin::StartUp();
    plugin::LoggingPlugin plugin;
    std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
    int status = cfplugin::Start(plugin, args, std::cout);
    std::cout.flush();
    return status;
  } catch (...) {
    plugin::EndWithLastResort(std::current_exception());
  }
}
