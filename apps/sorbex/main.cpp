// sorbex: the command line of the virtual instrument and its tools.
#include <CLI/CLI.hpp>

#include "Commands.h"

int main(int argc, char** argv) {
  CLI::App app{"Sorbex: the measurement option on a virtual instrument, and its tools"};
  app.require_subcommand(1);
  sorbex::app::AddCommandGroups(app);
  CLI11_PARSE(app, argc, argv);
  return 0;
}
