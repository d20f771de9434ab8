#pragma once
// Data mapping: up to sixteen bus objects per map, read at each point into the row's QMap cells.
// Maps 0 (interactive), 1 (sequence) and 2 (global, from the settings file). Readers take an
// immutable snapshot; every change builds a new map and swaps it in under the lock.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "datafile/DataLayout.h"
#include "services/SystemData.h"

namespace sorbex::datafile {

inline constexpr int kMapCount = 3;
inline constexpr int kInteractiveMap = 0;
inline constexpr int kSequenceMap = 1;
inline constexpr int kGlobalMap = 2;

// Type codes. The "S" names read unsigned and the "U" names signed: existing map files rely on it.
enum DataMapType : std::int32_t {
  kTypeNone = 0,
  kTypeS8 = 1,
  kTypeS16 = 2,
  kTypeS32 = 3,
  kTypeU8 = 4,
  kTypeU16 = 5,
  kTypeU32 = 6,
  kTypeFlt = 7,
  kTypeDbl = 8,
  kTypeStr = 9,
  kTypeHex = 10,
};

// The code of a map file's type name (any case); 0 when unknown.
std::int32_t DataTypeFromName(std::string_view name);

struct TDataMap {
  std::int32_t Node = 0;  // 0: not defined
  std::int32_t Index = 0;
  std::int32_t SubIndex = 0;
  std::int32_t DataType = 0;
  std::string Description;  // as read from the map file
};

struct MapSet {
  std::string file;    // DataMapFile
  bool mapping = false;  // DataMapping: at least one valid entry
  std::uint32_t flags = 0;  // DataMapFlags: bit c - 1 selects channel c
  std::array<TDataMap, kQMapChannels> channels{};
};

// One parsed map file.
struct ParsedMap {
  std::array<TDataMap, kQMapChannels> channels{};
  bool mapping = false;
  std::vector<std::string> invalidLines;
};
ParsedMap ParseDataMap(const std::vector<std::string>& lines);

// The text of a successful read, by type; empty when the length fits no width of the type.
std::string RenderMapValue(std::int32_t dataType, const std::vector<std::uint8_t>& bytes);

// Reads one object: true and the bytes on success.
using SdoReader = std::function<bool(int node, int index, int subIndex, std::vector<std::uint8_t>& bytes)>;

struct MapReports {
  std::function<void(int level, const std::string& text)> status;
  std::function<void(const std::string& text)> warningBox;
};

class DataMaps {
 public:
  DataMaps();

  // Relative map-file names (a sequence line's) are taken in this folder.
  void SetDataFolder(const std::string& folder);
  // The settings' maps: files and flags of the three maps and bGlobalQmap.
  void ApplySystemData(const services::TSystemData& data);

  std::shared_ptr<const MapSet> Snapshot(int map) const;
  bool GlobalQmap() const { return globalQmap_.load(); }
  void SetGlobalQmap(bool on) { globalQmap_.store(on); }
  bool Mapping(int map) const;
  // The names the QMap titles take from a map: the description of each channel with a node.
  std::array<std::string, kQMapChannels> ChannelNames(int map) const;

  void SetFile(int map, const std::string& file);
  void SetFlags(int map, std::uint32_t flags);
  void SetMapping(int map, bool mapping);
  // File and flags in one step, keeping the channels.
  void SetFileAndFlags(int map, const std::string& file, std::uint32_t flags);
  // Clears file, flags, mapping and channels.
  void Clear(int map);

  // Loads the map's file afresh: no channel of an earlier file survives. Number of invalid
  // entries, or -1 for a map outside 0..2, no file, a file that is not a regular file, or an
  // empty file.
  int LoadDataMap(int map, const MapReports& reports);

  // Selecting the map of a run that names a map file.
  void SelectMapForRun(int map, const std::string& file, std::uint32_t qmapFlags, const MapReports& reports);

  // The sixteen texts for one row. simulated: the bus link is simulated (each text is its channel
  // number).
  void GetCanMapData(int map, std::array<std::string, kQMapChannels>& texts, const SdoReader& reader,
                     bool simulated);
  void ReadMappedData(int map, std::array<std::string, kQMapChannels>& texts, const SdoReader& reader, bool simulated);

 private:
  template <typename F>
  void Modify(int map, F&& change);

  mutable std::mutex lock_;
  std::string dataFolder_;
  std::array<std::shared_ptr<const MapSet>, kMapCount> maps_;
  std::atomic<bool> globalQmap_{false};
  // MsClock time until which a channel is not read after a failed read; 0 when not blocked.
  std::array<std::array<std::atomic<std::int64_t>, kQMapChannels>, kMapCount> blockTimer_{};
};

}  // namespace sorbex::datafile
