// The command-line descrambler on any argument, and its round trip; the
// print program's reading of the argument at any start time and its check
// of the request.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "common/uuCoding.h"
#include "printclient/uuArgument.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6) return 0;
  std::uint32_t m = static_cast<std::uint32_t>(data[0]) | (data[1] << 8) | (data[2] << 16) |
                    (static_cast<std::uint32_t>(data[3]) << 24);
  // The start within the minute, in milliseconds.
  const unsigned into = (static_cast<unsigned>(data[4]) | (data[5] << 8)) % 60000;
  std::string rest(reinterpret_cast<const char*>(data) + 6, size - 6);

  std::string text = uuCoding::DecodeWithMinutes(rest, m);
  if (text.size() * 2 > rest.size()) std::abort();

  if (uuCoding::DecodeWithMinutes(uuCoding::EncodeWithMinutes(rest, m), m) != rest) std::abort();

  // DecodeParam returns a reading of one of the two minutes, tag first.
  const std::string decoded = uuCoding::DecodeParam(rest, m);
  if (!decoded.empty() && decoded != uuCoding::ReadWithMinute(rest, m) &&
      decoded != uuCoding::ReadWithMinute(rest, m - 1))
    std::abort();

  // The print program takes only a request the control makes, and only one
  // of the two readings; a request of its start minute comes back whole
  // unless the minute before reads as another.
  const win::TDateTime started = (m + (into + 0.5) / 60000.0 - 0.5) / (24.0 * 60.0);
  if (uuCoding::MinuteCount(started) != m) return 0;
  printclient::uuArgument::TReading how;
  const std::string read = printclient::uuArgument::ReadArgument(rest, started, &how);
  if (!read.empty() && (!uuCoding::IsWellFormedRequest(read) || how != printclient::uuArgument::TReading::Read))
    std::abort();
  if (uuCoding::IsWellFormedRequest(rest)) {
    const std::string argument = uuCoding::EncodeWithMinutes(rest.substr(2) + rest.substr(0, 2), m);
    const std::string again = printclient::uuArgument::ReadArgument(argument, started, &how);
    if (again != rest && how != printclient::uuArgument::TReading::Ambiguous) std::abort();
  }
  return 0;
}
