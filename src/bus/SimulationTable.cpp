/*
 * Gives the one process-wide simulation table, constructed on the first call to Process.
 */
#include "bus/SimulationTable.h"

namespace sorbex::bus {

SimulationTable& SimulationTable::Process() {
  static SimulationTable table;
  return table;
}

}  // namespace sorbex::bus
