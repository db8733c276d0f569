// A job record read from an output folder: any text reads or is refused
// without harm; what reads writes back to a text that reads the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/spool/jobs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  spool::JobRecord r;
  if (!spool::ParseJobRecord(std::string(reinterpret_cast<const char*>(data), size), r)) {
    if (!(r == spool::JobRecord())) std::abort();
    return 0;
  }
  spool::JobRecord back;
  const std::string text = spool::FormatJobRecord(r);
  if (!spool::ParseJobRecord(text, back) || spool::FormatJobRecord(back) != text) std::abort();
  return 0;
}
