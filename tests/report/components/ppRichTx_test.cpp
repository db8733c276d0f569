// Rich texts generated over pages by the page generation engine and printed
// on the recording "Zolmet" (deterministic metrics: 12 pt is 34 px a line).
#include <gtest/gtest.h>

#include "platform/classes/sysutils.h"
#include "platform/gdi/gdi.h"
#include "report/model/ppRTTI.h"
#include "tests/report/components/ppRichTx_support.h"
#include "tests/report/output/ppPrintr_fixture.h"
#include "report/output/ppViewr.h"
#include "tests/support/ppArchiveReader.h"
#include "tests/support/ppListPipeline.h"

namespace {

// Each test gets a fresh report on the recording printer; TearDown frees that report and its rich
// text before ppRichEditFinalize runs.
class RichTextPages : public Printers {
 protected:
  void SetUp() override {
    Printers::SetUp();
    Install(RecordingZolmet(), true);
    fixture.reset(new TRichTextReport());
  }
  void TearDown() override {
    fixture.reset();
    ppRichEditFinalize();
    Printers::TearDown();
  }
  TppRichText* Rich() { return fixture->rich.get(); }
  // The texts of every printed page with their tops.
  static std::vector<std::vector<std::pair<int, std::string>>> Printed() {
    // Recorded jobs build up over every print until gdi::ClearRecordedJobs is called, so the outer
    // vector spans all of them, with one entry per page in recording order. Only text operations
    // are kept, as (top in pixels, text).
    std::vector<std::vector<std::pair<int, std::string>>> pages;
    for (const gdi::Job& job : gdi::RecordedJobs())
      for (const gdi::Page& page : job.pages) {
        pages.emplace_back();
        for (const gdi::Op& op : page.ops)
          if (auto* t = op.As<gdi::TextOp>()) pages.back().emplace_back(t->origin.y, t->text);
      }
    return pages;
  }
  std::unique_ptr<TRichTextReport> fixture;
};

}  // namespace

TEST_F(RichTextPages, SixtyLinesGoOnOverThreePagesFromTheNextCharacter) {
  Rich()->SetRichText(NumberedLines(60));
  // 60 lines of seven characters with 59 \par between them make 479.
  ASSERT_EQ(Rich()->RichEdit()->GetTextLen(), 479);
  fixture->report->Print();
  const auto& pages = fixture->pages;
  ASSERT_EQ(pages.size(), 3u);
  // Positions are inclusive. Each page holds 23 lines of 8 characters, so page one ends on the
  // \par at 183 and page two starts at 184. 23 lines take 782 px; a 24th would need 816 px, more
  // than the 100 mm page (about 799 px at 203 dpi).
  EXPECT_EQ(std::make_pair(pages[0].start, pages[0].end), std::make_pair(0, 183));
  EXPECT_EQ(std::make_pair(pages[1].start, pages[1].end), std::make_pair(184, 367));
  // Page three holds the last 14 lines (368 to 478, with no \par after the last). Their 476 px are
  // 476 × 25400 / 203 ≈ 59559 thousandths of a millimetre.
  EXPECT_EQ(std::make_pair(pages[2].start, pages[2].end), std::make_pair(368, 478));
  // 14 lines of 34 px at 203 dpi.
  EXPECT_EQ(pages[2].height, 59559);
  auto printed = Printed();
  ASSERT_EQ(printed.size(), 3u);
  int line = 1;
  for (size_t p = 0; p < 3; ++p) {
    for (size_t i = 0; i < printed[p].size(); ++i, ++line) {
      char want[16];
      std::snprintf(want, sizeof want, "Line %02d", line);
      EXPECT_EQ(printed[p][i].second, want);
      // With margins 0 and the text at the band's top, line i of each page lands at 34·i px,
      // starting again at 0 on every page.
      EXPECT_EQ(printed[p][i].first, static_cast<int>(34 * i)) << want;
    }
  }
  // line has passed all 60 lines, so every line printed once and none twice.
  EXPECT_EQ(line, 61);
  // A page asked for again comes from the page cache as it was made.
  std::vector<TRichPage> first = pages;
  fixture->pages.clear();
  TppPageRequest one;
  one.SetPageSetting(TppPageSettingType::psSinglePage);
  one.SetPageRequested(2);
  // Asking for page 2 alone fires EndPage once more, and its range must match the one the full run
  // made.
  fixture->report->PageRequest(fixture->report.get(), &one);
  ASSERT_EQ(fixture->pages.size(), 1u);
  EXPECT_EQ(fixture->pages[0].start, 184);
  EXPECT_EQ(fixture->pages[0].end, 367);
}

// Every page carries the whole text; the pages of one text, the page
// cache's copies of them and the pages read back from an archive share one
// document, made again only when the text changes.
TEST_F(RichTextPages, ThePagesOfOneTextShareOneWholeDocumentUntilTheTextChanges) {
  TppReport* report = fixture->report.get();
  auto& pages = fixture->pages;
  Rich()->SetRichText(NumberedLines(60));
  report->Print();
  ASSERT_EQ(pages.size(), 3u);
  const std::shared_ptr<const TppRichTextDocument> sixty = pages[0].document;
  EXPECT_EQ(sixty->Document().Text(), Rich()->RichEdit()->Document().Text());
  // This compares pointers: all three pages hold the same document object, not equal copies.
  for (const TRichPage& page : pages) EXPECT_EQ(page.document, sixty);

  // Changed through the editor itself: the next run carries the change.
  pages.clear();
  // Replacing characters 0 to 3, "Line", with "Row" changes the text, so the next run must build a
  // new document.
  Rich()->RichEdit()->Document().SetSelection(0, 4);
  Rich()->RichEdit()->Document().ReplaceSelection("Row");
  report->Print();
  ASSERT_EQ(pages.size(), 3u);
  const std::shared_ptr<const TppRichTextDocument> rows = pages[0].document;
  EXPECT_NE(rows, sixty);
  // TextRange's end is inclusive here: 0 to 5 covers the six characters of "Row 01".
  EXPECT_EQ(rows->Document().TextRange(0, 5), "Row 01");
  for (const TRichPage& page : pages) EXPECT_EQ(page.document, rows);

  // Archived: each stored page holds the whole text, and the pages read
  // back share it again and print what the report printed.
  ASSERT_TRUE(win::CreateDirectory("C:\\Out"));
  // The jobs are cleared so that Printed sees only this printer run (3 pages) and the archive read
  // back below (3 more); the archive run itself must add no recorded page for the count of 6 to
  // hold.
  gdi::ClearRecordedJobs();
  report->Print();
  report->SetDeviceType("ArchiveFile");
  report->SetArchiveFileName("C:\\Out\\rich.raf");
  report->Print();
  testing_support::TArchiveReader reader("C:\\Out\\rich.raf");
  ASSERT_EQ(reader.PageCount(), 3);
  std::vector<cls::Owned<TppPage>> back;
  std::vector<std::shared_ptr<const TppRichTextDocument>> read;
  for (int i = 0; i < 3; ++i) {
    back.emplace_back(reader.ReadPage(i));
    for (int k = 0; k < back.back()->GetDrawCommandCount(); ++k)
      if (auto* c = cls::ObjectAs<TppDrawRichText>(back.back()->GetDrawCommand(k)))
        read.push_back(c->RichTextDocument());
  }
  // There is one rich-text command per stored page.
  ASSERT_EQ(read.size(), 3u);
  // Each document is compared with the report's by RTF and with the others by pointer.
  for (const auto& document : read) {
    EXPECT_EQ(document->RTF(), rows->RTF());
    EXPECT_EQ(document, read[0]);
  }
  reader.Print("Zolmet");
  auto printed = Printed();
  ASSERT_EQ(printed.size(), 6u);
  // Pages 4 to 6, printed from the archive, must repeat pages 1 to 3 text for text and top for
  // top.
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(printed[3 + i], printed[i]) << "page " << i + 1;
  EXPECT_EQ(printed[0][0].second, "Row 01");

  // Previewed to its end with the page cache on: the cache's copies share
  // the pages' document.
  pages.clear();
  report->SetCachePages(true);
  report->SetDeviceType("Screen");
  cls::Owned<TppViewer> viewer(new TppViewer(nullptr));
  viewer->SetBounds(0, 0, 600, 400);
  viewer->SetReport(report);
  // With the viewer attached, pages are generated for the screen. LastPage carries generation to
  // the end, so EndPage fires for all three pages and the cache fills.
  report->PrintToDevices();
  viewer->LastPage();
  ASSERT_EQ(pages.size(), 3u);
  TppPublisher* publisher = report->Publisher();
  ASSERT_EQ(publisher->GetCachedPageCount(), 3);
  for (int i = 0; i < 3; ++i) {
    TppPage* cached = publisher->GetCachedPage(i);
    for (int k = 0; k < cached->GetDrawCommandCount(); ++k) {
      if (auto* c = cls::ObjectAs<TppDrawRichText>(cached->GetDrawCommand(k))) {
        EXPECT_EQ(c->RichTextDocument(), pages[0].document) << "cached page " << i + 1;
      }
    }
  }
}

TEST_F(RichTextPages, AfterATitleThatLeavesNoLineTheTextStartsOnPageTwo) {
  // 98 mm of title leave 2 mm, about 16 px at 203 dpi, which is less than one 34 px line. Page one
  // therefore gets no rich text, and every range moves one page later.
  fixture->AddTitle(98000);
  Rich()->SetRichText(NumberedLines(60));
  fixture->report->Print();
  const auto& pages = fixture->pages;
  ASSERT_EQ(pages.size(), 4u);
  EXPECT_FALSE(pages[0].hasRichText);
  EXPECT_EQ(std::make_pair(pages[1].start, pages[1].end), std::make_pair(0, 183));
  EXPECT_EQ(std::make_pair(pages[2].start, pages[2].end), std::make_pair(184, 367));
  EXPECT_EQ(std::make_pair(pages[3].start, pages[3].end), std::make_pair(368, 478));
}

TEST_F(RichTextPages, ATextThatCanNeverFitEndsTheJobNamingIt) {
  fixture->AddTitle(98000);
  // 2000 half points is 1000 pt, a line over 350 mm tall, which no 100 mm page can hold even when
  // empty.
  Rich()->SetRichText(NumberedLines(3, 2000));
  try {
    fixture->report->Print();
    ADD_FAILURE() << "no error";
  } catch (const EPrintError& e) {
    EXPECT_NE(e.Message().find("rtReceipt"), std::string::npos) << e.Message();
  }
  // The error ends the job within three pages.
  EXPECT_LE(fixture->pages.size(), 3u);
}

TEST_F(RichTextPages, KeepTogetherMovesTheWholeTextAndFixedOnesPrintAllClipped) {
  // Below a fixed text in the same band, with 160 px left on the page.
  cls::Owned<TppRichText> lead(new TppRichText(nullptr));
  lead->SetBand(fixture->detail);
  lead->SetmmWidth(72000);
  lead->SetmmHeight(80000);
  lead->SetRichText("lead");
  // Ten lines need 340 px, more than the 160 px left, so keep-together sends the whole text to
  // page two instead of splitting it.
  Rich()->SetmmTop(80000);
  Rich()->SetRichText(NumberedLines(10));
  Rich()->SetKeepTogether(true);
  fixture->report->Print();
  ASSERT_EQ(fixture->pages.size(), 2u);
  EXPECT_EQ(fixture->pages[0].end, 4);  // the lead: not stretching, up to its length
  EXPECT_EQ(fixture->pages[1].start, 0);
  // Ten lines end on character 78, the last of 79 (8 × 10 − 1); the height is 340 × 25400 / 203 ≈
  // 42542.
  EXPECT_EQ(fixture->pages[1].end, 78);
  EXPECT_EQ(fixture->pages[1].height, 42542);  // 10 lines: 340 px

  // Not stretching: the design height and the whole text.
  fixture->pages.clear();
  gdi::ClearRecordedJobs();
  lead.reset();
  Rich()->SetKeepTogether(false);
  Rich()->SetStretch(false);
  fixture->report->Print();
  ASSERT_EQ(fixture->pages.size(), 1u);
  // Without stretch, the command keeps the design place and size: 80 mm down and 10 mm tall. Its
  // end is the text length, 79, not the last index as for a stretching text.
  EXPECT_EQ(fixture->pages[0].top, 80000);
  EXPECT_EQ(fixture->pages[0].height, 10000);
  EXPECT_EQ(fixture->pages[0].start, 0);
  EXPECT_EQ(fixture->pages[0].end, 79);
  auto printed = Printed();
  ASSERT_EQ(printed.size(), 1u);
  EXPECT_EQ(printed[0].size(), 2u);  // 10 mm (79 px) hold two whole lines
}

TEST_F(RichTextPages, EmptyTextUsesNoSpaceAndPrintsNothing) {
  fixture->report->Print();
  // A single page still comes out, and it holds no text operation at all.
  ASSERT_EQ(fixture->pages.size(), 1u);
  EXPECT_FALSE(fixture->pages[0].hasRichText);
  EXPECT_TRUE(Printed()[0].empty());
}

TEST_F(RichTextPages, MailMergePutsFieldValuesForKnownNamesAndAliases) {
  cls::Owned<TppListPipeline> data(new TppListPipeline(nullptr));
  // CustName can also be reached as Name, Amount is an integer field, and Note's value itself
  // contains bracketed names.
  data->AddField("CustName")->SetFieldAlias("Name");
  data->AddField("Amount", dtInteger);
  data->AddField("Note");
  data->AddRecord({{"CustName", TppListPipeline::TValue(std::string("王小明"))},
                   {"Amount", TppListPipeline::TValue(int64_t{12})},
                   {"Note", TppListPipeline::TValue(std::string("<Amount> > <"))}});
  fixture->report->SetDataPipeline(data.get());
  Rich()->SetMailMerge(true);
  // <Name> and <Amount> resolve, <Nobody> names no field and stays, and <note> resolves despite
  // its case. <amount is followed by a \par before any closing bracket, so it stays, and x>y has a
  // closing bracket with no name.
  Rich()->SetRichText("{\\rtf1 <Name> paid <Amount>, <Nobody>\\par <note>|> <amount\\par x>y<AMOUNT>}");
  fixture->report->Print();
  auto printed = Printed();
  ASSERT_EQ(printed.size(), 1u);
  std::vector<std::string> texts;
  for (auto& t : printed[0]) texts.push_back(t.second);
  // A value holding brackets is not searched again; names ignore case.
  EXPECT_EQ(texts, (std::vector<std::string>{"王小明 paid 12, <Nobody>", "<Amount> > <|> <amount", "x>y12"}));
  // The design text is kept.
  EXPECT_EQ(Rich()->RichEdit()->Lines()->Strings(0), "<Name> paid <Amount>, <Nobody>");
  // The report lets go of the pipeline before data is freed at the end of the test.
  fixture->report->SetDataPipeline(nullptr);
}

TEST_F(RichTextPages, EachMergedRecordPrintsItsOwnValues) {
  cls::Owned<TppListPipeline> data(new TppListPipeline(nullptr));
  data->AddField("CustName");
  // Four records, with Bob twice, make four detail bands; the repeated value must print again.
  for (const char* name : {"Ann", "Bob", "Bob", "Cy"})
    data->AddRecord({{"CustName", TppListPipeline::TValue(std::string(name))}});
  fixture->report->SetDataPipeline(data.get());
  Rich()->SetMailMerge(true);
  Rich()->SetRichText("{\\rtf1 Dear <CustName>}");
  fixture->report->Print();
  std::vector<std::string> texts;
  for (auto& page : Printed())
    for (auto& t : page) texts.push_back(t.second);
  EXPECT_EQ(texts, (std::vector<std::string>{"Dear Ann", "Dear Bob", "Dear Bob", "Dear Cy"}));
  fixture->report->SetDataPipeline(nullptr);
}

// A record's merged text is made once, whatever the pages it prints on;
// another record, another value or another text is merged again.
TEST_F(RichTextPages, AMergedTextIsMadeOnceARecord) {
  cls::Owned<TppListPipeline> data(new TppListPipeline(nullptr));
  data->AddField("CustName");
  data->AddField("Unused");
  for (const char* name : {"Ann", "Bob"})
    data->AddRecord({{"CustName", TppListPipeline::TValue(std::string(name))}});
  fixture->report->SetDataPipeline(data.get());
  Rich()->SetMailMerge(true);
  std::string text = NumberedLines(60);
  text.insert(text.size() - 1, " <CustName>");
  Rich()->SetRichText(text);
  // Each command's first character and the stamp of the text it was made
  // from.
  std::vector<std::pair<int, uint64_t>> made;
  struct Log {
    TppRichText* rich;
    std::vector<std::pair<int, uint64_t>>* made;
  } log{Rich(), &made};
  // This runs as each rich-text draw command is made. It records the command's first character and
  // the stamp of the merged text in the print editor at that moment.
  Rich()->OnDrawCommandCreate = {&log, [](void* d, cls::TObject*, cls::TObject* c) {
                                   auto* l = static_cast<Log*>(d);
                                   l->made->emplace_back(static_cast<TppDrawRichText*>(c)->StartCharPos(),
                                                         l->rich->PrintEditor()->Document().Stamp());
                                 }};
  fixture->report->Print();
  Rich()->OnDrawCommandCreate = {};
  // Two records, each running over at least three pages.
  ASSERT_GE(made.size(), 6u);
  int records = 0;
  for (size_t i = 0; i < made.size(); ++i) {
    // A command starting at character 0 opens a record. Any later command of the same record must
    // carry the previous one's stamp, which shows the text was not merged again between its pages.
    if (made[i].first == 0) ++records;
    else EXPECT_EQ(made[i].second, made[i - 1].second) << i;
  }
  EXPECT_EQ(records, 2);
  const auto& pages = fixture->pages;
  // The first page belongs to Ann's record and the last to Bob's.
  EXPECT_NE(pages.front().document->Document().Text().find("Line 60 Ann"), std::string::npos);
  EXPECT_NE(pages.back().document->Document().Text().find("Line 60 Bob"), std::string::npos);
  // A changed value, then a changed text.
  fixture->pages.clear();
  // The text stays the same and the value is new, so the merge must run again to show Cy.
  data->ClearRecords();
  data->AddRecord({{"CustName", TppListPipeline::TValue(std::string("Cy"))}});
  fixture->report->Print();
  ASSERT_FALSE(fixture->pages.empty());
  EXPECT_NE(fixture->pages[0].document->Document().Text().find("Line 60 Cy"), std::string::npos);
  fixture->pages.clear();
  text.insert(text.size() - 1, "!");
  Rich()->SetRichText(text);
  fixture->report->Print();
  ASSERT_FALSE(fixture->pages.empty());
  EXPECT_NE(fixture->pages[0].document->Document().Text().find("Line 60 Cy!"), std::string::npos);
  fixture->report->SetDataPipeline(nullptr);
}

// Two merged texts stretching side by side: each is merged once, and each
// keeps one document over its pages.
TEST_F(RichTextPages, TwoMergedTextsEachKeepOneDocumentOverTheirPages) {
  cls::Owned<TppListPipeline> data(new TppListPipeline(nullptr));
  data->AddField("CustName");
  data->AddRecord({{"CustName", TppListPipeline::TValue(std::string("Ann"))}});
  fixture->report->SetDataPipeline(data.get());
  std::string text = NumberedLines(60);
  text.insert(text.size() - 1, " <CustName>");
  cls::Owned<TppRichText> second(new TppRichText(nullptr));
  second->SetBand(fixture->detail);
  second->SetmmLeft(42000);
  second->SetmmWidth(36000);
  second->SetStretch(true);
  // Both texts are 36 mm wide, one at 5 mm and one at 42 mm, so they stand side by side in the
  // band.
  Rich()->SetmmWidth(36000);
  for (TppRichText* rich : {Rich(), second.get()}) {
    rich->SetMailMerge(true);
    rich->SetRichText(text);
    text.insert(text.size() - 1, "!");  // the second text is another
  }
  TppReport* report = fixture->report.get();
  report->Print();
  const auto& pages = fixture->pages;
  ASSERT_EQ(pages.size(), 3u);
  // documents follows the page's draw-command order, so this pair holds both texts' documents on
  // page one.
  const auto& first = pages[0].documents;
  ASSERT_EQ(first.size(), 2u);
  EXPECT_NE(first[0], first[1]);
  EXPECT_NE(first[0]->Document().Text().find("Line 60 Ann"), std::string::npos);
  // Every page must hold the very same pair, in the same order.
  for (const TRichPage& page : pages) EXPECT_EQ(page.documents, first);
  second.reset();
  report->SetDataPipeline(nullptr);
}

TEST_F(RichTextPages, DataRichTextFromTheFieldOrTheEvent) {
  cls::Owned<TppListPipeline> data(new TppListPipeline(nullptr));
  data->AddField("Body");
  data->AddRecord({{"Body", TppListPipeline::TValue(std::string("{\\rtf1 from \\b field}"))}});
  fixture->report->SetDataPipeline(data.get());
  cls::Owned<TppDBRichText> db(new TppDBRichText(nullptr));
  db->SetBand(fixture->detail);
  db->SetmmTop(20000);
  db->SetmmWidth(72000);
  db->SetmmHeight(5000);
  db->SetStretch(true);
  db->SetDataPipeline(data.get());
  db->SetDataField("Body");
  fixture->report->Print();
  auto text = [&] {
    std::vector<std::string> all;
    for (auto& page : Printed())
      for (auto& t : page) all.push_back(t.second);
    return all;
  };
  // The bold run prints as its own text operation, so the field's RTF yields two pieces.
  EXPECT_EQ(text(), (std::vector<std::string>{"from ", "field"}));
  struct Handler {
    void Get(cls::TObject*, std::string& t) { t = "by event"; }
  } handler;
  // Once the event is set, its text replaces the field's value.
  db->OnGetRichText = TppRichTextEvent(&handler, &Handler::Get);
  gdi::ClearRecordedJobs();
  fixture->report->Print();
  EXPECT_EQ(text(), std::vector<std::string>{"by event"});
  db.reset();
  fixture->report->SetDataPipeline(nullptr);
}

// A data text is given again on every page it stretches over: its pages
// still share one document.
TEST_F(RichTextPages, AStretchingDataTextSharesOneDocumentToo) {
  cls::Owned<TppListPipeline> data(new TppListPipeline(nullptr));
  data->AddField("Body");
  data->AddRecord({{"Body", TppListPipeline::TValue(NumberedLines(60))}});
  fixture->report->SetDataPipeline(data.get());
  // Hiding the designed text leaves db as the only source of rich-text commands on each page.
  Rich()->SetVisible(false);
  cls::Owned<TppDBRichText> db(new TppDBRichText(nullptr));
  db->SetBand(fixture->detail);
  db->SetmmWidth(72000);
  db->SetmmHeight(10000);
  db->SetStretch(true);
  db->SetDataPipeline(data.get());
  db->SetDataField("Body");
  fixture->report->Print();
  const auto& pages = fixture->pages;
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_EQ(pages[2].end, 478);
  for (const TRichPage& page : pages) EXPECT_EQ(page.document, pages[0].document);
  // A length of 479 shows that each page's document is the whole 60-line text, not just its own
  // slice.
  EXPECT_EQ(pages[0].document->Document().Length(), 479);
  db.reset();
  fixture->report->SetDataPipeline(nullptr);
}

TEST_F(RichTextPages, ScriptingLoadsSavesAndFinds) {
  testing_support::TempRoot root;
  // Each rich-text class resolves to its own describing class.
  ASSERT_EQ(raGetRTTIClass(&TppRichText::StaticClass()), &TraTppCustomRichTextRTTI::Instance());
  ASSERT_EQ(raGetRTTIClass(&TppDBRichText::StaticClass()), &TraTppDBRichTextRTTI::Instance());
  Rich()->SetRichText("{\\rtf1 Dear \\b Name\\b0 , thanks}");
  cls::TMemoryStream saved;
  Rich()->SaveToRTFStream(saved);
  Rich()->SaveToFile("C:\\letter.rtf");
  EXPECT_THROW(Rich()->LoadFromFile("C:\\none.rtf"), cls::EFOpenError);
  // "Dear " takes characters 0 to 4, so "Name" starts at 5. With the last flag set, the same
  // lower-case search finds nothing.
  EXPECT_EQ(Rich()->FindText("name", 0, -1, true, false), 5);
  EXPECT_EQ(Rich()->FindText("name", 0, -1, true, true), -1);
  Rich()->SetRichText("other");
  Rich()->LoadFromFile("C:\\letter.rtf");
  // Loading the saved file replaces "other" and gives back exactly the RTF that SaveToRTFStream
  // wrote, bold run included.
  EXPECT_EQ(Rich()->RichText(), saved.DataString());
  EXPECT_TRUE(Rich()->RichEdit()->Document().FormatAt(5).bold);
}
