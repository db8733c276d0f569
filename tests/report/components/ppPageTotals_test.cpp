// Page footers over random grouped reports printed on the recording
// "Zolmet": each page's footer shows the sum and count of the details
// printed on that page, the running sum and count of every detail printed
// up to its end, and the last record printed, whatever the groups (one to
// three, with or without header and footer, kept together or on a new
// page), the columns and the page height; every record prints once, in
// order.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "report/components/ppCtrls.h"
#include "report/components/ppDBText.h"
#include "report/components/ppVar.h"
#include "report/engine/ppBands.h"
#include "report/engine/ppEngine.h"
#include "report/engine/ppGroup.h"
#include "report/engine/ppReport.h"
#include "tests/report/output/ppPrintr_fixture.h"
#include "tests/support/ppListPipeline.h"
#include "tests/support/ppTestReport.h"

namespace {

using TValue = TppListPipeline::TValue;

struct TGroupCase {
  bool header = false, footer = false, keepTogether = false, newPage = false;
  bool hidden = false;  // a band left out is invisible rather than of no height
};

struct TCase {
  std::vector<TGroupCase> groups;
  int columns = 1;
  int pageMm = 35;
  // Each record's group keys (outermost first) and amount.
  std::vector<std::vector<std::string>> keys;
  std::vector<int> amounts;
  std::string Describe() const {
    std::ostringstream s;
    s << "page " << pageMm << " mm, " << columns << " column(s), groups:";
    for (const TGroupCase& g : groups)
      s << " [" << (g.header ? "H" : "") << (g.footer ? "F" : "") << (g.keepTogether ? "K" : "")
        << (g.newPage ? "N" : "") << (g.hidden ? "-" : "") << "]";
    s << ", records:";
    for (size_t i = 0; i < amounts.size(); ++i) {
      s << " ";
      for (const std::string& k : keys[i]) s << k;
      s << amounts[i];
    }
    return s.str();
  }
};

TCase RandomCase(std::mt19937& random) {
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(random); };
  TCase c;
  c.groups.resize(static_cast<size_t>(pick(1, 3)));
  for (TGroupCase& g : c.groups) {
    g.header = pick(0, 1);
    g.footer = pick(0, 1);
    g.hidden = pick(0, 1);
    int mode = pick(0, 3);
    g.keepTogether = mode == 1;
    g.newPage = mode == 2;
  }
  c.columns = pick(0, 3) == 0 ? 2 : 1;
  c.pageMm = pick(25, 80);
  int records = pick(1, 40);
  for (int i = 0; i < records; ++i) {
    std::vector<std::string> keys;
    for (size_t g = 0; g < c.groups.size(); ++g) keys.push_back(pick(0, 2) == 0 ? "b" : "a");
    // Runs: mostly the previous record's keys.
    if (i > 0 && pick(0, 2) != 0) keys = c.keys.back();
    c.keys.push_back(keys);
    c.amounts.push_back(pick(1, 99));
  }
  return c;
}

// Adds the current record's amount, or one, to the value.
struct TAdder {
  TppListPipeline* items;
  bool count;
  void Calc(cls::TObject*, cls::Variant& v) {
    v = cls::Variant(v.AsDouble() + (count ? 1.0 : items->GetFieldAsDouble("Amount")));
  }
};

class PageTotals : public Printers {
 protected:
  void SetUp() override {
    Printers::SetUp();
    Install(RecordingZolmet(), true);
    ppRegisterEngineUnit();
  }
  void TearDown() override {
    Free();
    Printers::TearDown();
  }
  void Free() {
    report.reset();
    items.reset();
  }
  template <class C>
  C* Put(C* c, TppCustomBand* band, int32_t left) {
    c->SetBand(band);
    if (c->IsDataAware()) c->SetParentDataPipeline(true);
    c->SetAutoSize(false);
    c->SetBounds(left, 0, 15000, 4000);
    return c;
  }
  // The report of C (its components are the report's): 10 mm details, 5 mm group bands and page footer.
  void Make(const TCase& c) {
    Free();
    items.reset(new TppListPipeline(nullptr));
    items->AddField("Tag");
    items->AddField("Amount", dtDouble);
    for (size_t g = 0; g < c.groups.size(); ++g) items->AddField("K" + std::to_string(g));
    for (size_t i = 0; i < c.amounts.size(); ++i) {
      TppListPipeline::TRecord r{{"Tag", TValue("D" + std::to_string(i + 1))},
                                 {"Amount", TValue(double(c.amounts[i]))}};
      for (size_t g = 0; g < c.groups.size(); ++g) r["K" + std::to_string(g)] = TValue(c.keys[i][g]);
      items->AddRecord(r);
    }
    report.reset(new TppReport(nullptr));
    testing_support::PrintOnZolmet(report.get());
    report->SetPageLimit(500);
    TppPageDef* def = report->PrinterSetup()->PageDef();
    def->SetmmHeight(c.pageMm * 1000);
    def->SetmmMarginTop(0);
    def->SetmmMarginBottom(0);
    report->SetDataPipeline(items.get());
    auto* detail = new TppDetailBand(nullptr);
    detail->SetReport(report.get());
    detail->SetmmHeight(10000);
    Put(new TppDBText(report.get()), detail, 0)->SetDataField("Tag");
    for (size_t g = 0; g < c.groups.size(); ++g) {
      const TGroupCase& gc = c.groups[g];
      auto* group = new TppGroup(nullptr);
      group->SetReport(report.get());
      group->SetDataPipeline(items.get());
      group->SetBreakName("K" + std::to_string(g));
      if (gc.keepTogether) group->SetKeepTogether(true);
      if (gc.newPage) group->SetNewPage(true);
      // A band left out is one of no height or an invisible one, as a
      // report makes the group bands it lacks.
      auto band = [&](TppGroupBand* b, bool with, const std::string& caption) {
        b->SetGroup(group);
        b->SetmmHeight(with || gc.hidden ? 5000 : 0);
        if (with) Put(new TppLabel(report.get()), b, 0)->SetCaption(caption);
        else b->SetVisible(!gc.hidden);
      };
      band(new TppGroupHeaderBand(nullptr), gc.header, "H" + std::to_string(g));
      band(new TppGroupFooterBand(nullptr), gc.footer, "F" + std::to_string(g));
    }
    if (c.columns > 1) report->SetColumns(c.columns);
    auto* footer = new TppFooterBand(nullptr);
    footer->SetReport(report.get());
    footer->SetmmHeight(5000);
    int32_t left = 0;
    for (TAdder* adder : {&pageSum, &pageCount}) {
      adder->items = items.get();
      auto* v = Put(new TppVariable(report.get()), footer, left);
      v->SetDataType(dtDouble);
      v->SetResetType(vePageStart);
      v->OnCalc = TppVarCalcEvent(adder, &TAdder::Calc);
      left += 16000;
    }
    for (TppDBCalcType type : {dcSum, dcCount}) {
      auto* calc = Put(new TppDBCalc(report.get()), footer, left);
      calc->SetDataField("Amount");
      calc->SetDBCalcType(type);
      left += 16000;
    }
    Put(new TppDBText(report.get()), footer, left)->SetDataField("Tag");
  }

  // Prints C and checks every page against the model; false on a failure.
  bool Check(const TCase& c) {
    Make(c);
    gdi::ClearRecordedJobs();
    report->Print();
    std::vector<gdi::Job> jobs = gdi::RecordedJobs();
    if (jobs.size() != 1) {
      ADD_FAILURE() << "jobs: " << jobs.size() << "; " << c.Describe();
      return false;
    }
    int runSum = 0, runCount = 0, last = 1, next = 1;
    int pageNo = 0;
    for (const gdi::Page& page : jobs[0].pages) {
      ++pageNo;
      std::vector<const gdi::TextOp*> texts;
      for (const gdi::Op& op : page.ops)
        if (auto* t = op.As<gdi::TextOp>()) texts.push_back(t);
      int bottom = 0;
      for (const gdi::TextOp* t : texts) bottom = std::max(bottom, t->origin.y);
      std::vector<const gdi::TextOp*> row;
      int pageSumSeen = 0, pageCountSeen = 0;
      for (const gdi::TextOp* t : texts) {
        if (t->origin.y == bottom) {
          row.push_back(t);
        } else if (t->text.size() > 1 && t->text[0] == 'D') {
          int no = std::stoi(t->text.substr(1));
          if (no != next) {
            ADD_FAILURE() << "page " << pageNo << " prints " << t->text << " where D" << next << " is due; "
                          << c.Describe();
            return false;
          }
          ++next;
          last = no;
          pageSumSeen += c.amounts[static_cast<size_t>(no - 1)];
          ++pageCountSeen;
        }
      }
      runSum += pageSumSeen;
      runCount += pageCountSeen;
      std::stable_sort(row.begin(), row.end(), [](auto* a, auto* b) { return a->origin.x < b->origin.x; });
      std::vector<std::string> seen;
      for (const gdi::TextOp* t : row) seen.push_back(t->text);
      std::vector<std::string> expected{std::to_string(pageSumSeen), std::to_string(pageCountSeen),
                                        std::to_string(runSum), std::to_string(runCount), "D" + std::to_string(last)};
      if (seen != expected) {
        std::string s, e;
        for (auto& x : seen) s += " " + x;
        for (auto& x : expected) e += " " + x;
        std::string all;
        for (const gdi::TextOp* t : texts) all += " " + t->text;
        ADD_FAILURE() << "page " << pageNo << " footer:" << s << " model:" << e << " (page:" << all << "); "
                      << c.Describe();
        return false;
      }
    }
    if (next != static_cast<int>(c.amounts.size()) + 1) {
      ADD_FAILURE() << "printed " << next - 1 << " of " << c.amounts.size() << " records; " << c.Describe();
      return false;
    }
    return true;
  }

  cls::Owned<TppListPipeline> items;
  cls::Owned<TppReport> report;
  TAdder pageSum{nullptr, false}, pageCount{nullptr, true};
};

}  // namespace

// North 100, 200 and South 400, 800 by region: page 1 holds North's details
// and footer, not South's first detail, with and without South's header.
TEST_F(PageTotals, TheFooterAfterAGroupFooterShowsThePagesOwnLastRecord) {
  for (bool header : {false, true}) {
    TCase c;
    c.groups = {TGroupCase{header, true, false, false}};
    c.pageMm = header ? 40 : 35;
    c.keys = {{"N"}, {"N"}, {"S"}, {"S"}};
    c.amounts = {100, 200, 400, 800};
    EXPECT_TRUE(Check(c));
  }
}

TEST_F(PageTotals, EveryPageOfRandomGroupedReportsMatchesTheModel) {
  std::mt19937 random(49);
  int failures = 0;
  for (int i = 0; i < 100 && failures < 3; ++i)
    if (!Check(RandomCase(random))) ++failures;
}
