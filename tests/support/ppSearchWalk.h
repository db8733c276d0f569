// A text search over a preview of a paged report (one page a row, page k
// reading "Page k" and EXTRAS[k - 1]): the viewer first goes to the pages
// asked (0: the last page), then the engine searches from page 1 and walks
// on to the report's end. The hits as the engine keeps them, in order.
#pragma once
#include <string>
#include <tuple>
#include <vector>

#include "platform/ui/forms.h"
#include "report/output/ppTextSearch.h"
#include "report/output/ppViewr.h"
#include "tests/support/ppPagedReport.h"

namespace testing_support {

struct TSearchHit {
  int page, command, line, occurrence;
  bool operator==(const TSearchHit& o) const {
    return std::tie(page, command, line, occurrence) == std::tie(o.page, o.command, o.line, o.occurrence);
  }
};

inline std::vector<TSearchHit> SearchedHits(const std::vector<std::string>& extras, bool twoPass, bool cached,
                                            const std::vector<int>& jumps, const std::string& what) {
  TPagedReport source(extras);
  source.report->PrinterSetup()->SetPrinterName("Screen");
  source.report->SetPassSetting(twoPass ? TppPassSettingType::psTwoPass : TppPassSettingType::psOnePass);
  source.report->SetCachePages(cached);
  ui::TForm* form = ui::NewForm<ui::TForm>(nullptr);
  form->SetBounds(0, 0, 600, 500);
  auto* viewer = new TppViewer(form);
  viewer->SetParent(form);
  viewer->SetBounds(0, 0, 600, 500);
  viewer->SetReport(source.report.get());
  source.report->PrintToDevices();
  for (int page : jumps) page ? viewer->GotoPage(page) : viewer->LastPage();
  std::vector<TSearchHit> hits;
  {
    cls::Owned<TppTextSearchRichTextEngine> engine(new TppTextSearchRichTextEngine(nullptr));
    engine->SetViewer(viewer);
    engine->SetStartPage(1);
    engine->Search(what);
    for (size_t guard = 0; !engine->Complete() && guard <= extras.size(); ++guard) engine->NavigateForward(what, false);
    TppTextSearchPageList* list = engine->PageList();
    for (int i = 0; i < list->Count(); ++i)
      for (int j = 0; j < list->Pages(i)->Count(); ++j) {
        const TppTextSearchOccurrence* o = list->Pages(i)->GetDrawCommandForIndex(j);
        hits.push_back({list->Pages(i)->PageNo, o->DrawCommandIndex, o->LineNumber, o->OccurrenceNumber});
      }
    if (!engine->Complete()) hits.push_back({-1, 0, 0, 0});  // never reached the end
  }
  form->Free();
  return hits;
}

}  // namespace testing_support
