// How the memo report (memo_report.h) scales: printed at 1,000, 10,000 and
// 100,000 pages with the outline on and off (CPU time a page and peak
// memory), archived, searched twice in a viewer, and previewed with the
// page cache on to its last page. Each case runs in a child process of its
// own, so its peak memory is its own; times are the child's CPU time. With
// the outline on, the peak at 10,000 pages is at most 5 MB above the one at
// 1,000: what each page leaves is printed in bytes.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "bench/report_engine/memo_report.h"
#include "platform/gdi/gdi.h"
#include "report/output/ppFilDev.h"

using namespace memo_bench;

namespace {

// Runs WORK in a child; the time is the child's CPU time.
template <class Work>
void RunInChild(benchmark::State& state, int pages, Work work) {
  ChildCost cost = TimeInChild(state, work);
  state.counters["ms_per_page"] = cost.cpuSeconds * 1000 / pages;
  state.counters["pages"] = pages;
}

// Printed to the PDF printer; range(1) 1: the outline on (0: off).
void BM_MemoPages(benchmark::State& state) {
  int pages = static_cast<int>(state.range(0));
  RunInChild(state, pages, [&](ChildValues&) {
    MemoReport r(pages, state.range(1) != 0);
    r.report->Print();
    return r.report->AbsolutePageCount() == pages;
  });
}

// Archived, the outline of every page but the last removed as the device
// does by default; range(1) as above.
void BM_ArchivePages(benchmark::State& state) {
  int pages = static_cast<int>(state.range(0));
  RunInChild(state, pages, [&](ChildValues&) {
    MemoReport r(pages, state.range(1) != 0);
    r.report->SetDeviceType("ArchiveFile");
    std::filesystem::create_directories(TheRoot().Output());
    r.report->SetArchiveFileName("C:\\Zolmet\\Printed\\" + TheRoot().printer() + "\\memo.raf");
    r.report->Print();
    return r.report->AbsolutePageCount() == pages;
  });
}

// Shown in a viewer and searched for a text on no page, then again; then
// for a text on most pages. Counters: CPU seconds of each search.
void BM_TextSearch(benchmark::State& state) {
  int pages = static_cast<int>(state.range(0));
  RunInChild(state, pages, [&](ChildValues& out) {
    MemoReport r(pages, state.range(1) != 0);
    ViewerSearch search(r.report);
    bool ok = true;
    out.values[0] = search.Search("nowhere", ok);
    out.values[1] = search.Search("nowhere", ok);
    out.values[2] = search.Search("Line 001", ok);
    return ok && search.engine->PageList()->Count() > pages / 2;
  });
  state.counters["first_s"] = SharedChildValues()->values[0];
  state.counters["second_s"] = SharedChildValues()->values[1];
  state.counters["hits_s"] = SharedChildValues()->values[2];
}

// Previewed with the page cache on, to the last page; range(2) the memo
// lines a page (PaperHeightFor).
void BM_CachedPreview(benchmark::State& state) {
  int pages = static_cast<int>(state.range(0));
  double paper = PaperHeightFor(static_cast<int>(state.range(2)));
  RunInChild(state, pages, [&](ChildValues&) {
    MemoReport r(pages, state.range(1) != 0, paper);
    r.report->SetCachePages(true);
    cls::Owned<TppViewer> viewer(NewViewer(r.report));
    viewer->LastPage();
    bool last = viewer->GetAbsolutePageNo() == pages;
    viewer.reset();
    return last;
  });
}

// One stretching memo of range(0) lines printed on the recording printer:
// the time of a page must not grow with the memo's length.
void BM_LongMemo(benchmark::State& state) {
  int lines = static_cast<int>(state.range(0));
  RunInChild(state, 1, [&](ChildValues& out) {
    LongMemoReport r(lines, TheRoot().recorder());
    gdi::ClearRecordedJobs();
    r.report->Print();
    out.values[0] = r.report->AbsolutePageCount();
    gdi::ClearRecordedJobs();
    return r.report->AbsolutePageCount() >= lines / 48;
  });
  state.counters["pages"] = SharedChildValues()->values[0];
}

// The smallest size of each first: a filtered run of "/1000/" is the quick one.
BENCHMARK(BM_MemoPages)
    ->ArgsProduct({{1000, 10000, 100000}, {1, 0}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArchivePages)
    ->ArgsProduct({{1000}, {1, 0}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextSearch)
    ->ArgsProduct({{1000}, {1, 0}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CachedPreview)
    ->ArgsProduct({{2000, 20000}, {1, 0}, {48}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// The other page shapes: 47 lines a page (4 mm shorter) and 40.
BENCHMARK(BM_CachedPreview)
    ->ArgsProduct({{2000}, {1}, {47, 40}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
// Each doubling of the memo's length should double the time, no more.
BENCHMARK(BM_LongMemo)
    ->Arg(2000)
    ->Arg(4000)
    ->Arg(8000)
    ->Arg(16000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Keeps each run's peak memory.
class PeakCollector : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // A run that failed measured nothing worth comparing.
      if (run.error_occurred) {
        failed = true;
        continue;
      }
      auto it = run.counters.find("peak_rss_mb");
      if (it != run.counters.end()) peakMb[run.run_name.str()] = it->second.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }
  // The peak of the run whose name starts with PREFIX; 0 when none ran.
  double Peak(const std::string& prefix) const {
    for (const auto& [name, mb] : peakMb)
      if (name.rfind(prefix, 0) == 0) return mb;
    return 0;
  }
  std::map<std::string, double> peakMb;
  bool failed = false;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TheRoot();
  PeakCollector collector;
  benchmark::RunSpecifiedBenchmarks(&collector);
  benchmark::Shutdown();
  if (collector.failed) {
    std::printf("FAILED: a run failed\n");
    return 1;
  }
  double few = collector.Peak("BM_MemoPages/1000/1"), many = collector.Peak("BM_MemoPages/10000/1");
  if (few <= 0 || many <= 0) return 0;  // a filtered run: nothing to compare
  double growthMb = many - few;
  std::printf("peak resident with the outline: %.1f MB at 1,000 pages, %.1f MB at 10,000 (+%.2f MB, at most 5; "
              "%.0f bytes a page)\n",
              few, many, growthMb, growthMb * 1024 * 1024 / 9000);
  if (growthMb <= 5.0) return 0;
  std::printf("FAILED\n");
  return 1;
}
