// One stretching rich text of range(0) paragraphs over no data, on the
// benches' paper (memo_report.h): printed to the recording printer, shown
// in a viewer and searched, and previewed to its last page with the page
// cache on and off; and printed over one record, its fields merged in. Each doubling of the text should cost about twice the
// time and, cached or not, about twice the memory: a cost that grows with
// the square of the length shows as four times. Each case runs in a child
// process of its own, so its peak memory is its own; times are the child's
// CPU time.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "bench/report_engine/memo_report.h"
#include "platform/gdi/gdi.h"
#include "report/components/ppRichTx.h"

using namespace memo_bench;

namespace {

// Four wrapped lines a paragraph on the benches' paper, about a dozen
// paragraphs a page. FIELDS: 0 none, 1 a field marker in the first and the
// last paragraph, 2 one in every paragraph.
std::string Paragraphs(int count, int fields = 0) {
  std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset0 Arial;}}\\f0\\fs20 ";
  for (int i = 1; i <= count; ++i) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "Paragraph %05d: {\\b item %s} qty 2 at $123.00 makes $246.00, packed and sent on the "
                  "morning of the third day by the usual carrier.",
                  i, fields == 2 || (fields == 1 && i == 1) ? "<Item>"
                     : fields == 1 && i == count             ? "<Customer>"
                                                             : "1234567");
    rtf += text;
    if (i < count) rtf += "\\par ";
  }
  return rtf + "}";
}

// One record of two fields, Item and Customer.
class OneRecord : public EndlessRecords {
 public:
  OneRecord() : EndlessRecords(1) {
    for (const char* name : {"Item", "Customer"}) {
      auto* field = new TppField(this);
      field->SetFieldName(name);
      field->SetParent(this);
      field->SetDataType(dtString);
    }
  }
  std::string GetFieldAsString(const std::string& name) override {
    return name == "Item" ? "7654321" : "Harbour Trading Co.";
  }
};

struct RichTextReport {
  TppReport* report = nullptr;
  TppRichText* rich = nullptr;
  OneRecord* record = nullptr;
  // FIELDS as Paragraphs' and, above 0, merged over one record.
  explicit RichTextReport(int paragraphs, int fields = 0) {
    TheRoot();
    TppDetailBand* detail = nullptr;
    report = NewBandReport(detail, TheRoot().recorder());
    rich = new TppRichText(nullptr);
    rich->SetBand(detail);
    rich->SetmmWidth(report->PrintableWidth());
    rich->SetmmHeight(10000);
    rich->SetStretch(true);
    rich->SetRichText(Paragraphs(paragraphs, fields));
    if (fields > 0) {
      record = new OneRecord;
      report->SetDataPipeline(record);
      rich->SetMailMerge(true);
    }
  }
  ~RichTextReport() {
    report->Free();
    rich->Free();
    if (record) record->Free();
  }
  RichTextReport(const RichTextReport&) = delete;
  RichTextReport& operator=(const RichTextReport&) = delete;
};

// Runs WORK in a child; values[0] is its page count.
template <class Work>
void RunInChild(benchmark::State& state, Work work) {
  TimeInChild(state, work);
  state.counters["paragraphs"] = static_cast<double>(state.range(0));
  state.counters["pages"] = SharedChildValues()->values[0];
}

// Printed, every page, on the printer that records its drawing.
void BM_RichTextPrint(benchmark::State& state) {
  RunInChild(state, [&](ChildValues& out) {
    RichTextReport r(static_cast<int>(state.range(0)));
    gdi::ClearRecordedJobs();
    r.report->Print();
    out.values[0] = r.report->AbsolutePageCount();
    gdi::ClearRecordedJobs();
    return r.report->AbsolutePageCount() >= state.range(0) / 20;
  });
}

// Printed over one record; range(1): 0 no fields, nothing merged, 1 two fields merged, 2 a field in every paragraph merged.
void BM_RichTextMergedPrint(benchmark::State& state) {
  RunInChild(state, [&](ChildValues& out) {
    RichTextReport r(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!r.record) {
      r.record = new OneRecord;
      r.report->SetDataPipeline(r.record);
    }
    gdi::ClearRecordedJobs();
    r.report->Print();
    out.values[0] = r.report->AbsolutePageCount();
    // The values are in the text printed.
    const std::string merged = r.rich->PrintEditor()->Document().Text();
    const bool ok = state.range(1) == 0 || (merged.find("<") == std::string::npos &&
                                            merged.find("7654321") != std::string::npos);
    gdi::ClearRecordedJobs();
    return ok && r.report->AbsolutePageCount() >= state.range(0) / 20;
  });
}

// Shown in a viewer, then searched for a text on no page (every page
// walked) and for one in every paragraph (every page walked, a dozen hits
// on each). Counters: CPU seconds of each search.
void BM_RichTextSearch(benchmark::State& state) {
  RunInChild(state, [&](ChildValues& out) {
    RichTextReport r(static_cast<int>(state.range(0)));
    ViewerSearch search(r.report);
    bool ok = true;
    out.values[1] = search.Search("nowhere", ok);
    out.values[2] = search.Search("carrier", ok);
    out.values[0] = r.report->AbsolutePageCount();
    return ok && search.engine->PageList()->Count() >= out.values[0] - 1;
  });
  state.counters["nowhere_s"] = SharedChildValues()->values[1];
  state.counters["hits_s"] = SharedChildValues()->values[2];
}

// Previewed to the last page; range(1) 1: the page cache on (0: off).
void BM_RichTextPreview(benchmark::State& state) {
  RunInChild(state, [&](ChildValues& out) {
    RichTextReport r(static_cast<int>(state.range(0)));
    r.report->SetCachePages(state.range(1) != 0);
    cls::Owned<TppViewer> viewer(NewViewer(r.report));
    viewer->LastPage();
    out.values[0] = viewer->GetAbsolutePageNo();
    return viewer->GetAbsolutePageNo() == r.report->AbsolutePageCount() && out.values[0] > 1;
  });
}

// 500 to 4,000 paragraphs, the smallest first.
void Sizes(benchmark::internal::Benchmark* b) {
  for (int paragraphs : {500, 1000, 2000, 4000}) b->Arg(paragraphs);
  b->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_RichTextPrint)->Apply(Sizes);
BENCHMARK(BM_RichTextSearch)->Apply(Sizes);
BENCHMARK(BM_RichTextMergedPrint)
    ->ArgsProduct({{500, 1000, 2000, 4000}, {0, 1, 2}})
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
