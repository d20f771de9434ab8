/*
 * Defines the option's version text that Version.h declares.
 */
#include "host/Version.h"

namespace sorbex::host {

const char* const kOptionVersion = "1.0.0";

}  // namespace sorbex::host
