// A report on "Zolmet" (82 x 100 mm, margins 0, no pipeline, AutoStop)
// holding a stretching rich text in a dynamic detail band: the rich-text
// commands of every page as the engine made them.
#pragma once
#include <memory>
#include <string>
#include <vector>

#include "report/components/ppRichTx.h"
#include "report/engine/ppBands.h"
#include "report/engine/ppEngine.h"
#include "report/engine/ppReport.h"
#include "report/output/ppDrwCmd.h"
#include "tests/support/ppTestReport.h"

namespace {

struct TRichPage {
  // start and end are character positions, top and height are in thousandths of a millimetre
  // (82000 is 82 mm), and document is a command's document; all are taken from the page's last
  // rich-text draw command.
  int32_t start = 0, end = 0, top = 0, height = 0;
  bool hasRichText = false;
  std::shared_ptr<const TppRichTextDocument> document;
  std::vector<std::shared_ptr<const TppRichTextDocument>> documents;  // of every rich text on the page
};

// "Line 01" ... "Line N" in 細明體 12 pt, no paragraph end after the last.
[[maybe_unused]] std::string NumberedLines(int n, int halfPoints = 24) {
  // \fs counts half points, so the default 24 gives 12 pt; the header fixes code page 950 and one
  // font, f0, for the whole text.
  std::string rtf = "{\\rtf1\\ansi\\ansicpg950\\deff0{\\fonttbl{\\f0\\fcharset136 \\'b2\\'d3\\'a9\\'fa\\'c5\\'e9;}}"
                    "\\f0\\fs" + std::to_string(halfPoints) + " ";
  // Each line is seven characters and each \par adds one more, so n lines make 8n − 1 characters:
  // 60 lines make 479, and line k starts at 8(k − 1).
  for (int i = 1; i <= n; ++i) {
    char line[16];
    std::snprintf(line, sizeof line, "Line %02d", i);
    rtf += line;
    if (i < n) rtf += "\\par ";
  }
  return rtf + "}";
}

class TRichTextReport {
 public:
  TRichTextReport() {
    ppRegisterEngineUnit();
    report.reset(new TppReport(nullptr));
    testing_support::PrintOnZolmet(report.get());
    report->SetAutoStop(true);
    testing_support::SetPage(report.get(), 82000, 100000, 0);
    detail = new TppDetailBand(nullptr);
    detail->SetReport(report.get());
    detail->SetPrintHeight(phDynamic);
    detail->SetHeight(10);
    rich.reset(new TppRichText(nullptr));
    rich->SetUserName("rtReceipt");
    rich->SetBand(detail);
    rich->SetmmLeft(5000);
    rich->SetmmTop(0);
    rich->SetmmWidth(72000);
    rich->SetmmHeight(10000);
    rich->SetStretch(true);
    // EndPage runs as each page is finished, so pages gets one entry per generated page, in order.
    report->OnEndPage = cls::TNotifyEvent(this, &TRichTextReport::EndPage);
  }
  ~TRichTextReport() {
    report.reset();
    rich.reset();
  }
  void AddTitle(int32_t mmHeight) {
    auto* title = new TppTitleBand(nullptr);
    title->SetReport(report.get());
    title->SetPrintHeight(phStatic);
    title->SetmmHeight(mmHeight);
  }
  void EndPage(cls::TObject*) {
    TRichPage page;
    TppPage* p = report->Engine()->Page();
    for (int i = 0; i < p->GetDrawCommandCount(); ++i)
      if (auto* c = cls::ObjectAs<TppDrawRichText>(p->GetDrawCommand(i))) {
        // page is rebuilt for every rich-text command and carries over the documents gathered so
        // far, so its single fields end up describing the last such command.
        page = {c->StartCharPos(), c->EndCharPos(), c->Top(), c->Height(), true, c->RichTextDocument(),
                std::move(page.documents)};
        page.documents.push_back(c->RichTextDocument());
        // A command with empty text counts as no rich text, so an empty text and a page with no
        // command look alike.
        if (c->RichText().empty()) page.hasRichText = false;
      }
    pages.push_back(page);
  }

  cls::Owned<TppReport> report;
  TppDetailBand* detail = nullptr;
  cls::Owned<TppRichText> rich;
  std::vector<TRichPage> pages;
};

}  // namespace
