// Footers over random grouped reports: each page's footer shows the sum and
// count of the details printed on that page, the running sum and count of
// every detail printed up to its end, and the last record printed; each
// column footer its column's sum, each group footer its run's sum, the
// summary the total, whatever event resets the variable (record, page,
// column, group start or end, report start, never; calculated on the
// engine's or the pipeline's traversal); a repeated group key prints only
// first in its run (and first on a page when reprinted there). Whatever the
// groups (one to three, with bands shown, hidden or of no height, kept
// together or on a new page), the columns, the page height and the detail
// band (static, stretching with a memo, holding a child report); printed in
// one pass, in two, asked again page by page from the cache in any order,
// and made alone. Every record prints once, in order.
// ZOLMET_PAGE_TOTALS_REPORTS sets how many random reports (300).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "report/components/ppCtrls.h"
#include "report/components/ppDBText.h"
#include "report/components/ppMemo.h"
#include "report/components/ppVar.h"
#include "report/engine/ppBands.h"
#include "report/engine/ppEngine.h"
#include "report/engine/ppGroup.h"
#include "report/engine/ppReport.h"
#include "report/engine/ppSubRpt.h"
#include "report/output/ppDrwCmd.h"
#include "tests/report/output/ppPrintr_fixture.h"
#include "tests/support/ppListPipeline.h"

namespace {

using TValue = TppListPipeline::TValue;

struct TGroupCase {
  bool header = false, footer = false, keepTogether = false, newPage = false;
  bool hidden = false;  // a header left out is invisible rather than of no height
  bool footerHidden = false;  // the same for the footer
};

struct TCase {
  std::vector<TGroupCase> groups;
  int columns = 1;
  int pageMm = 35;
  // Each record's group keys (outermost first) and amount.
  std::vector<std::vector<std::string>> keys;
  std::vector<int> amounts;
  // A stretching detail band with a memo of memoLines[i] lines; a child
  // report of childRows rows in the detail.
  bool dynamic = false;
  std::vector<int> memoLines;
  int childRows = -1;  // no child report
  // The outer key printed in the detail with SuppressRepeatedValues.
  bool suppress = false, reprint = false;
  std::string Describe() const {
    std::ostringstream s;
    s << "page " << pageMm << " mm, " << columns << " column(s), groups:";
    for (const TGroupCase& g : groups)
      s << " [" << (g.header ? "H" : "") << (g.footer ? "F" : "") << (g.keepTogether ? "K" : "")
        << (g.newPage ? "N" : "") << (g.hidden ? "-" : "") << (g.footerHidden ? "=" : "") << "]";
    if (dynamic) s << ", dynamic";
    if (childRows >= 0) s << ", child of " << childRows;
    if (suppress) s << ", suppressed" << (reprint ? " reprinted" : "");
    s << ", records:";
    for (size_t i = 0; i < amounts.size(); ++i) {
      s << " ";
      for (const std::string& k : keys[i]) s << k;
      s << amounts[i];
      if (!memoLines.empty()) s << "/" << memoLines[i];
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
    g.footerHidden = pick(0, 1);
    int mode = pick(0, 3);
    g.keepTogether = mode == 1;
    g.newPage = mode == 2;
  }
  c.columns = pick(0, 3) == 0 ? 2 : 1;
  c.pageMm = pick(40, 90);
  c.dynamic = pick(0, 2) == 0;
  if (pick(0, 3) == 0) c.childRows = pick(0, 3);
  c.suppress = pick(0, 1);
  c.reprint = c.suppress && pick(0, 1);
  int records = pick(1, 25);
  for (int i = 0; i < records; ++i) {
    std::vector<std::string> keys;
    for (size_t g = 0; g < c.groups.size(); ++g) keys.push_back(pick(0, 2) == 0 ? "b" : "a");
    // Runs: mostly the previous record's keys.
    if (i > 0 && pick(0, 2) != 0) keys = c.keys.back();
    c.keys.push_back(keys);
    c.amounts.push_back(pick(1, 99));
    if (c.dynamic) c.memoLines.push_back(pick(0, 2) == 0 ? pick(0, 12) : pick(0, 2));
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
  // The same for an older calc component's custom value.
  void Custom(cls::TObject* sender) {
    cls::Variant& v = static_cast<TppCalc*>(sender)->CustomValue();
    Calc(sender, v);
  }
};

struct TText {
  cls::TComponent* component;
  int32_t left, top;
  std::string text;
};
struct TSentPage {
  int32_t no;
  std::vector<TText> texts;
};

// Keeps the texts of every page sent that is not a calculation.
class TTotalsReport : public TppReport {
  CLS_DECLARE_CLASS(TTotalsReport, TppReport)
 public:
  explicit TTotalsReport(cls::TComponent* owner) : TppReport(owner) {}
  void SendPage(cls::TObject* sender) override {
    TppPage* p = Engine()->Page();
    if (!p->Calculation()) {
      TSentPage page{p->AbsolutePageNo(), {}};
      for (int i = 0; i < p->GetDrawCommandCount(); ++i)
        if (auto* t = cls::ObjectAs<TppDrawText>(p->GetDrawCommand(i)))
          page.texts.push_back({t->Component(), t->Left(), t->Top(), t->Text()});
      pages.push_back(page);
    }
    TppReport::SendPage(sender);
  }
  std::vector<TSentPage> pages;
};
CLS_IMPLEMENT_COMPONENT(TTotalsReport)

bool SameTexts(const TSentPage& a, const TSentPage& b) {
  if (a.texts.size() != b.texts.size()) return false;
  for (size_t i = 0; i < a.texts.size(); ++i)
    if (a.texts[i].left != b.texts[i].left || a.texts[i].top != b.texts[i].top || a.texts[i].text != b.texts[i].text)
      return false;
  return true;
}

std::string Number(double v) {
  std::ostringstream s;
  s << v;
  return s.str();
}

class PageTotals : public Printers {
 protected:
  void SetUp() override {
    Printers::SetUp();
    ppRegisterEngineUnit();
  }
  void TearDown() override {
    Free();
    Printers::TearDown();
  }
  void Free() {
    report.reset();
    items.reset();
    childItems.reset();
    groupSums.clear();
    groupVars.clear();
    groupCalcs.clear();
  }
  template <class C>
  C* Put(C* c, TppCustomBand* band, int32_t left, int32_t top = 0) {
    c->SetBand(band);
    if (c->IsDataAware()) c->SetParentDataPipeline(true);
    c->SetAutoSize(false);
    c->SetBounds(left, top, 15000, 4000);
    return c;
  }
  TppVariable* Adder(TppCustomBand* band, int32_t left, TAdder* adder, TppVarEventType reset) {
    adder->items = items.get();
    auto* v = Put(new TppVariable(report.get()), band, left);
    v->SetDataType(dtDouble);
    v->SetResetType(reset);
    v->OnCalc = TppVarCalcEvent(adder, &TAdder::Calc);
    return v;
  }
  TppDBCalc* Calc(TppCustomBand* band, int32_t left, TppDBCalcType type) {
    auto* calc = Put(new TppDBCalc(report.get()), band, left);
    calc->SetDataField("Amount");
    calc->SetDBCalcType(type);
    return calc;
  }
  // The report of C (its components are the report's): 10 mm details, 5 mm
  // group bands, column footer and page footer, on 200 mm wide paper.
  void Make(const TCase& c) {
    Free();
    items.reset(new TppListPipeline(nullptr));
    items->AddField("Tag");
    items->AddField("Amount", dtDouble);
    items->AddField("Memo");
    for (size_t g = 0; g < c.groups.size(); ++g) items->AddField("K" + std::to_string(g));
    for (size_t i = 0; i < c.amounts.size(); ++i) {
      std::string memo;
      for (int l = 0; c.dynamic && l < c.memoLines[i]; ++l) memo += (l ? "\r\n" : "") + std::string("m") + std::to_string(l);
      TppListPipeline::TRecord r{{"Tag", TValue("D" + std::to_string(i + 1))},
                                 {"Amount", TValue(double(c.amounts[i]))},
                                 {"Memo", TValue(memo)}};
      for (size_t g = 0; g < c.groups.size(); ++g) r["K" + std::to_string(g)] = TValue(c.keys[i][g]);
      items->AddRecord(r);
    }
    report.reset(new TTotalsReport(nullptr));
    report->SetUnits(utMillimeters);
    report->SetPageLimit(500);
    TppPageDef* def = report->PrinterSetup()->PageDef();
    def->SetmmWidth(200000);
    def->SetmmHeight(c.pageMm * 1000);
    def->SetmmMarginTop(0);
    def->SetmmMarginBottom(0);
    def->SetmmMarginLeft(0);
    def->SetmmMarginRight(0);
    report->SetDataPipeline(items.get());
    auto* detail = new TppDetailBand(nullptr);
    detail->SetReport(report.get());
    detail->SetmmHeight(10000);
    tag = Put(new TppDBText(report.get()), detail, 0);
    tag->SetDataField("Tag");
    key = nullptr;
    if (c.suppress) {
      key = Put(new TppDBText(report.get()), detail, 16000);
      key->SetDataField("K0");
      key->SetSuppressRepeatedValues(true);
      key->SetReprintOnSubsequent(c.reprint);
    }
    if (c.dynamic) {
      detail->SetPrintHeight(phDynamic);
      auto* memo = Put(new TppDBMemo(report.get()), detail, 32000, 5000);
      memo->SetDataField("Memo");
      memo->SetStretch(true);
    }
    if (c.childRows >= 0) {
      childItems.reset(new TppListPipeline(nullptr));
      childItems->AddField("Row");
      for (int i = 1; i <= c.childRows; ++i) childItems->AddRecord({{"Row", TValue("C" + std::to_string(i))}});
      auto* sub = new TppSubReport(report.get());
      sub->SetBand(detail);
      sub->SetBounds(48000, 5000, 15000, 4000);
      sub->SetPrintBehavior(pbChild);
      sub->SetDataPipeline(childItems.get());
      auto* childDetail = new TppDetailBand(nullptr);
      childDetail->SetReport(sub->Report());
      childDetail->SetmmHeight(4000);
      auto* row = new TppDBText(report.get());
      row->SetBand(childDetail);
      row->SetDataPipeline(childItems.get());
      row->SetDataField("Row");
      row->SetAutoSize(false);
      row->SetBounds(0, 0, 15000, 4000);
    }
    groupSums.assign(c.groups.size(), TAdder{nullptr, false});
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
      auto band = [&](TppGroupBand* b, bool with, bool hidden, const std::string& caption) {
        b->SetGroup(group);
        b->SetmmHeight(with || hidden ? 5000 : 0);
        if (with) Put(new TppLabel(report.get()), b, 0)->SetCaption(caption);
        else b->SetVisible(!hidden);
      };
      auto* header = new TppGroupHeaderBand(nullptr);
      band(header, gc.header, gc.hidden, "H" + std::to_string(g));
      auto* footer = new TppGroupFooterBand(nullptr);
      band(footer, gc.footer, gc.footerHidden, "F" + std::to_string(g));
      // The run's sum: variables reset as the group starts and as it ends,
      // and a calc.
      if (gc.footer) {
        for (TppVarEventType reset : {veGroupStart, veGroupEnd}) {
          TppVariable* v = Adder(footer, reset == veGroupStart ? 16000 : 48000, &groupSums[g], reset);
          v->SetResetComponent(group);
          groupVars[v] = g;
        }
        groupCalcs[Calc(footer, 32000, dcSum)] = g;
      }
    }
    if (c.columns > 1) {
      report->SetColumns(c.columns);
      auto* columnFooter = new TppColumnFooterBand(nullptr);
      columnFooter->SetReport(report.get());
      columnFooter->SetmmHeight(5000);
      columnSum = Adder(columnFooter, 0, &columnAdder, veColumnStart);
      columnEndSum = Adder(columnFooter, 16000, &columnAdder, veColumnEnd);
    } else {
      columnSum = columnEndSum = nullptr;
    }
    auto* summary = new TppSummaryBand(nullptr);
    summary->SetReport(report.get());
    summary->SetmmHeight(5000);
    totalVar = Adder(summary, 0, &totalAdder, veReportStart);
    totalCalc = Calc(summary, 16000, dcSum);
    auto* footer = new TppFooterBand(nullptr);
    footer->SetReport(report.get());
    footer->SetmmHeight(5000);
    pageRow.clear();
    int32_t left = 0;
    for (TAdder* adder : {&pageSum, &pageCount}) {
      pageRow.push_back(Adder(footer, left, adder, vePageStart));
      left += 16000;
    }
    for (TppDBCalcType type : {dcSum, dcCount}) {
      pageRow.push_back(Calc(footer, left, type));
      left += 16000;
    }
    auto* last = Put(new TppDBText(report.get()), footer, left);
    last->SetDataField("Tag");
    pageRow.push_back(last);
    // Reset at the page's end; at each record (the last amount); never (the
    // running sum); the page sum again, calculated on the pipeline's own
    // traversal.
    pageRow.push_back(Adder(footer, left += 16000, &pageSum, vePageEnd));
    TppVariable* amount = Adder(footer, left += 16000, &pageSum, veTraversal);
    amount->SetCalcType(veTraversal);
    pageRow.push_back(amount);
    pageRow.push_back(Adder(footer, left += 16000, &pageSum, veReportEnd));
    TppVariable* traversed = Adder(footer, left += 16000, &pageSum, vePageStart);
    traversed->SetCalcType(veDataPipelineTraversal);
    traversed->SetCalcComponent(items.get());
    pageRow.push_back(traversed);
    // An older calc component summing on each traversal: the running sum.
    auto* custom = Put(new TppCalc(report.get()), footer, left += 16000);
    custom->SetCalcType(TppCalcType::ctCustom);
    custom->SetCustomType(dtDouble);
    custom->OnCalc = cls::TNotifyEvent(&pageSum, &TAdder::Custom);
    pageRow.push_back(custom);
  }

  // Checks PAGES, in page order, against the model of C; false on a failure.
  bool CheckPages(const TCase& c, const std::vector<TSentPage>& pages, const std::string& how) {
    std::string where = how + "; " + c.Describe();
    int runSum = 0, runCount = 0, last = 0, next = 1;
    int32_t columnWidth = 200000 / c.columns;
    auto fail = [&](int pageNo, const std::string& what) {
      ADD_FAILURE() << "page " << pageNo << ": " << what << " (" << where << ")";
      return false;
    };
    // The sum of the amounts of the run of group G holding record NO.
    auto runOf = [&](size_t g, int no) {
      auto same = [&](int a, int b) {
        for (size_t i = 0; i <= g; ++i)
          if (c.keys[size_t(a - 1)][i] != c.keys[size_t(b - 1)][i]) return false;
        return true;
      };
      int from = no, to = no;
      while (from > 1 && same(from - 1, no)) --from;
      while (to < int(c.amounts.size()) && same(to + 1, no)) ++to;
      int sum = 0;
      for (int i = from; i <= to; ++i) sum += c.amounts[size_t(i - 1)];
      return sum;
    };
    for (size_t p = 0; p < pages.size(); ++p) {
      int pageNo = static_cast<int>(p + 1);
      if (pages[p].no != pageNo) return fail(pageNo, "sent as page " + std::to_string(pages[p].no));
      std::vector<TText> texts = pages[p].texts;
      std::stable_sort(texts.begin(), texts.end(), [&](const TText& a, const TText& b) {
        int ca = a.left / columnWidth, cb = b.left / columnWidth;
        if (ca != cb) return ca < cb;
        if (a.top != b.top) return a.top < b.top;
        return a.left < b.left;
      });
      int pageSum = 0, pageCount = 0, columnSumSeen = 0, column = 0, firstOnPage = 0;
      std::vector<std::string> footer;
      int tagTop = -1, tagColumn = -1;
      bool keyDue = false;
      auto keyCheck = [&]() {
        if (keyDue) return fail(pageNo, "D" + std::to_string(last) + " lacks its key");
        return true;
      };
      for (const TText& t : texts) {
        if (std::find(pageRow.begin(), pageRow.end(), t.component) != pageRow.end()) {
          footer.push_back(t.text);
          continue;
        }
        int col = t.left / columnWidth;
        if (col != column) {
          column = col;
          columnSumSeen = 0;
        }
        if (t.component == tag) {
          if (!keyCheck()) return false;
          int no = std::stoi(t.text.substr(1));
          if (no != next) return fail(pageNo, "prints " + t.text + " where D" + std::to_string(next) + " is due");
          ++next;
          last = no;
          if (!firstOnPage) firstOnPage = no;
          int amount = c.amounts[size_t(no - 1)];
          pageSum += amount;
          ++pageCount;
          runSum += amount;
          ++runCount;
          columnSumSeen += amount;
          tagTop = t.top;
          tagColumn = col;
          bool firstOfRun = no == 1 || (c.suppress && c.keys[size_t(no - 1)][0] != c.keys[size_t(no - 2)][0]);
          keyDue = c.suppress && (firstOfRun || (c.reprint && no == firstOnPage));
        } else if (key && t.component == key) {
          if (t.top != tagTop || col != tagColumn || !keyDue)
            return fail(pageNo, "prints the repeated key " + t.text + " after D" + std::to_string(last));
          keyDue = false;
        } else if (auto it = groupVars.find(t.component); it != groupVars.end()) {
          if (!keyCheck()) return false;
          if (t.text != Number(runOf(it->second, last)))
            return fail(pageNo, "group " + std::to_string(it->second) + " variable " + t.text + " after D" +
                                    std::to_string(last) + ", model " + Number(runOf(it->second, last)));
        } else if (auto it2 = groupCalcs.find(t.component); it2 != groupCalcs.end()) {
          if (t.text != Number(runOf(it2->second, last)))
            return fail(pageNo, "group " + std::to_string(it2->second) + " calc " + t.text + " after D" +
                                    std::to_string(last) + ", model " + Number(runOf(it2->second, last)));
        } else if (columnSum && (t.component == columnSum || t.component == columnEndSum)) {
          if (!keyCheck()) return false;
          if (t.text != Number(columnSumSeen))
            return fail(pageNo, "column " + std::to_string(col + 1) + " footer " + t.text + ", model " +
                                    Number(columnSumSeen));
        } else if (t.component == totalVar || t.component == totalCalc) {
          if (t.text != Number(runSum)) return fail(pageNo, "summary " + t.text + ", model " + Number(runSum));
        }
      }
      if (!keyCheck()) return false;
      std::vector<std::string> expected{Number(pageSum), Number(pageCount), Number(runSum), Number(runCount),
                                        "D" + std::to_string(std::max(last, 1)), Number(pageSum),
                                        Number(last ? c.amounts[size_t(last - 1)] : 0), Number(runSum),
                                        Number(pageSum), Number(runSum)};
      if (footer != expected) {
        std::string s, e;
        for (auto& x : footer) s += " " + x;
        for (auto& x : expected) e += " " + x;
        return fail(pageNo, "footer:" + s + " model:" + e);
      }
    }
    if (next != static_cast<int>(c.amounts.size()) + 1)
      return fail(0, "printed " + std::to_string(next - 1) + " of " + std::to_string(c.amounts.size()) + " records");
    return true;
  }

  void Request(TppPageSettingType setting, int32_t page = 1) {
    TppPageRequest request;
    request.SetPageSetting(setting);
    request.SetPageRequested(page);
    report->PageRequest(report.get(), &request);
  }

  // Prints C in one pass, pages asked for in RANDOM order, and in two
  // passes, each checked against the model; false on a failure.
  bool Check(const TCase& c, std::mt19937* random = nullptr) {
    Make(c);
    report->SetCachePages(true);
    Request(TppPageSettingType::psAll);
    std::vector<TSentPage> first = report->pages;
    if (!CheckPages(c, first, "one pass")) return false;
    if (random) {
      std::vector<int32_t> order;
      for (size_t i = 1; i <= first.size(); ++i) order.push_back(int32_t(i));
      std::shuffle(order.begin(), order.end(), *random);
      // Up to three pages asked again from the cache.
      for (size_t i = 0; i < order.size() && i < 3; ++i) {
        int32_t no = order[i];
        report->pages.clear();
        Request(TppPageSettingType::psSinglePage, no);
        if (report->pages.size() != 1 || !SameTexts(report->pages[0], first[size_t(no - 1)])) {
          std::vector<TSentPage> asked = first;
          if (!report->pages.empty()) asked[size_t(no - 1)] = report->pages.back();
          if (!CheckPages(c, asked, "page " + std::to_string(no) + " asked again")) return false;
          ADD_FAILURE() << "page " << no << " asked again differs from the one-pass page; " << c.Describe();
          return false;
        }
      }
      // In one report of three, a page made anew, alone, without the cache.
      bool alone = (*random)() % 3 == 0;
      if (alone) Make(c);
      for (size_t i = 0; alone && i < order.size() && i < 1; ++i) {
        int32_t no = order[i];
        report->pages.clear();
        Request(TppPageSettingType::psSinglePage, no);
        if (report->pages.empty() || !SameTexts(report->pages.back(), first[size_t(no - 1)])) {
          std::string made, once;
          for (const TText& t : first[size_t(no - 1)].texts) once += " " + t.text;
          if (!report->pages.empty())
            for (const TText& t : report->pages.back().texts) made += " " + t.text;
          ADD_FAILURE() << "page " << no << " made alone:" << made << "; in one pass:" << once << "; "
                        << c.Describe();
          return false;
        }
      }
    }
    Make(c);
    report->SetPassSetting(TppPassSettingType::psTwoPass);
    Request(TppPageSettingType::psAll);
    // The first pass sends the page asked for; the second sends them all.
    std::vector<TSentPage> second = report->pages;
    for (size_t i = second.size(); i-- > 1;)
      if (second[i].no == 1) {
        second.erase(second.begin(), second.begin() + static_cast<std::ptrdiff_t>(i));
        break;
      }
    return CheckPages(c, second, "two passes");
  }

  cls::Owned<TppListPipeline> items, childItems;
  cls::Owned<TTotalsReport> report;
  TppDBText* tag = nullptr;
  TppDBText* key = nullptr;
  std::vector<cls::TComponent*> pageRow;
  std::map<cls::TComponent*, size_t> groupVars, groupCalcs;
  TppVariable* columnSum = nullptr;
  TppVariable* columnEndSum = nullptr;
  TppVariable* totalVar = nullptr;
  TppDBCalc* totalCalc = nullptr;
  std::vector<TAdder> groupSums;
  TAdder pageSum{nullptr, false}, pageCount{nullptr, true}, columnAdder{nullptr, false}, totalAdder{nullptr, false};
};

// The reports a run draws: ZOLMET_PAGE_TOTALS_REPORTS, 300 by default.
int ReportCount() {
  const char* text = std::getenv("ZOLMET_PAGE_TOTALS_REPORTS");
  int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : 300;
}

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
  int failures = 0, count = ReportCount();
  for (int i = 0; i < count && failures < 3; ++i)
    if (!Check(RandomCase(random), &random)) ++failures;
}

// A group whose header is hidden still starts: its footer's variable, reset
// as the group starts, shows 15 for North and 6 for South, not 21.
TEST_F(PageTotals, AGroupWithAHiddenHeaderResetsItsVariableAsItStarts) {
  TCase c;
  c.groups = {TGroupCase{false, true, false, false, true}};
  c.pageMm = 80;
  c.keys = {{"N"}, {"N"}, {"S"}, {"S"}};
  c.amounts = {7, 8, 2, 4};
  EXPECT_TRUE(Check(c));
}

// Amounts 1, 10, 100, 1000 in a stretching detail band, the first memo of
// 0 to 14 lines, so that the page ends at every height around the second
// and third records: the footer counts only the records placed on its page.
TEST_F(PageTotals, AStretchingDetailCountsOnlyTheRecordsPlacedOnThePage) {
  for (int lines = 0; lines <= 14; ++lines) {
    TCase c;
    c.pageMm = 65;
    c.dynamic = true;
    c.keys.assign(4, {});
    c.amounts = {1, 10, 100, 1000};
    c.memoLines = {lines, 2, 3, 1};
    EXPECT_TRUE(Check(c)) << lines;
  }
}

// A child report of two rows in each static detail, on pages of 40 to 70
// mm: the footer counts only the records placed on its page.
TEST_F(PageTotals, ADetailHoldingAChildReportCountsOnlyTheRecordsPlacedOnThePage) {
  for (int mm = 40; mm <= 70; ++mm) {
    TCase c;
    c.pageMm = mm;
    c.childRows = 2;
    c.keys.assign(5, {});
    c.amounts = {1, 10, 100, 1000, 10000};
    EXPECT_TRUE(Check(c)) << mm;
  }
}

// The region printed once in its run, with and without reprinting on a new
// page, over groups kept together, on pages of 40 to 60 mm: every page asked
// again from the cache, and every page of a second pass, shows the region
// where the one-pass print does.
TEST_F(PageTotals, ARepeatedValueOverGroupsKeptTogetherPrintsAsInOnePassOnEveryPageAskedAgain) {
  std::mt19937 random(57);
  for (bool reprint : {false, true})
    for (int mm = 40; mm <= 60; mm += 2) {
      TCase c;
      c.groups = {TGroupCase{}, TGroupCase{false, true, true, false}};
      c.pageMm = mm;
      c.suppress = true;
      c.reprint = reprint;
      const char* keys[][2] = {{"a", "a"}, {"a", "a"}, {"a", "b"}, {"a", "b"}, {"a", "b"}, {"b", "b"},
                               {"b", "a"}, {"b", "a"}, {"b", "a"}, {"a", "a"}, {"a", "b"}, {"a", "b"}};
      for (auto& k : keys) {
        c.keys.push_back({k[0], k[1]});
        c.amounts.push_back(static_cast<int>(c.amounts.size()) + 1);
      }
      EXPECT_TRUE(Check(c, &random)) << mm;
    }
}
