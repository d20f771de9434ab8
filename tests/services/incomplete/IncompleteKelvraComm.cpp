// A communication library with GpibSend only: the option must refuse it.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) std::int32_t GpibSend(std::int32_t, const char*, std::int32_t, char*,
                                                                         std::int32_t, std::int32_t* replyLength,
                                                                         std::int32_t* errorCode, char*, std::int32_t,
                                                                         std::int32_t, std::int32_t) {
  *replyLength = 0;
  *errorCode = 0;
  return 0;
}
