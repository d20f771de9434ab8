#pragma once
// The sequence commands against the option's run requests and data files, without a run thread:
// a manual clock the test thread drives by waiting on it, a data folder of the test's own, and
// counters of the hold's releases and the status lines.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "datafile/DataFileService.h"
#include "platform/TestPlatform.h"
#include "runs/RunRequests.h"
#include "sequence/SequenceContext.h"

namespace sorbex::sequence::test {

class SequenceRunFixture : public ::testing::Test {
 public:
  SequenceRunFixture();
  ~SequenceRunFixture() override;

  // The status texts in order, without levels.
  std::vector<std::string> Texts() const;
  bool HasStatus(const std::string& text) const;
  std::string Folder() const { return folder_.string() + "/"; }
  // A data file of the option's, made through the service.
  std::string MakeDatafile(const std::string& name);
  static std::string ReadText(const std::string& path);

  platform::TestPlatform platform_;
  runs::RunRequests runs_;
  datafile::DataMaps maps_;
  datafile::DataFileService files_{maps_};
  std::shared_ptr<SequenceContext> context_ = std::make_shared<SequenceContext>();
  std::filesystem::path folder_;
  std::vector<std::pair<int, std::string>> status_;
  std::vector<double> releases_;
  std::atomic<bool> deactivated_{false};
  double centre_ = 10;
  bool hiVac_ = false;
  bool fieldUsable_ = true;
  std::vector<std::pair<std::string, std::string>> chosen_;
};

}  // namespace sorbex::sequence::test
