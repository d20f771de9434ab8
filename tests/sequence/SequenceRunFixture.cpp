/*
 * Builds the context every sequence test runs against: a fresh data folder under the test temp
 * dir, data-file folders inside it, and hooks that either append to the fixture's status, release
 * and chosen-file lists or read its flags for deactivation, centre, HiVac and field. Tests steer
 * the commands by changing those fields, then read the lists back through `Texts` and `HasStatus`.
 * The destructor removes the folder.
 */
#include "SequenceRunFixture.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "datafile/DatafileHeader.h"
#include "tests/support/TestFolderName.h"

namespace sorbex::sequence::test {

SequenceRunFixture::SequenceRunFixture() {
  folder_ = std::filesystem::path(::testing::TempDir()) / sorbex::test::TestFolderName("sorbex_sequence_");
  // Removing first means a folder left under the same name by an earlier run starts empty.
  std::filesystem::remove_all(folder_);
  std::filesystem::create_directories(folder_);
  files_.SetFolders({Folder(), Folder() + "logs/", "SORBEXII"});
  CommandDefaults defaults;
  defaults.displayName = "SORBEX II";
  // The lambda captures `defaults` by value, so every call returns the same "SORBEX II" defaults.
  context_->defaults = [defaults] { return defaults; };
  context_->status = [this](int level, const std::string& text) { status_.emplace_back(level, text); };
  context_->releaseHoldoff = [this](double tag) { releases_.push_back(tag); };
  context_->runs = &runs_;
  context_->datafiles = &files_;
  context_->maps = &maps_;
  context_->clock = &platform_.clock();
  context_->deactivated = [this] { return deactivated_.load(); };
  context_->sampleCenter = [this] { return centre_; };
  context_->chamberInHiVac = [this] { return hiVac_; };
  context_->fieldUsable = [this] { return fieldUsable_; };
  // A fixed time stamp gives the same value on every call.
  context_->busTimeStamp = [] { return 12.3456; };
  context_->datafileChosen = [this](const std::string& name, const std::string& title) { chosen_.emplace_back(name, title); };
}

SequenceRunFixture::~SequenceRunFixture() {
  // The error_code overload keeps a failed delete from throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(folder_, ec);
}

std::vector<std::string> SequenceRunFixture::Texts() const {
  std::vector<std::string> texts;
  for (const auto& [level, text] : status_) texts.push_back(text);
  return texts;
}

bool SequenceRunFixture::HasStatus(const std::string& text) const {
  for (const auto& [level, t] : status_) {
    if (t == text) return true;
  }
  return false;
}

std::string SequenceRunFixture::MakeDatafile(const std::string& name) {
  const std::string path = Folder() + name;
  // EXPECT rather than ASSERT: a failed create marks the test failed but the path is still
  // returned to the caller.
  EXPECT_EQ(files_.CreateDatafile(path, "made by the test", files_.SampleInfo()), 0);
  return path;
}

std::string SequenceRunFixture::ReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  // Copies the whole file into the string; a file that did not open gives an empty string.
  s << in.rdbuf();
  return s.str();
}

}  // namespace sorbex::sequence::test
