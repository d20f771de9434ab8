#pragma once
// The coilset thermometer's magnetoresistance correction: a two-dimensional table command from the
// coil file, downloaded into the module's table 2.
#include <functional>
#include <string>

namespace sorbex::ac {
class TSorbexModule;
}

namespace sorbex::temperature {

// 0 loaded; -1 when the text is not a readable table (whatever the parser throws stays here), when
// a write fails, or when between writes keepGoing answers false (it lets window messages through
// and tells whether the option is still installed; empty: always true).
int LoadMRTable(ac::TSorbexModule& module, const std::string& text, const std::string& serial,
                const std::function<bool()>& keepGoing = {});

}  // namespace sorbex::temperature
