#include "datafile/DatafileFiles.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "datafile/CsvText.h"
#include "platform/Format.h"
#include "platform/TextCodec.h"

namespace sorbex::datafile {

namespace fs = std::filesystem;

namespace {

bool StartsWithUpper(std::string_view line, std::string_view tag) {
  return line.size() >= tag.size() && platform::ToUpperAscii(line.substr(0, tag.size())) == tag;
}

int WriteAll(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    done += static_cast<std::size_t>(n);
  }
  return 0;
}

// Opens an existing regular file for reading.
int OpenForReading(const std::string& path, int& fd) {
  fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    fd = -1;
    return EINVAL;
  }
  return 0;
}

// Reads an existing regular file in chunks, handing each to take until it answers false or the file
// ends. 0, or the errno of the failure.
template <typename Take>
int ReadChunks(const std::string& path, Take&& take) {
  int fd = -1;
  if (const int rc = OpenForReading(path, fd); rc != 0) return rc;
  char buffer[65536];
  int rc = 0;
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      rc = errno;
      break;
    }
    if (n == 0 || !take(std::string_view(buffer, static_cast<std::size_t>(n)))) break;
  }
  ::close(fd);
  return rc;
}

// The lines of a file up to and including its "[DATA]" line (or its end), reading no further than
// needed: a data file may hold many rows.
int ReadHeaderLines(const std::string& path, std::vector<std::string>& lines) {
  lines.clear();
  std::string pending;
  bool first = true;
  bool sawData = false;
  const int rc = ReadChunks(path, [&](std::string_view chunk) {
    pending.append(chunk);
    if (first && pending.size() >= 3) {
      if (pending.compare(0, 3, "\xEF\xBB\xBF") == 0) pending.erase(0, 3);
      first = false;
    }
    std::size_t nl = 0;
    while ((nl = pending.find('\n')) != std::string::npos) {
      lines.emplace_back(StripCr(std::string_view(pending).substr(0, nl)));
      pending.erase(0, nl + 1);
      if (StartsWithUpper(lines.back(), "[DATA]")) {
        sawData = true;
        return false;
      }
    }
    return true;
  });
  if (rc != 0 || sawData) return rc;
  if (!pending.empty()) {
    for (std::string& l : SplitLines(pending)) lines.push_back(std::move(l));
  }
  return 0;
}

constexpr std::string_view kTemporaryTag = ".sorbex-tmp.";
constexpr std::size_t kTemporaryRandomChars = 6;  // mkostemp's XXXXXX
// An empty leftover may belong to a writer that has not taken its lock yet.
constexpr long kEmptyLeftoverAgeSeconds = 180;

std::string TemporaryTemplate(const std::string& path) {
  return path + std::string(kTemporaryTag) + std::string(kTemporaryRandomChars, 'X');
}

bool IsTemporaryName(std::string_view name, std::string_view prefix) {
  if (name.size() != prefix.size() + kTemporaryRandomChars || !name.starts_with(prefix)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the temporaries of path that writers killed mid-write left behind: our tag, a regular
// file, and a lock that nobody holds. fresh is a file just made, whose time is the file system's
// "now" (the option never reads the OS clock itself).
void RemoveLeftoverTemporaries(const std::string& path, const struct stat& fresh) {
  const fs::path target(path);
  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  const std::string prefix = target.filename().string() + std::string(kTemporaryTag);
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& candidate = it->path();
    if (!IsTemporaryName(candidate.filename().string(), prefix)) continue;
    const int fd = ::open(candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    struct stat named {};
    const bool leftover = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
                          (st.st_size > 0 || fresh.st_mtim.tv_sec - st.st_mtim.tv_sec > kEmptyLeftoverAgeSeconds) &&
                          ::lstat(candidate.c_str(), &named) == 0 && named.st_ino == st.st_ino &&
                          named.st_dev == st.st_dev;
    if (leftover) ::unlink(candidate.c_str());
    ::close(fd);
  }
}

}  // namespace

std::string ResolveDataPath(const std::string& name, const std::string& dataFolder) {
  if (name.empty() || name.front() == '/' || dataFolder.empty()) return name;
  std::string folder = dataFolder;
  if (folder.back() != '/') folder += '/';
  return folder + name;
}

std::string RawDatafileName(const std::string& datafile) {
  if (datafile.size() >= 4 && platform::EqualsIgnoreCase(datafile.substr(datafile.size() - 4), ".dat")) {
    return datafile.substr(0, datafile.size() - 4) + ".raw";
  }
  return datafile + ".raw";
}

std::string IoErrorText(int code) { return std::system_category().message(code); }

std::string FileErrorText(const std::string& path, int code) {
  if (code == EISDIR || code == EINVAL) return path + " is not a regular file";
  return path + ": " + IoErrorText(code);
}

bool FileExists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

int CheckRegularOrMissing(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno == ENOENT ? 0 : errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  return S_ISREG(st.st_mode) ? 0 : EINVAL;
}

int ReadWholeFile(const std::string& path, std::string& content) {
  content.clear();
  return ReadChunks(path, [&](std::string_view chunk) {
    content.append(chunk);
    return true;
  });
}

int ReplaceFileContent(const std::string& path, const std::string& content) {
  if (const int rc = CheckRegularOrMissing(path); rc != 0) return rc;
  // A temporary name of our own next to the file, so the rename stays on one file system.
  std::string temp = TemporaryTemplate(path);
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0 && errno == ENOENT) {
    std::error_code ec;
    fs::create_directories(fs::path(path).parent_path(), ec);
    temp = TemporaryTemplate(path);
    fd = ::mkostemp(temp.data(), O_CLOEXEC);
  }
  if (fd < 0) return errno;
  // Held until the rename: a temporary nobody holds was left by a writer that died. A sweep holds
  // the lock of a leftover only while it looks at it, so this wait is short.
  static_cast<void>(::flock(fd, LOCK_EX));
  if (struct stat fresh {}; ::fstat(fd, &fresh) == 0) RemoveLeftoverTemporaries(path, fresh);
  int rc = ::fchmod(fd, 0644) == 0 ? 0 : errno;
  if (rc == 0) rc = WriteAll(fd, content);
  if (rc == 0 && ::fsync(fd) != 0) rc = errno;
  if (::close(fd) != 0 && rc == 0) rc = errno;
  if (rc == 0 && ::rename(temp.c_str(), path.c_str()) != 0) rc = errno;
  if (rc != 0) ::unlink(temp.c_str());
  return rc;
}

int AppendText(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat st {};
  int rc = 0;
  if (::fstat(fd, &st) != 0) {
    rc = errno;
  } else if (!S_ISREG(st.st_mode)) {
    rc = EINVAL;
  } else {
    rc = WriteAll(fd, text);
    // A torn row would run into the next one: the file goes back to where this row began.
    if (rc != 0) static_cast<void>(::ftruncate(fd, st.st_size));
  }
  if (::close(fd) != 0 && rc == 0) {
    rc = errno;
    static_cast<void>(::truncate(path.c_str(), st.st_size));
  }
  return rc;
}

int CheckDatafile(const std::string& path, const std::string& expected, CheckMatch match) {
  std::vector<std::string> lines;
  if (const int rc = ReadHeaderLines(path, lines); rc != 0) return rc;
  if (lines.empty() || !StartsWithUpper(lines[0], "[HEADER]")) return -1;
  const std::string want = platform::ToUpperAscii(platform::Trim(expected));
  if (want.empty()) return -1;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    if (StartsWithUpper(lines[i], "[DATA]")) return -1;
    const std::string line = platform::ToUpperAscii(platform::Trim(lines[i]));
    if (match == CheckMatch::WholeLine ? line == want : line.starts_with(want)) return 0;
  }
  return -1;
}

int ReadDatafileHeader(const std::string& path, DatafileHeaderValues& values) {
  std::vector<std::string> lines;
  if (const int rc = ReadHeaderLines(path, lines); rc != 0) return rc;
  values = DatafileHeaderValues{};
  for (const std::string& line : lines) {
    if (StartsWithUpper(line, "[DATA]")) break;
    if (line.size() > 6 && StartsWithUpper(line, "TITLE,")) {
      values.title = line.substr(6);
      continue;
    }
    if (line.size() < 6 || !StartsWithUpper(line, "INFO,")) continue;
    // The key is the text after the last comma; the value everything between "INFO," and it.
    const std::string rest = line.substr(5);
    const std::size_t comma = rest.rfind(',');
    if (comma == std::string::npos) continue;
    const std::string key = platform::ToUpperAscii(platform::Trim(rest.substr(comma + 1)));
    const std::string value = rest.substr(0, comma);
    if (key == "MOMENT_UNITS") {
      const auto units = platform::ParseInt32(value);
      if (units && (*units == 0 || *units == 1)) values.momentUnits = *units;
      continue;
    }
    for (const char* sampleKey : kSampleKeys) {
      if (key == sampleKey) SampleField(values.sample, key) = value;
    }
  }
  const auto mass = platform::ParseDouble(values.sample.sMass);
  values.sample.Mass = mass && *mass > 0 ? *mass : 1.0;
  return 0;
}

std::string NextDatafileName(const std::string& name, const std::string& extension, const std::string& folder,
                             const std::string& shortName) {
  std::string base = name.empty() ? folder + shortName + "Data_00001" + extension : name;
  if (base.size() > extension.size() && !extension.empty() &&
      platform::EqualsIgnoreCase(base.substr(base.size() - extension.size()), extension)) {
    base.resize(base.size() - extension.size());
  }
  int start = 1;
  if (base.size() >= 7 && base[base.size() - 6] == '_') {
    const std::string digits = base.substr(base.size() - 5);
    const bool allDigits = digits.find_first_not_of("0123456789") == std::string::npos;
    if (const auto n = platform::ParseInt32(digits); allDigits && n) {
      start = *n;
      base.resize(base.size() - 6);
    }
  }
  for (int n = start; n <= 99999; ++n) {
    std::string candidate = base + "_" + platform::Format("%.5d", n) + extension;
    if (!FileExists(candidate)) return candidate;
  }
  return {};
}

}  // namespace sorbex::datafile
