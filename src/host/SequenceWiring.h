#pragma once
// The sequence commands' view of the installed option, and the command kinds built on it.
#include <memory>

#include "host/OptionContext.h"
#include "sequence/SequenceContext.h"

namespace sorbex::host {

// Reaches the option through c, which must outlive it. Made once the session exists.
std::shared_ptr<sequence::SequenceContext> MakeSequenceContext(OptionContext& c);

// The kind's class with its own commands, or null for a kind still served by a stand-in.
std::shared_ptr<sequence::SequenceCommandClass> MakeCommandClass(CommandKindId id,
                                                                 const std::shared_ptr<const sequence::SequenceContext>& context);

}  // namespace sorbex::host
