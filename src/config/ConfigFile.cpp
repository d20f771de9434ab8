/*
 * Reads key=value files into a ConfigList and reports the keys nothing read. ParseConfigFile loads
 * the file within its size bound and hands the text to ParseConfigText. ParseConfigText rejects
 * text that is not lines and prefixes each key with its current section. Callers read keys from
 * the list, and CheckUnreadKeys then reports what is left. BaseFileName and ShownLine shape the
 * messages.
 */
#include "config/ConfigFile.h"

#include "platform/BoundedFile.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace sorbex::config {

std::string BaseFileName(const std::string& path) {
  // Both separators count: "C:\\coils\\a.cfg" and "coils/a.cfg" both give "a.cfg".
  const std::size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ReadTextFile(const std::string& path, std::string& text) {
  return static_cast<bool>(platform::ReadBoundedFile(path, text));
}

std::string ShownLine(std::string_view line) {
  if (line.size() <= kShownLineLimit) return std::string(line);
  // Example: a 250-character line shows its first 200 characters and "... (line cut, 250
  // characters in all)".
  return std::string(line.substr(0, kShownLineLimit)) + "... (line cut, " + std::to_string(line.size()) +
         " characters in all)";
}

int ParseConfigFile(const std::string& fileName, ConfigList& list, ConfigReporter& report) {
  list.Clear();
  // An empty name and a missing file return without a message, leaving it to the caller; other
  // read failures report their reason.
  if (fileName.empty()) return kParseNoFileName;
  std::string text;
  const platform::ReadFileResult read = platform::ReadBoundedFile(fileName, text);
  if (read.error == platform::ReadFileError::Missing) return kParseNoFile;
  if (!read) {
    report.Status(1, read.reason);
    return kParseUnreadable;
  }
  return ParseConfigText(text, fileName, list, report);
}

namespace {

// Why text cannot be configuration lines at all, or empty when it can.
std::string NotLinesReason(std::string_view text) {
  if (text.substr(0, 2) == "\xFF\xFE" || text.substr(0, 2) == "\xFE\xFF") return "it is UTF-16 text, not 8-bit text";
  if (text.find('\0') != std::string_view::npos) return "it holds zero bytes, so it is not a text file";
  // Applies only with no LF and at least two CRs, the case where find and rfind differ. Text with
  // a single CR passes as one line.
  if (text.find('\n') == std::string_view::npos && text.find('\r') != text.rfind('\r')) {
    return "its lines end in carriage returns alone";
  }
  return {};
}

}  // namespace

int ParseConfigText(std::string_view text, const std::string& fileName, ConfigList& list, ConfigReporter& report) {
  list.Clear();
  if (const std::string reason = NotLinesReason(text); !reason.empty()) {
    report.Status(1, fileName + " cannot be read: " + reason);
    return kParseUnreadable;
  }
  text = platform::SkipByteOrderMark(text);
  int result = kParseOk;
  std::string section;
  bool inSection = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view raw = text.substr(start, end - start);
    start = end + 1;
    // CR-LF endings lose their CR here, so they read as plain lines.
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);

    std::string_view body = raw.substr(0, raw.find(';'));  // a ";" ends the line's meaning
    const std::string line = platform::Trim(body);
    if (line.empty()) continue;

    // A section line needs a "[" before its "]": a value may hold a "]" of its own.
    const std::size_t open = line.find('[');
    const std::size_t close = line.find(']');
    // "[]" is not a section because close must pass open + 1; with no '=' it is then reported as
    // an invalid line. A section lasts until the next one, and keys before any section get no
    // prefix.
    if (open != std::string::npos && close != std::string::npos && close > open + 1) {
      section = line.substr(open + 1, close - open - 1);
      inSection = true;
      continue;
    }

    const std::size_t eq = line.find('=');
    if (eq == std::string::npos) {
      const std::string message = BaseFileName(fileName) + " Invalid line: " + ShownLine(raw);
      report.Status(1, message);
      report.ErrorBox(message);
      result = kParseInvalidLine;
      continue;
    }
    // The split is at the first '=', so "A=B=C" gives key A and value "B=C". Under [PROPERTIES], a
    // CENTER line becomes "PROPERTIES:CENTER".
    std::string name = platform::Trim(std::string_view(line).substr(0, eq));
    if (inSection) name = section + ":" + name;
    list.Add(name, platform::Trim(std::string_view(line).substr(eq + 1)));
  }
  return result;
}

int CheckUnreadKeys(const std::string& fileName, ConfigList& list, ConfigReporter& report) {
  const std::string base = BaseFileName(fileName);
  const std::vector<std::string> unread = list.TakeUnread();
  for (const std::string& entry : unread) {
    // Each unread entry passes through ShownLine, so a long line cannot flood the status line.
    report.Status(1, base + " Misspelled or duplicate key in line: " + ShownLine(entry));
  }
  const int count = static_cast<int>(unread.size());
  if (count > 0) report.WarningBox(platform::Format("%s has %d errors.", base, count));
  return count;
}

}  // namespace sorbex::config
