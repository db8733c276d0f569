// A printer folder's sweep state: any text parses or is refused without
// harm; what parses writes back to the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/spool/jobs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  spool::Sweep s;
  if (!spool::ParseSweep(std::string(reinterpret_cast<const char*>(data), size), s)) {
    if (!(s == spool::Sweep())) std::abort();
    return 0;
  }
  spool::Sweep back;
  for (long n : s.live)
    if (n < 0 || n > s.max) std::abort();
  if (!spool::ParseSweep(spool::FormatSweep(s), back) || !(back == s)) std::abort();
  return 0;
}
