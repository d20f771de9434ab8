#pragma once
// The reader of mapped module channels over the option's bus link: the same traced transfers, and
// the same refusal while the option is not operational, as every other module read.
#include <memory>

#include "bus/BusLink.h"
#include "datafile/DataMap.h"

namespace sorbex::datafile {

// A reader that fails once the link is gone.
SdoReader ModuleChannelReader(std::weak_ptr<bus::BusLink> link);

}  // namespace sorbex::datafile
