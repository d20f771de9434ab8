// sorbex: the command line of the virtual instrument and its tools.
#include <CLI/CLI.hpp>

#include "Commands.h"
#include "platform/ClockSpeed.h"
#include "ui/QtRuntimeFolder.h"

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

int main(int argc, char** argv) {
  // Under a family's name the program is that family's host: "tamrix ..." means "sorbex host ...".
  const char* slash = std::strrchr(argv[0], '/');
  const std::string self = slash != nullptr ? slash + 1 : argv[0];
  std::vector<char*> args(argv, argv + argc);
  std::string hostWord = "host";
  if (self == "kelvrahost" || self == "tamrix" || self == "brenvo") args.insert(args.begin() + 1, hostWord.data());
  argc = static_cast<int>(args.size());
  argv = args.data();

  // The process clock already runs in real time if the variable was refused; say so and stop.
  if (const auto speed = sorbex::platform::ClockSpeedFromEnvironment(); !speed.error.empty()) {
    std::cerr << speed.error << "\n";
    return 2;
  }

  // Set before any thread starts: plots may be drawn later, with the option's threads running.
  const sorbex::ui::QtRuntimeFolder qtRuntime;

  CLI::App app{"Sorbex: the measurement option on a virtual instrument, and its tools"};
  app.require_subcommand(1);
  sorbex::app::AddCommandGroups(app);
  CLI11_PARSE(app, argc, argv);
  return 0;
}
