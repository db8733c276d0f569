// One print to a file (a page and its PDF) put in place in a folder that
// already holds the pages of 10 / 1,000 / 100,000 earlier prints, each
// noted as a print's page: the cost of one print against the folder's
// history. The earlier pages are noted as an older version noted them (one
// note for the folder), which the first print takes over before timing.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/bench_root.h"
#include "platform/spool/jobs.h"
#include "platform/sysroot/fileio.h"

namespace fs = std::filesystem;

namespace {

void Write(const std::string& path, const std::string& data) { std::ofstream(path, std::ios::binary) << data; }

// The page and the PDF of one print to OUT/bench.pdf, placed.
bool PrintOnce(const std::string& out) {
  std::vector<spool::Placement> files(2);
  for (size_t i = 0; i < files.size(); ++i) {
    spool::Placement& p = files[i];
    p.fd = sysroot::MakePrivate(out, p.tmp);
    if (p.fd < 0 || ::write(p.fd, "page", 4) != 4) return false;
    p.named = i == 1;
    p.target = out + (p.named ? "/bench.pdf" : "/bench-p1.png");
  }
  std::string why;
  return spool::PlaceOutput(files, why) == 0;
}

void BM_PrintToAFileIntoAFolderWithHistory(benchmark::State& state) {
  bench_support::TempRoot root;
  const std::string out = root.path() + "/out";
  fs::create_directories(out);
  spool::PlacedPages pages;
  for (long i = 0; i < state.range(0); ++i) {
    const std::string name = "earlier" + std::to_string(i) + "-p1.png";
    Write(out + "/" + name, "page");
    struct stat st;
    ::lstat((out + "/" + name).c_str(), &st);
    pages.insert({name, {st.st_dev, st.st_ino, static_cast<unsigned long long>(st.st_size),
                         static_cast<long long>(st.st_mtim.tv_sec), st.st_mtim.tv_nsec}});
  }
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : out) h = (h ^ c) * 1099511628211ull;
  char name[32];
  std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(h));
  fs::create_directories(root.path() + "/Platform/PrintedFiles");
  Write(root.path() + "/Platform/PrintedFiles/" + name, spool::FormatPlacedPages(out, pages));
  if (!PrintOnce(out)) state.SkipWithError("the first print failed");
  for (auto _ : state)
    if (!PrintOnce(out)) state.SkipWithError("a print failed");
}
BENCHMARK(BM_PrintToAFileIntoAFolderWithHistory)->Arg(10)->Arg(1000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
