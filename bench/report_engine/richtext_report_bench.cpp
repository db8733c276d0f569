// One stretching rich text of range(0) paragraphs over no data, on the
// benches' paper (memo_report.h): printed to the recording printer, shown
// in a viewer and searched, and previewed to its last page with the page
// cache on and off. Each doubling of the text should cost about twice the
// time and, cached or not, about twice the memory: a cost that grows with
// the square of the length shows as four times. Each case runs in a child
// process of its own, so its peak memory is its own; times are the child's
// CPU time.
#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include <cstdio>
#include <string>

#include "bench/report_engine/memo_report.h"
#include "platform/gdi/gdi.h"
#include "report/components/ppRichTx.h"
#include "report/output/ppTextSearch.h"
#include "report/output/ppViewr.h"

using namespace memo_bench;

namespace {

// Four wrapped lines a paragraph on the benches' paper, about a dozen
// paragraphs a page.
std::string Paragraphs(int count) {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0\\fs20 ";
  for (int i = 1; i <= count; ++i) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Paragraph %05d: {\\b item 1234567} qty 2 at $123.00 makes $246.00, packed and sent on the "
                  "morning of the third day by the usual carrier.",
                  i);
    rtf += text;
    if (i < count) rtf += "\\par ";
  }
  return rtf + "}";
}

struct RichTextReport {
  TppReport* report = nullptr;
  TppRichText* rich = nullptr;
  explicit RichTextReport(int paragraphs) {
    TheRoot();
    ppRegisterComponents();
    report = new TppReport(nullptr);
    report->SetUnits(utMillimeters);
    TppPrinterSetup* s = report->PrinterSetup();
    s->SetPrinterName(TheRoot().recorder());
    s->SetPaperWidth(static_cast<float>(kPaperWidthMM));
    s->SetPaperHeight(static_cast<float>(kPaperHeightMM));
    report->SetDeviceType("Printer");
    report->SetShowPrintDialog(false);
    report->SetShowCancelDialog(false);
    auto* detail = new TppDetailBand(nullptr);
    detail->SetReport(report);
    detail->SetPrintHeight(phDynamic);
    detail->SetHeight(10);
    rich = new TppRichText(nullptr);
    rich->SetBand(detail);
    rich->SetmmWidth(report->PrintableWidth());
    rich->SetmmHeight(10000);
    rich->SetStretch(true);
    rich->SetRichText(Paragraphs(paragraphs));
  }
  ~RichTextReport() {
    report->Free();
    rich->Free();
  }
  RichTextReport(const RichTextReport&) = delete;
  RichTextReport& operator=(const RichTextReport&) = delete;
};

struct Shared {
  double values[4] = {};
};

Shared* SharedValues() {
  static Shared* shared = static_cast<Shared*>(
      mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
  return shared;
}

// Runs WORK in a child; the time is the child's CPU time, values[0] its
// page count.
template <class Work>
void RunInChild(benchmark::State& state, Work work) {
  Shared* shared = SharedValues();
  *shared = Shared{};
  for (auto _ : state) {
    ChildCost cost = InChild([&] { return work(*shared); });
    if (!cost.ok) state.SkipWithError("the run failed");
    state.SetIterationTime(cost.cpuSeconds);
    state.counters["peak_rss_mb"] = static_cast<double>(cost.peakRssKb) / 1024;
    TheRoot().ClearOutput();
  }
  state.counters["paragraphs"] = static_cast<double>(state.range(0));
  state.counters["pages"] = shared->values[0];
}

// Printed, every page, on the printer that records its drawing.
void BM_RichTextPrint(benchmark::State& state) {
  RunInChild(state, [&](Shared& out) {
    RichTextReport r(static_cast<int>(state.range(0)));
    gdi::ClearRecordedJobs();
    r.report->Print();
    out.values[0] = r.report->AbsolutePageCount();
    gdi::ClearRecordedJobs();
    return r.report->AbsolutePageCount() >= state.range(0) / 20;
  });
}

// Shown in a viewer, then searched for a text on no page (every page
// walked) and for one in every paragraph (every page walked, a dozen hits
// on each). Counters: CPU seconds of each search.
void BM_RichTextSearch(benchmark::State& state) {
  RunInChild(state, [&](Shared& out) {
    RichTextReport r(static_cast<int>(state.range(0)));
    r.report->SetDeviceType("Screen");
    cls::Owned<TppViewer> viewer(new TppViewer(nullptr));
    viewer->SetBounds(0, 0, 600, 400);
    viewer->SetReport(r.report);
    r.report->PrintToDevices();
    cls::Owned<TppTextSearchSettings> settings(new TppTextSearchSettings);
    cls::Owned<TppTextSearchRichTextEngine> engine(new TppTextSearchRichTextEngine(nullptr));
    engine->SetViewer(viewer.get());
    engine->SetTextSearchSettings(settings.get());
    bool ok = true;
    auto search = [&](const std::string& text) {
      double start = CpuSeconds();
      engine->ResetSearch();
      engine->Search(text);
      engine->NavigateForward(text, false);
      ok = ok && engine->Complete();
      return CpuSeconds() - start;
    };
    out.values[1] = search("nowhere");
    out.values[2] = search("carrier");
    int pagesHit = engine->PageList()->Count();
    out.values[0] = r.report->AbsolutePageCount();
    engine.reset();
    viewer.reset();
    return ok && pagesHit >= out.values[0] - 1;
  });
  state.counters["nowhere_s"] = SharedValues()->values[1];
  state.counters["hits_s"] = SharedValues()->values[2];
}

// Previewed to the last page; range(1) 1: the page cache on (0: off).
void BM_RichTextPreview(benchmark::State& state) {
  RunInChild(state, [&](Shared& out) {
    RichTextReport r(static_cast<int>(state.range(0)));
    r.report->SetDeviceType("Screen");
    r.report->SetCachePages(state.range(1) != 0);
    cls::Owned<TppViewer> viewer(new TppViewer(nullptr));
    viewer->SetBounds(0, 0, 600, 400);
    viewer->SetReport(r.report);
    r.report->PrintToDevices();
    viewer->LastPage();
    out.values[0] = viewer->GetAbsolutePageNo();
    bool last = viewer->GetAbsolutePageNo() == r.report->AbsolutePageCount();
    viewer.reset();
    return last && out.values[0] > 1;
  });
}

// The smallest size of each first.
BENCHMARK(BM_RichTextPrint)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RichTextSearch)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Arg(4000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RichTextPreview)
    ->ArgsProduct({{500, 1000, 2000, 4000}, {1, 0}})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TheRoot();
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
