/*
 * Keeps one process-wide list of command groups, filled by static registrars, and lets each group
 * add its subcommands to a CLI app.
 */
#include "Commands.h"

#include <vector>

namespace sorbex::app {
namespace {

std::vector<CommandGroup>& Groups() {
  static std::vector<CommandGroup> groups;
  return groups;
}

}  // namespace

void RegisterCommandGroup(CommandGroup group) { Groups().push_back(group); }

void AddCommandGroups(CLI::App& app) {
  for (CommandGroup group : Groups()) group(app);
}

}  // namespace sorbex::app
