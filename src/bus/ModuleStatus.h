#pragma once
// The status codes of module operations and raw transfers; any other value is the bus library's
// own (ZV_*). Callers, logs and tests rely on the numbers.

namespace sorbex::bus {

inline constexpr int kSuccessStatus = 0;
// A handshake that found the module in its boot loader.
inline constexpr int kInBootStateStatus = 1;
// Nothing is sent for these three.
inline constexpr int kNotInDictionaryStatus = 3;
inline constexpr int kInvalidTypeStatus = 3;     // an unsupported data type, or a number read as text and back
inline constexpr int kNotOperationalStatus = 3;  // a raw transfer while the option is not operational
// No bus link (handle 0): nothing is sent and nothing is read.
inline constexpr int kNoLinkStatus = 6;

}  // namespace sorbex::bus
