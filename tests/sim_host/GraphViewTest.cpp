// The host stand-in's graph view: the drawer the program gives it, or nothing.
#include <gtest/gtest.h>

#include "sim/host/HostStandIn.h"

namespace sorbex::sim {
namespace {

TEST(GraphViewTest, WithoutADrawerTheCallIsOnlyRecorded) {
  HostStandIn host;
  EXPECT_EQ(host.DisplayGraph(0, "/data/run.dat"), 0);
  EXPECT_EQ(host.Graphs(), std::vector<std::string>{"/data/run.dat"});
}

TEST(GraphViewTest, TheDrawerGetsTheFileAndItsAnswerIsTheHosts) {
  HostStandIn host;
  std::vector<std::string> drawn;
  // The drawer runs outside the host's lock: it may call the host back, as drawing takes a while.
  host.SetGraphDrawer([&](const std::string& file) {
    drawn.push_back(file);
    return host.Calls().empty() ? 0 : 7;
  });
  EXPECT_EQ(host.DisplayGraph(0, "/data/a.dat"), 7);
  EXPECT_EQ(drawn, std::vector<std::string>{"/data/a.dat"});
  host.SetGraphDrawer(nullptr);
  EXPECT_EQ(host.DisplayGraph(0, "/data/b.dat"), 0);
  EXPECT_EQ(drawn.size(), 1u);
}

}  // namespace
}  // namespace sorbex::sim
