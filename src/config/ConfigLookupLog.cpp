/*
 * Keeps a per-thread stack of recorders: each constructor pushes itself and each destructor
 * restores the one it replaced. Recorders must therefore end in the reverse order of their
 * creation.
 */
#include "config/ConfigLookupLog.h"

#include <utility>

namespace sorbex::config {
namespace {

thread_local ConfigLookupRecorder* current = nullptr;

}  // namespace

ConfigLookupRecorder::ConfigLookupRecorder() : previous_(current) { current = this; }

ConfigLookupRecorder::~ConfigLookupRecorder() { current = previous_; }

bool ConfigLookupRecorder::Active() { return current != nullptr; }

void ConfigLookupRecorder::Note(ConfigLookup lookup) {
  if (current != nullptr) current->lookups_.push_back(std::move(lookup));
}

}  // namespace sorbex::config
