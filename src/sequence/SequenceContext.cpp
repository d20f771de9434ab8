/*
 * Strips a command's name from the front of a whole sequence line, leaving its parameters.
 */
#include "sequence/SequenceContext.h"

#include "sequence/SequenceCodec.h"

namespace sorbex::sequence {

std::string ParamsOf(const std::string& line, std::string_view name) {
  std::size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos) return {};
  const std::string_view rest = std::string_view(line).substr(start);
  // The name must match, in any case, and end at a blank or at the line's end; only one blank is
  // removed after it, and a line that does not match is returned whole.
  if (StartsWithIgnoreCase(rest, name) && (rest.size() == name.size() || rest[name.size()] == ' ' || rest[name.size()] == '\t')) {
    return std::string(rest.substr(std::min(rest.size(), name.size() + 1)));
  }
  return line;
}

}  // namespace sorbex::sequence
