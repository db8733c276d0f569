// How loading a report grows with its child reports: a main report whose
// subreports fan out two by two, each child keeping its definition in a
// file of its own, is loaded from its saved stream at about 1,000, 2,000
// and 4,000 children; and a chain of one child below another, 5, 10 and 20
// deep (a stream nests 64 objects at most, three a child), where each
// child's file holds the whole chain below it.
// Counters: the children, and seconds a child (flat when the cost is
// linear).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <string>

#include "bench/bench_root.h"
#include "platform/classes/streams.h"
#include "platform/sysroot/sysroot.h"
#include "report/components/ppCtrls.h"
#include "report/components/ppRegister.h"
#include "report/engine/ppBands.h"
#include "report/engine/ppReport.h"
#include "report/engine/ppSubRpt.h"

namespace {

// A form holding the main report; DEPTH levels of FAN children each below
// its detail band, every child's definition written to its file.
struct TFamilyForm {
  cls::TComponent* form = new cls::TComponent(nullptr);
  TppReport* report = new TppReport(form);
  int children = 0;
  int fan = 2;

  explicit TFamilyForm(int depth, int fanOut = 2) : fan(fanOut) {
    report->SetName("ppReport1");
    auto* detail = Band(report, "detail");
    Grow(detail, depth);
  }
  ~TFamilyForm() { form->Free(); }

  TppDetailBand* Band(TppCustomReport* owner, const std::string& name) {
    auto* band = new TppDetailBand(form);
    band->SetName(name);
    band->SetReport(owner);
    band->SetHeight(1);
    return band;
  }

  void Grow(TppDetailBand* band, int depth) {
    if (depth == 0) return;
    for (int k = 0; k < fan; ++k) {
      const std::string key = std::to_string(++children);
      auto* sub = new TppSubReport(form);
      sub->SetName("sub" + key);
      sub->SetBand(band);
      TppChildReport* child = sub->Report();
      child->SetName("child" + key);
      auto* own = Band(child, "detail" + key);
      auto* label = new TppLabel(form);
      label->SetName("label" + key);
      label->SetBand(own);
      label->SetCaption("Child " + key);
      Grow(own, depth - 1);
      child->Template()->SetFileName("C:\\Reports\\" + key + ".rtm");
      child->SetSaveAsTemplate(true);
      child->Template()->SaveToFile();
    }
  }
};

void Load(benchmark::State& state, int depth, int fan) {
  ppRegisterComponents();
  bench_support::TempRoot root;
  std::filesystem::create_directories(sysroot::HostPath("C:\\Reports"));
  TFamilyForm family(depth, fan);
  cls::TMemoryStream saved;
  family.report->Template()->SaveToStream(&saved);
  for (auto _ : state) {
    state.PauseTiming();
    TFamilyForm into(0);
    saved.SetPosition(0);
    state.ResumeTiming();
    into.report->Template()->LoadFromStream(&saved);
    state.PauseTiming();
    if (into.form->ComponentCount() < family.children) state.SkipWithError("children missing");
    state.ResumeTiming();
  }
  state.counters["children"] = family.children;
  // Seconds a child.
  state.counters["s_per_child"] = benchmark::Counter(
      static_cast<double>(family.children), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LoadChildren(benchmark::State& state) { Load(state, static_cast<int>(state.range(0)), 2); }
void BM_LoadChain(benchmark::State& state) { Load(state, static_cast<int>(state.range(0)), 1); }

}  // namespace

// 1,022, 2,046 and 4,094 children.
BENCHMARK(BM_LoadChildren)->Arg(9)->Arg(10)->Arg(11)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_LoadChain)->Arg(5)->Arg(10)->Arg(20)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
