// Plots drawn from data files the product writes: the PNG holds curves in the series colours across
// the plot, and text; files with nothing to draw are refused and leave no image.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <cstdlib>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>
#include <unistd.h>

#include "datafile/DataFileService.h"
#include "datafile/DatafileRow.h"
#include "platform/TestPlatform.h"
#include "ui/DatafileDrawer.h"
#include "ui/PlotApplication.h"
#include "ui/PlotRenderer.h"
#include "ui/QtRuntimeFolder.h"

namespace sorbex::ui {
namespace {

namespace fs = std::filesystem;

// Builds a valid row of measure type 2 with the given field and moment, at 300 K and gain 1.
dc::TVsmMeasurement DcRow(double field, double moment) {
  dc::TVsmMeasurement m;
  m.fMeasureSetup.fMeasureType = 2;
  m.fMeasureData.fValid = true;
  m.fMeasureData.fField = field;
  m.fMeasureData.fTemperature = 300;
  m.fMeasureData.fGain = 1;
  m.fMeasureResults.fMoment = moment;
  return m;
}

// Builds a row of measure type 1. The stored moments are twice the given susceptibilities,
// matching the amplitude of 2: chiReal 1e-3 stores 2e-3.
dc::TVsmMeasurement AcRow(double temperature, double chiReal, double chiImaginary) {
  dc::TVsmMeasurement m;
  m.fMeasureSetup.fMeasureType = 1;
  m.fMeasureData.fValid = true;
  m.fMeasureData.fTemperature = temperature;
  m.fMeasureData.fACActualAmplitude = 2;
  m.fMeasureData.fACActualFrequency = 1000;
  m.fMeasureData.fGain = 1;
  m.fMeasureResults.fACMomentRI = {chiReal * 2, chiImaginary * 2};
  return m;
}

// A hysteresis loop: down from saturation and back up, switching at ±300 Oe.
std::vector<dc::TVsmMeasurement> LoopRows() {
  std::vector<dc::TVsmMeasurement> rows;
  // Makes 81 rows. k 0 to 40 go down from 2000 to -2000 Oe in 100 Oe steps, and k 41 to 80 go back
  // up from -1900 to 2000 Oe.
  for (int k = 0; k <= 80; ++k) {
    const bool down = k <= 40;
    const double h = down ? 2000 - 100.0 * k : -2000 + 100.0 * (k - 40);
    // The shift of ±300 Oe moves the zero crossing to -300 Oe going down and +300 Oe going up. At
    // 2000 Oe the moment is 0.01·tanh(9.2), about 0.01.
    rows.push_back(DcRow(h, 0.01 * std::tanh((h + (down ? 300 : -300)) / 250)));
  }
  return rows;
}

// A superconductor through its transition at 9 K.
std::vector<dc::TVsmMeasurement> TransitionRows() {
  std::vector<dc::TVsmMeasurement> rows;
  for (int k = 0; k <= 40; ++k) {
    // 41 temperatures from 5 K to 13 K in 0.2 K steps.
    const double t = 5 + 0.2 * k;
    // A logistic step: 0.5 at 9 K, above 0.99 at 8 K and below 0.01 at 10 K.
    const double shielded = 1 / (1 + std::exp((t - 9) / 0.2));
    // Apart everywhere, so that neither curve hides the other.
    rows.push_back(AcRow(t, 1e-3 * (1 - shielded) + 2e-4, 2e-4 * shielded * (1 - shielded)));
  }
  return rows;
}

std::vector<dc::TVsmMeasurement> BothRows() {
  // DC rows followed by AC rows in one file, which the DcAndAcPanels case expects as two panels.
  std::vector<dc::TVsmMeasurement> rows = LoopRows();
  for (auto& m : TransitionRows()) rows.push_back(m);
  return rows;
}

// Where pixels of a colour lie in a band of the image (antialiased edges allowed); a colour of
// nullopt stands for any dark grey (text).
struct ColourSpread {
  int count = 0;
  int left = 0;
  int right = -1;
  // When nothing is found, right stays -1 while left stays at the image width. Width is then
  // negative and fails any "wider than" check.
  int Width() const { return right - left; }
};

ColourSpread FindColour(const QImage& image, const std::optional<QColor>& colour, int top, int bottom) {
  ColourSpread s;
  s.left = image.width();
  // The band includes top and excludes bottom, and it spans the full image width.
  for (int y = top; y < bottom; ++y) {
    for (int x = 0; x < image.width(); ++x) {
      const QColor p = image.pixelColor(x, y);
      // A pixel matches when its red, green and blue differences add up to at most 30, so
      // (200,10,10) against (210,0,0) matches. With no colour given, any pixel whose brightest
      // channel is below 110 matches.
      const bool match = colour ? std::abs(p.red() - colour->red()) + std::abs(p.green() - colour->green()) +
                                          std::abs(p.blue() - colour->blue()) <= 30
                                : std::max({p.red(), p.green(), p.blue()}) < 110;
      if (match) {
        ++s.count;
        s.left = std::min(s.left, x);
        s.right = std::max(s.right, x);
      }
    }
  }
  return s;
}

struct DrawCase {
  const char* name;
  std::function<std::vector<dc::TVsmMeasurement>()> rows;
  std::vector<std::size_t> seriesPerPanel;
  // Lets gtest print the case by its name instead of the raw bytes of its members.
  friend void PrintTo(const DrawCase& c, std::ostream* os) { *os << c.name; }
};

class PlotDrawingFixture : public ::testing::Test {
 protected:
  PlotDrawingFixture() {
    // The name combines the test name and the process id, so separate processes running the same
    // test do not share a directory.
    std::string name = "sorbex_ui_" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) +
                       "_" + std::to_string(::getpid());
    // Parameterized test names contain '/', which would otherwise make a nested path.
    std::replace(name.begin(), name.end(), '/', '_');
    dir_ = fs::path(::testing::TempDir()) / name;
    // Removes leftovers from an earlier run with the same name, then recreates the directory
    // empty.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  ~PlotDrawingFixture() override {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    fs::remove_all(dir_, ec);
  }

  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::string WriteDatafile(const std::string& name, const std::vector<dc::TVsmMeasurement>& rows) {
    // Uses EXPECT because gtest's ASSERT needs a void function. The path is returned even if a
    // write failed.
    EXPECT_EQ(service_.CreateDatafile(Path(name), "Test sample", {}), 0);
    for (const auto& m : rows) {
      std::string message;
      EXPECT_EQ(service_.AppendToDatafile(0, "", datafile::DatafileRow(m, datafile::RowContext{}), message), 0) << message;
    }
    return Path(name);
  }

  platform::TestPlatform platform_;
  // Members are built in declaration order, so the Qt runtime folder exists before application_
  // and maps_ before the service that takes it. They are destroyed in reverse order.
  QtRuntimeFolder runtime_;
  fs::path dir_;
  datafile::DataMaps maps_;
  datafile::DataFileService service_{maps_};
  PlotApplication application_;
};

class PlotDrawingTest : public PlotDrawingFixture, public ::testing::WithParamInterface<DrawCase> {};

TEST_P(PlotDrawingTest, EachSeriesIsACurveAcrossThePlot) {
  // An empty Problem means this thread may draw.
  ASSERT_EQ(application_.Problem(), "");
  const DrawCase& c = GetParam();
  const std::string png = Path("run.png");
  const DrawResult result = DrawDatafile(WriteDatafile("run.dat", c.rows()), png);
  ASSERT_TRUE(result.ok) << result.message;
  QImage image;
  ASSERT_TRUE(image.load(QString::fromStdString(png), "PNG"));
  const PlotImageSize size;
  ASSERT_EQ(image.width(), size.width);
  // The panels are stacked vertically, one panel height each.
  ASSERT_EQ(image.height(), size.panelHeight * static_cast<int>(c.seriesPerPanel.size()));
  for (std::size_t p = 0; p < c.seriesPerPanel.size(); ++p) {
    const int top = static_cast<int>(p) * size.panelHeight;
    // The title and the axis labels are text: dark pixels near the top and the bottom of the panel.
    EXPECT_GT(FindColour(image, std::nullopt, top, top + 60).count, 100) << "panel " << p << " has no title text";
    for (std::size_t n = 0; n < c.seriesPerPanel[p]; ++n) {
      // Colours are chosen by series index within each panel, so every panel starts again at
      // SeriesColour(0).
      const ColourSpread s = FindColour(image, PlotRenderer::SeriesColour(n), top, top + size.panelHeight);
      EXPECT_GT(s.count, 300) << "panel " << p << " series " << n;
      // A series needs more than 300 pixels and a span over half the image width. A few points or
      // a short stub fail.
      EXPECT_GT(s.Width(), size.width / 2) << "panel " << p << " series " << n << " spans " << s.left << ".." << s.right;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Files, PlotDrawingTest,
                         ::testing::Values(DrawCase{"MomentAgainstField", LoopRows, {1}},
                                           DrawCase{"SusceptibilityAgainstTemperature", TransitionRows, {2}},
                                           DrawCase{"DcAndAcPanels", BothRows, {1, 2}}),
                         [](const ::testing::TestParamInfo<DrawCase>& tested) { return std::string(tested.param.name); });

TEST_F(PlotDrawingFixture, AnOlderImageOfTheSameNameIsReplaced) {
  const std::string png = Path("run.png");
  // A plain-text file already sits at the output path.
  std::ofstream(png) << "not an image";
  ASSERT_TRUE(DrawDatafile(WriteDatafile("run.dat", LoopRows()), png).ok);
  QImage image;
  EXPECT_TRUE(image.load(QString::fromStdString(png), "PNG"));
}

TEST_F(PlotDrawingFixture, FilesWithNothingToDrawLeaveNoImage) {
  // This file has a data section whose columns are not the product's. empty.dat has a header but
  // no rows, and missing.dat does not exist.
  std::ofstream(Path("foreign.dat")) << "[Data]\nTime (s),Voltage (V)\n1,2\n";
  ASSERT_EQ(service_.CreateDatafile(Path("empty.dat"), "No rows yet", {}), 0);
  for (const char* name : {"foreign.dat", "empty.dat", "missing.dat"}) {
    SCOPED_TRACE(name);
    const DrawResult result = DrawDatafile(Path(name), Path("out.png"));
    EXPECT_FALSE(result.ok);
    // The message begins with the input file's path.
    EXPECT_TRUE(result.message.starts_with(Path(name))) << result.message;
    // Every iteration requires that out.png was not created, so each case starts without it.
    EXPECT_FALSE(fs::exists(Path("out.png")));
  }
}

TEST_F(PlotDrawingFixture, AWriteThatFailsSaysWhere) {
  const std::string blocker = Path("file");
  // A regular file, so blocker + "/run.png" cannot be created beneath it.
  std::ofstream(blocker) << "x";
  const DrawResult result = DrawDatafile(WriteDatafile("run.dat", LoopRows()), blocker + "/run.png");
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.message.starts_with(blocker + "/run.png")) << result.message;
}

// Qt gets a runtime folder of its own while the program runs, and nothing stays behind.
TEST(QtRuntimeFolderTest, IsPrivateAndGoesAwayUnlessTheVariableIsSet) {
  const char* before = std::getenv("XDG_RUNTIME_DIR");
  // Keeps the variable's value, or an empty string if it is unset, to restore at the end.
  const std::string saved = before != nullptr ? before : "";
  ::unsetenv("XDG_RUNTIME_DIR");
  std::string made;
  {
    const QtRuntimeFolder runtime;
    made = runtime.Path();
    ASSERT_FALSE(made.empty());
    EXPECT_EQ(std::string(std::getenv("XDG_RUNTIME_DIR")), made);
    // owner_all is read, write and execute for the owner only, 0700.
    EXPECT_EQ(fs::status(made).permissions(), fs::perms::owner_all);
    const QtRuntimeFolder inner;  // the variable is set now: nothing of its own
    EXPECT_EQ(inner.Path(), "");
  }
  // Leaving the scope removed the folder and unset the variable the outer object had set.
  EXPECT_FALSE(fs::exists(made));
  EXPECT_EQ(std::getenv("XDG_RUNTIME_DIR"), nullptr);
  // Restores the earlier value only when it was non-empty.
  if (!saved.empty()) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
}

// Qt's application belongs to one thread: another thread is told so instead of drawing.
TEST_F(PlotDrawingFixture, AnotherThreadIsRefusedWhileTheApplicationLives) {
  std::string problem;
  // The fixture's application_ belongs to the main thread, so a PlotApplication made on a new
  // thread reports a problem instead.
  std::thread([&problem] { problem = PlotApplication().Problem(); }).join();
  EXPECT_EQ(problem, "plots are drawn on the thread that runs the Qt application, not on this one");
}

// The sequence run draws each file under an application of its own, one after the other.
TEST(PlotApplicationTest, ASecondApplicationAfterTheFirstDrawsToo) {
  datafile::DatafilePlot plot;
  plot.title = "Made here";
  datafile::PlotPanel panel;
  panel.xLabel = "Magnetic Field (Oe)";
  panel.yLabel = "Moment (emu)";
  panel.series.push_back({"Moment", {{-100, -1}, {0, 0.2}, {100, 1}}});
  plot.panels.push_back(panel);
  const QtRuntimeFolder runtime;
  // Each round constructs and destroys its own application in turn, while the single runtime
  // folder lasts through both.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    const PlotApplication application;
    ASSERT_EQ(application.Problem(), "");
    // Renders in memory without a data file. The series runs from -100 to 100 on x, so its colour
    // should span over half the width.
    const QImage image = PlotRenderer{}.Render(plot);
    EXPECT_GT(FindColour(image, PlotRenderer::SeriesColour(0), 0, image.height()).Width(), image.width() / 2);
  }
}

}  // namespace
}  // namespace sorbex::ui
