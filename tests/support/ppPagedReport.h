// A report of one page a row for the preview's runs: units mm, 82 x 100 mm
// on "Zolmet", CachePages; page k reads "Page k", and the pages listed in
// DRAVIK also read "Dravik" (or page k reads EXTRAS[k - 1] below).
#pragma once
#include <algorithm>
#include <string>
#include <vector>

#include "report/components/ppDBText.h"
#include "report/engine/ppBands.h"
#include "report/engine/ppGroup.h"
#include "report/engine/ppReport.h"
#include "tests/support/ppListPipeline.h"
#include "tests/support/ppTestReport.h"

namespace testing_support {

// Test fixture holding a one-row-a-page report: it owns the pipeline, the report and the text
// fields, while the group and bands are handed to the report.
class TPagedReport {
 public:
  explicit TPagedReport(int pages, std::vector<int> dravik = {2, 4}) : TPagedReport(Dravik(pages, dravik)) {}
  // One record per entry of EXTRAS, with N set to its 1-based position; for example, {"", "x"}
  // gives records N "1" and N "2", reading "Page 1" and "Page 2".
  explicit TPagedReport(const std::vector<std::string>& extras) {
    data.reset(new TppListPipeline(nullptr));
    data->SetFieldNames({"N", "Text", "Extra"});
    for (size_t k = 1; k <= extras.size(); ++k)
      data->AddRecord({{"N", TppListPipeline::TValue(std::to_string(k))},
                       {"Text", TppListPipeline::TValue("Page " + std::to_string(k))},
                       {"Extra", TppListPipeline::TValue(extras[k - 1])}});
    report.reset(new TppReport(nullptr));
    report->SetUnits(utMillimeters);
    report->PrinterSetup()->SetPrinterName("Zolmet");
    report->PrinterSetup()->SetDocumentName("Pages");
    SetPage(report.get(), 82000, 100000, 5000);
    report->SetCachePages(true);
    report->SetShowCancelDialog(false);
    report->SetDataPipeline(data.get());
    auto* group = new TppGroup(nullptr);  // the report's to free
    group->SetReport(report.get());
    group->SetDataPipeline(data.get());
    // N differs on every record, so the group breaks on each row, and SetNewPage puts each row on
    // its own page.
    group->SetBreakName("N");
    group->SetNewPage(true);
    auto* header = new TppGroupHeaderBand(nullptr);
    header->SetGroup(group);
    // Header and footer take no height, so each page holds only the detail band.
    header->SetHeight(0);
    auto* footer = new TppGroupFooterBand(nullptr);
    footer->SetGroup(group);
    footer->SetHeight(0);
    auto* detail = new TppDetailBand(nullptr);
    detail->SetReport(report.get());
    detail->SetHeight(20);
    Field(detail, "Text", 0);
    Field(detail, "Extra", 10);
  }
  // Fields go first because they point at the detail band and the pipeline; the report goes next,
  // and the pipeline last.
  ~TPagedReport() {
    fields.clear();
    report.reset();
    data.reset();
  }
  TPagedReport(const TPagedReport&) = delete;
  TPagedReport& operator=(const TPagedReport&) = delete;

  cls::Owned<TppListPipeline> data;
  cls::Owned<TppReport> report;
  std::vector<cls::Owned<TppDBText>> fields;

 private:
  // Marks pages listed in DRAVIK; for example, pages 3 with {2, 4} gives {"", "Dravik", ""}, and 4
  // is ignored as out of range.
  static std::vector<std::string> Dravik(int pages, const std::vector<int>& dravik) {
    std::vector<std::string> extras;
    for (int k = 1; k <= pages; ++k)
      extras.push_back(std::find(dravik.begin(), dravik.end(), k) != dravik.end() ? "Dravik" : "");
    return extras;
  }
  // Adds a text on BAND at TOP in report units (mm here), kept alive in fields.
  void Field(TppBand* band, const std::string& field, int top) {
    auto* t = new TppDBText(nullptr);
    fields.emplace_back(t);
    t->SetBand(static_cast<TppCustomBand*>(band));
    t->SetDataPipeline(data.get());
    t->SetDataField(field);
    t->SetBoundsInUnits(0, top, 60, 8);
  }
};

}  // namespace testing_support
