#include "ac/SorbexDictionary.h"

namespace sorbex::ac {
namespace {

using bus::SdoEntry;

// Type codes: 3 S16, 4 S32, 5 U8, 6 U16, 7 U32, 8 R32, 11 bytes (fifth field: the count written).
constexpr SdoEntry kDictionary[] = {
    {1, 0x1008, 0, 11, 0},    // device name
    {2, 0x1009, 0, 11, 0},    // hardware version
    {3, 0x100A, 0, 11, 0},    // software version
    {4, 0x2000, 0, 5, 0},     // boot state
    {5, 0x2003, 0, 5, 0},     // pending emergencies
    {6, 0x5FFF, 1, 7, 0},     // reset
    {7, 0x6000, 1, 8, 0},     // drive field set-point
    {8, 0x6000, 2, 8, 0},     // drive frequency set-point
    {9, 0x6000, 3, 8, 0},     // averaging time set-point (s)
    {10, 0x6000, 4, 8, 0},    // gain set-point, -2 automatic
    {11, 0x6000, 5, 6, 0},    // measurement mode word
    {12, 0x6000, 6, 5, 0},    // run command
    {13, 0x6001, 1, 8, 0},    // drive field in use
    {14, 0x6001, 2, 8, 0},    // drive frequency in use
    {15, 0x6001, 3, 8, 0},    // averaging time in use
    {16, 0x6001, 4, 8, 0},    // gain in use
    {17, 0x6001, 5, 8, 0},    // measurement mode in use
    {18, 0x6001, 6, 11, 190}, // result block
    {19, 0x6001, 7, 5, 0},    // measurement status
    {20, 0x6002, 1, 4, 0},    // result number
    {61, 0x6002, 2, 4, 0},    // samples per result
    {27, 0x6002, 3, 8, 0},    // pick-up signal statistics of the result
    {28, 0x6002, 4, 8, 0},
    {29, 0x6002, 5, 8, 0},
    {30, 0x6002, 6, 8, 0},
    {31, 0x6002, 7, 8, 0},
    {32, 0x6002, 8, 8, 0},
    {33, 0x6002, 9, 8, 0},    // largest pick-up signal of the result
    {34, 0x6003, 1, 4, 0},    // calibration-coil result counters
    {35, 0x6003, 2, 4, 0},
    {36, 0x6003, 3, 8, 0},    // calibration-coil signal statistics of the result
    {37, 0x6003, 4, 8, 0},
    {38, 0x6003, 5, 8, 0},
    {39, 0x6003, 6, 8, 0},
    {40, 0x6003, 7, 8, 0},
    {41, 0x6003, 8, 8, 0},
    {42, 0x6003, 9, 8, 0},    // largest calibration-coil signal of the result
    {21, 0x6060, 1, 8, 0},    // maximum drive field
    {22, 0x6060, 2, 8, 0},    // maximum frequency
    {23, 0x6060, 3, 8, 0},    // minimum drive field
    {24, 0x6060, 4, 8, 0},    // minimum frequency
    {25, 0x6060, 8, 6, 0},    // harmonics measured at once
    {26, 0x6060, 9, 6, 0},    // harmonics of the firmware
    {43, 0x6010, 1, 8, 0},    // nulling field
    {44, 0x6010, 2, 8, 0},    // nulling frequency
    {45, 0x6010, 3, 8, 0},    // nulling averaging time
    {46, 0x6010, 4, 5, 0},    // nulling command
    {47, 0x6015, 6, 8, 0},    // target phase
    {48, 0x6011, 1, 8, 0},    // trim ratio
    {49, 0x6011, 2, 8, 0},    // trim phase
    {50, 0x6011, 3, 5, 0},    // nulling status
    {51, 0x6030, 1, 5, 0},    // VSM acquisition switch
    {52, 0x6040, 2, 8, 0},    // pick-up signal scale
    {56, 0x6050, 1, 8, 0},    // modulation coil B/I
    {57, 0x6050, 2, 8, 0},    // modulation coil, second constant
    {58, 0x6050, 3, 8, 0},    // trim coil B/I
    {59, 0x6050, 4, 8, 0},    // trim coil, second constant
    {60, 0x6005, 1, 6, 0},    // reverse-heartbeat time-out
    {62, 0x6100, 1, 5, 0},    // bridge channel
    {63, 0x6101, 1, 5, 0},    // bridge current/voltage mode
    {64, 0x6101, 2, 5, 0},    // bridge state
    {65, 0x6101, 3, 8, 0},    // bridge voltage
    {66, 0x6101, 4, 8, 0},    // bridge current
    {67, 0x6101, 5, 8, 0},    // bridge power
    {68, 0x6121, 1, 8, 0},    // bridge resistance
    {69, 0x6800, 1, 5, 0},    // thermometer table 1 number
    {70, 0x6800, 4, 5, 0},    // table 1 state, set
    {71, 0x6800, 5, 11, 16},  // table 1 name
    {72, 0x6800, 6, 5, 0},
    {73, 0x6800, 7, 5, 0},
    {74, 0x6800, 8, 5, 0},
    {75, 0x6800, 9, 5, 0},    // table 1 state, read back
    {76, 0x6801, 1, 5, 0},
    {77, 0x6801, 2, 8, 0},
    {78, 0x6801, 3, 8, 0},
    {79, 0x6802, 1, 5, 0},    // thermometer table 2 (magnetoresistance) number
    {80, 0x6802, 4, 5, 0},    // table 2 state, set
    {81, 0x6802, 5, 11, 16},  // table 2 name
    {82, 0x6802, 6, 5, 0},
    {83, 0x6802, 7, 5, 0},
    {84, 0x6802, 8, 5, 0},
    {85, 0x6802, 9, 5, 0},
    {86, 0x6802, 10, 5, 0},   // table 2 state, read back
    {87, 0x6803, 1, 5, 0},
    {88, 0x6803, 2, 5, 0},
    {89, 0x6803, 3, 8, 0},
    {90, 0x6004, 1, 8, 0},    // thermometer temperature
    {91, 0x6004, 2, 3, 0},    // thermometer status
    {92, 0x6A00, 1, 3, 0},    // line frequency configured
    {93, 0x6A00, 3, 3, 0},    // line frequency
    {94, 0x6020, 1, 6, 0},    // monitor output selection
    {96, 0x6400, 1, 5, 0},    // waveform capture command
    {97, 0x6400, 2, 6, 0},    // waveform periods
    {98, 0x6400, 3, 6, 0},    // waveform sample index
    {99, 0x6401, 1, 8, 0},    // waveform channel 1 sample
    {100, 0x6401, 2, 8, 0},   // waveform channel 2 sample
    {101, 0x7000, 20, 7, 0},  // trace marker
    {102, 0x7000, 21, 7, 0},  // second trace marker
    {-1, 0, 0, 0, 0},
};

}  // namespace

std::span<const bus::SdoEntry> SorbexDictionary() { return kDictionary; }

}  // namespace sorbex::ac
