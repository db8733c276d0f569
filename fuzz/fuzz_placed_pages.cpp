// The pages prints to files placed in a folder, as kept in the root: any
// text parses or is refused without harm; what parses writes back to the
// same pages.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/spool/jobs.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string folder;
  spool::PlacedPages pages;
  if (!spool::ParsePlacedPages(std::string(reinterpret_cast<const char*>(data), size), folder, pages)) {
    if (!folder.empty() || !pages.empty()) std::abort();
    return 0;
  }
  std::string folderBack;
  spool::PlacedPages back;
  if (!spool::ParsePlacedPages(spool::FormatPlacedPages(folder, pages), folderBack, back) || folderBack != folder ||
      back != pages)
    std::abort();
  return 0;
}
