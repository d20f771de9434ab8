#pragma once
// Each group of the sorbex command line adds its subcommands here.
#include <CLI/CLI.hpp>

namespace sorbex::app {

// Every command group registers itself with a static Registrar.
using CommandGroup = void (*)(CLI::App& app);

void RegisterCommandGroup(CommandGroup group);
void AddCommandGroups(CLI::App& app);

struct Registrar {
  explicit Registrar(CommandGroup group) { RegisterCommandGroup(group); }
};

}  // namespace sorbex::app
