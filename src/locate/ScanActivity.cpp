/*
 * A function-local static, created on first use and shared by every caller.
 */
#include "locate/ScanActivity.h"

namespace sorbex::locate {

ScanActivity& Scanning() {
  static ScanActivity activity;
  return activity;
}

}  // namespace sorbex::locate
