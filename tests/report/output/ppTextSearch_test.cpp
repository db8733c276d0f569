/*
 * Tests text search from its helpers up to its highlights: the word delimiters, the default
 * toolbox's finding, replacing and line-height measuring, and the registries for search engines
 * and highlighters. It then covers pages of hits and the list that walks them, and the highlight
 * commands built for plain and rich-text hits. The TextSearch fixture turns deterministic font
 * metrics on for each test and off afterwards, and builds text commands at a fixed page position,
 * so expected offsets follow from byte counts of 10 px each. Hits arrive through FindOccurrences
 * callbacks that take each occurrence. Pages take occurrences and lists take pages, and freeing a
 * hit or a page directly is refused.
 */
#include "report/output/ppTextSearch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/gdi/fonts.h"
#include "report/model/ppUtils.h"

namespace {

// Converts screen pixels to page units, horizontally unless a direction is given; heights use
// ppVertical.
int Mm(double px, TppDirection direction = ppHorizontal) {
  return ConvertToMMThousandths(static_cast<float>(px), utScreenPixels, direction);
}

// A text command in the deterministic font 20 pixels high (a byte is 10
// pixels wide, a Big5 character 20), on a screen bitmap.
class TextSearch : public ::testing::Test {
 protected:
  void SetUp() override {
    gdi::SetDeterministicMetrics(true);
    bitmap_.SetSize(400, 300);
  }
  // Metrics are switched off again so later tests measure real fonts.
  void TearDown() override { gdi::SetDeterministicMetrics(false); }
  // Places the command at left 5000 and top 20000, 200 px wide and 20 px high in page units. A hit
  // after n bytes therefore starts n × 10 px in from the left.
  cls::Owned<TppDrawText> Text(const std::string& text, TppTextAlignment alignment = taLeftJustified) {
    cls::Owned<TppDrawText> t(new TppDrawText(nullptr));
    t->Font()->SetName("Courier New");
    t->Font()->SetHeight(-20);
    t->SetText(text);
    t->SetTextAlignment(alignment);
    t->SetLeft(5000);
    t->SetTop(20000);
    t->SetWidth(Mm(200));
    t->SetHeight(Mm(20, ppVertical));
    return t;
  }
  // The hits the selection highlighter finds: (line, byte position).
  std::vector<std::pair<int, int>> Hits(TppDrawText* text, const std::string& what, bool whole, bool matchCase = false) {
    // A fresh highlighter is made for each call, set up with the requested whole-word and case
    // options.
    TppTextSearchSelectionHighlighter h;
    h.WholeWord = whole;
    h.CaseSensitive = matchCase;
    std::vector<std::pair<int, int>> hits;
    std::map<int, int> perLine;
    h.FindOccurrences(text, what, [&](TppTextSearchOccurrence* o) {
      // Numbered from 1 in each line.
      EXPECT_EQ(o->OccurrenceNumber, ++perLine[o->LineNumber]);
      hits.emplace_back(o->LineNumber, o->BytePosition);
      // Each occurrence is freed once its line and byte position are recorded.
      o->Free();
      return true;
    });
    return hits;
  }
  // Builds a canvas scale on the fixture's bitmap, with the same factor on both axes.
  TppCanvasScale Scale(double s) { return TppCanvasScale{&bitmap_.Canvas(), s, s}; }
  gdi::TBitmap bitmap_;
};

using Hit = std::pair<int, int>;

}  // namespace

// The preview's layer registers the settings and their enumerations.
TEST(PreviewFormSettings, PublishedAndKnownByName) {
  ASSERT_NE(FindEnumType("TppZoomSettingType"), nullptr);
  EXPECT_EQ(FindEnumType("TppZoomSettingType")->EnumNames.at(3), "zsPercentage");
  ASSERT_NE(FindEnumType("TWindowState"), nullptr);
  EXPECT_EQ(FindEnumType("TWindowState")->EnumNames.at(2), "wsMaximized");
  EXPECT_EQ(cls::FindClass("TppTextSearchSettings"), &TppTextSearchSettings::StaticClass());
  EXPECT_EQ(cls::FindClass("TppPreviewFormSettings"), &TppPreviewFormSettings::StaticClass());
  // The published setter (what a stream uses) clamps and leaves the setting.
  cls::Owned<TppPreviewFormSettings> s(new TppPreviewFormSettings);
  s->SetZoomSetting(zsPageWidth);
  // 1000 is clamped to 250 and -3 to 25, and the page-width zoom setting stays as it was.
  cls::SetOrdProp(s.get(), "ZoomPercentage", 1000);
  EXPECT_EQ(s->ZoomPercentage(), 250);
  EXPECT_EQ(s->ZoomSetting(), zsPageWidth);
  cls::SetOrdProp(s.get(), "ZoomPercentage", -3);
  EXPECT_EQ(s->ZoomPercentage(), 25);
}

// ---- toolbox ----

TEST(TextSearchToolbox, ThirtyOneByteDelimitersWithTheSpaceFirst) {
  const cls::TStringList& d = WordDelimiters();
  // Every entry is one printable, non-alphanumeric byte, and no entry repeats.
  ASSERT_EQ(d.Count(), 30);
  EXPECT_EQ(d.Strings(0), " ");
  EXPECT_EQ(d.Strings(11), "@");
  EXPECT_EQ(d.Strings(29), "\\");
  std::set<std::string> distinct;
  for (int i = 0; i < d.Count(); ++i) {
    EXPECT_EQ(d.Strings(i).size(), 1u);
    unsigned char c = static_cast<unsigned char>(d.Strings(i)[0]);
    EXPECT_TRUE(c >= 0x20 && c < 0x7F && !std::isalnum(c)) << i;
    distinct.insert(d.Strings(i));
  }
  EXPECT_EQ(distinct.size(), 30u);
}

TEST(TextSearchToolbox, FindSearchTextAnswersOneBasedPositions) {
  const TppTextSearchToolbox& t = TppTextSearchToolboxRegistry::GetToolbox();
  int position = -1;
  // Positions are one-based: "cat" starts at the 5th character of "the cat sat". The same value is
  // returned and stored in position.
  EXPECT_EQ(t.FindSearchText("the cat sat", "cat", position, true, false), 5);
  EXPECT_EQ(position, 5);
  // With whole words on, both halves of "catcat" are rejected, so the hit is the standalone word
  // at 8.
  EXPECT_EQ(t.FindSearchText("catcat cat", "cat", position, true, false), 8);
  // The last argument starts the search at position 2, which passes over the match at 1.
  EXPECT_EQ(t.FindSearchText("cat cat", "cat", position, true, false, 2), 5);
  // "cat" inside "scat" is not a whole word, so the result is 0 and position is reset to 0.
  EXPECT_EQ(t.FindSearchText("scat", "cat", position, true, false), 0);
  EXPECT_EQ(position, 0);
  // A delimiter searched for itself is still found.
  EXPECT_EQ(t.FindSearchText("a,b", ",", position, true, false), 2);
  // An empty search text gives 0.
  EXPECT_EQ(t.FindSearchText("anything", "", position, false, false), 0);
  // With both flags set every case variant is replaced; with both clear only the exact-case match
  // changes.
  EXPECT_EQ(t.ReplaceText("Cat cat CAT", "cat", "dog", true, true), "dog dog dog");
  EXPECT_EQ(t.ReplaceText("Cat cat CAT", "cat", "dog", false, false), "Cat dog CAT");
  // A multibyte character is replaced whole.
  EXPECT_EQ(t.ReplaceText("文中文", "中", "-", true, true), "文-文");

  // Another toolbox serves while registered.
  struct TFixed : TppTextSearchToolbox {
    // Overrides only FindSearchText and always answers 42.
    int FindSearchText(const std::string&, const std::string&, int& position, bool, bool, int) const override {
      return position = 42;
    }
  } fixed;
  TppTextSearchToolboxRegistry::RegisterToolboxClass(&fixed);
  EXPECT_EQ(TppTextSearchToolboxRegistry::GetToolbox().FindSearchText("", "", position, false, false), 42);
  TppTextSearchToolboxRegistry::UnregisterToolboxClass();
  // After unregistering, GetToolbox falls back to the default.
  EXPECT_EQ(&TppTextSearchToolboxRegistry::GetToolbox(), &TppTextSearchToolbox::Default());
  // Registers the default again so later tests find a registered toolbox.
  TppTextSearchToolboxRegistry::RegisterToolboxClass(&TppTextSearchToolbox::Default());
}

TEST_F(TextSearch, LineHeightIsInPageUnitsAtEveryZoom) {
  const TppTextSearchToolbox& t = TppTextSearchToolboxRegistry::GetToolbox();
  auto text = Text("x");
  // Measuring without a canvas throws.
  EXPECT_THROW(t.CalculateLineHeight(text.get(), nullptr, 1), ESearchError);
  const int32_t at100 = t.CalculateLineHeight(text.get(), &bitmap_.Canvas(), 1.0);
  // At zoom 1 the line height is the font's 20 px in page units.
  EXPECT_EQ(at100, Mm(20, ppVertical));
  // At zoom 2 and 0.5 the result stays in page units, within 1 px and 2 px respectively after
  // rounding.
  EXPECT_NEAR(t.CalculateLineHeight(text.get(), &bitmap_.Canvas(), 2.0), at100, Mm(1, ppVertical));
  EXPECT_NEAR(t.CalculateLineHeight(text.get(), &bitmap_.Canvas(), 0.5), at100, Mm(2, ppVertical));
  // A memo's lines share its height when they are near the font's.
  text->SetIsMemo(true);
  text->SetHeight(Mm(63, ppVertical));
  cls::TStringList lines;
  lines.SetText("a\r\nb\r\nc");
  text->SetWrappedText(&lines);
  // 63 px over three lines is 21 px a line, close enough to the font's 20 that 21 is used.
  EXPECT_EQ(t.CalculateLineHeight(text.get(), &bitmap_.Canvas(), 1.0), Mm(21, ppVertical));
  // The measurement borrows the canvas font and must restore the bitmap's default afterwards.
  EXPECT_EQ(bitmap_.Canvas().Font.Name(), "MS Sans Serif");  // the canvas font is put back
}

// ---- engine registry ----

namespace {
// Engine class named "Test Search"; TEngineB inherits the same name through ClassEngineName.
class TEngineA : public TppCommunicator {
  CLS_DECLARE_CLASS(TEngineA, TppCommunicator)
 public:
  using TppCommunicator::TppCommunicator;
  static std::string ClassEngineName() { return "Test Search"; }
};
class TEngineB : public TEngineA {
  CLS_DECLARE_CLASS(TEngineB, TEngineA)
 public:
  using TEngineA::TEngineA;
};
CLS_IMPLEMENT_COMPONENT(TEngineA)
CLS_IMPLEMENT_COMPONENT(TEngineB)
}  // namespace

TEST(TextSearchEngineRegistry, OneEntryPerClassAndTheLastOfANameWins) {
  TppTextSearchEngineRegistry::Register<TEngineA>();
  // Registering the same class twice keeps one entry.
  TppTextSearchEngineRegistry::Register<TEngineA>();
  EXPECT_EQ(TppTextSearchEngineRegistry::FindEngineClass("Test Search"), &TEngineA::StaticClass());
  // A later class with the same name takes the name over.
  TppTextSearchEngineRegistry::Register<TEngineB>();
  EXPECT_EQ(TppTextSearchEngineRegistry::FindEngineClass("Test Search"), &TEngineB::StaticClass());
  // Unregistering B makes A answer to the name again.
  TppTextSearchEngineRegistry::UnRegister(&TEngineB::StaticClass());
  EXPECT_EQ(TppTextSearchEngineRegistry::FindEngineClass("Test Search"), &TEngineA::StaticClass());
  // Names are matched case-sensitively.
  EXPECT_EQ(TppTextSearchEngineRegistry::FindEngineClass("test search"), nullptr);
  TppTextSearchEngineRegistry::UnRegister(&TEngineA::StaticClass());
  EXPECT_EQ(TppTextSearchEngineRegistry::FindEngineClass("Test Search"), nullptr);
  // An empty class and a null class are both refused.
  EXPECT_THROW(TppTextSearchEngineRegistry::Register(TppTextSearchEngineClass{}), ESearchError);
  EXPECT_THROW(TppTextSearchEngineRegistry::UnRegister(nullptr), ESearchError);
}

// ---- pages of hits ----

namespace {
// Sets only Top and SortLeft, the two fields that sorting uses.
TppTextSearchOccurrence* Occurrence(int32_t top, int32_t sortLeft) {
  auto* o = new TppTextSearchOccurrence;
  o->Top = top;
  o->SortLeft = sortLeft;
  return o;
}
}  // namespace

TEST(TextSearchPages, HitsReadTopToBottomThenLeftToRight) {
  cls::Owned<TppTextSearchPage> page(new TppTextSearchPage);
  page->AddOccurrence(Occurrence(30000, 50001));
  page->AddOccurrence(Occurrence(20000, 90002));
  page->AddOccurrence(Occurrence(30000, 10001));
  page->AddOccurrence(Occurrence(20000, 10001));
  // Orders hits by Top, then by SortLeft within equal tops.
  page->Sort();
  std::vector<std::pair<int32_t, int32_t>> order;
  for (int i = 0; i < page->Count(); ++i)
    order.emplace_back(page->GetDrawCommandForIndex(i)->Top, page->GetDrawCommandForIndex(i)->SortLeft);
  EXPECT_EQ(order, (std::vector<std::pair<int32_t, int32_t>>{{20000, 10001}, {20000, 90002}, {30000, 10001}, {30000, 50001}}));
  cls::Owned<TppTextSearchOccurrence> wide(Occurrence(5, 123456789));
  // Top is padded to 8 digits and SortLeft is cut to its last 8: 5 gives "00000005" and 123456789
  // gives "23456789".
  EXPECT_EQ(wide->SortKey(), "0000000523456789");
  // Indexes outside 0 to Count - 1 throw.
  EXPECT_THROW(page->GetDrawCommandForIndex(4), ESearchError);
  EXPECT_THROW(page->GetDrawCommandForIndex(-1), ESearchError);
  // Only the page frees its hits; a refused free leaves the hit whole.
  TppTextSearchOccurrence* first = page->GetDrawCommandForIndex(0);
  try {
    // A hit held by a page throws when freed directly.
    first->Free();
    FAIL();
  } catch (const ESearchError& e) {
    EXPECT_STREQ(e.what(), "TppTextSearchPage.Notify: Cannot free draw command info from page.");
  }
  EXPECT_EQ(page->GetDrawCommandForIndex(0)->Top, 20000);
}

TEST(TextSearchPages, TheListWalksEveryHitAcrossPages) {
  cls::Owned<TppTextSearchPageList> list(new TppTextSearchPageList);
  // An empty list has current index -1, First fails, and asking for its last page throws.
  EXPECT_EQ(list->CurrentPageIndex(), -1);
  EXPECT_FALSE(list->First());
  EXPECT_THROW(list->LastTextSearchPage(), ESearchError);
  for (int32_t pageNo : {1, 2, 5}) {
    auto* page = new TppTextSearchPage;
    page->PageNo = pageNo;
    // Pages 1 and 2 get two hits each and page 5 gets one, five hits in all.
    for (int i = 0; i < (pageNo == 5 ? 1 : 2); ++i) page->AddOccurrence(Occurrence(i * 1000, 0));
    list->Add(page);
  }
  EXPECT_EQ(list->OccurrenceCount(), 5);
  EXPECT_EQ(list->HighestPageNo(), 5);
  ASSERT_TRUE(list->First());
  // SearchIndex numbers the hits across pages in page order.
  std::vector<int> indexes{list->SearchIndex()};
  while (list->Next()) indexes.push_back(list->SearchIndex());
  EXPECT_EQ(indexes, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_TRUE(list->IsLast());
  EXPECT_EQ(list->CurrentPage()->PageNo, 5);
  // Prior from page 5's only hit lands on page 2's second hit.
  ASSERT_TRUE(list->Prior());
  EXPECT_EQ(list->CurrentPage()->PageNo, 2);
  EXPECT_EQ(list->CurrentOccurrenceIndex(), 1);
  // GotoPage moves to the page's first hit, so Prior from page 1 has nowhere to go.
  list->GotoPage(1);
  EXPECT_EQ(list->SearchIndex(), 0);
  EXPECT_FALSE(list->Prior());
  // Indexes 0 and 1 are on page 1 and 2 and 3 on page 2, so index 3 is page 2's hit 1.
  list->ResetSearchIndex(3);
  EXPECT_EQ(list->CurrentPage()->PageNo, 2);
  EXPECT_EQ(list->CurrentOccurrenceIndex(), 1);
  try {
    // Page number 3 is not in the list, so GotoPage throws.
    list->GotoPage(3);
    FAIL();
  } catch (const ESearchError& e) {
    EXPECT_STREQ(e.what(), "TppTextSearchPageList.GotoPage: Cannot find the 3 in the list of page info objects of (1-3).");
  }
  try {
    // Index 5 is one past the last hit.
    list->ResetSearchIndex(5);
    FAIL();
  } catch (const ESearchError& e) {
    EXPECT_STREQ(e.what(), "TppTextSearchPageList.ResetSearchIndex: Cannot find the search index in the page range: 5");
  }
  // A page held by the list is also refused a direct free, and the count stays 3.
  EXPECT_THROW(list->LastTextSearchPage()->Free(), ESearchError);
  EXPECT_EQ(list->Count(), 3);
  list->Clear();
  EXPECT_EQ(list->Count(), 0);
  // Clear resets the search index to -1.
  EXPECT_EQ(list->SearchIndex(), -1);
}

// Pages added in any order, between random moves: the list keeps page
// order, the current hit stays the same hit, and its index is its place
// among the hits in page order.
TEST(TextSearchPages, PagesAddedOutOfOrderKeepPageOrderAndTheCurrentHit) {
  // A fixed seed keeps the 200 runs reproducible.
  std::mt19937 random(6203);
  for (int run = 0; run < 200; ++run) {
    cls::Owned<TppTextSearchPageList> list(new TppTextSearchPageList);
    std::map<int32_t, int> model;  // page number -> hits
    std::vector<int32_t> numbers;
    for (int32_t n = 1; n <= 30; ++n) numbers.push_back(n);
    std::shuffle(numbers.begin(), numbers.end(), random);
    // Keeps 1 to 12 distinct page numbers out of 1 to 30, in shuffled order.
    numbers.resize(1 + random() % 12);
    for (int32_t pageNo : numbers) {
      // The current hit is recorded before the add, since adding a page must not move it.
      const TppTextSearchOccurrence* before = list->CurrentOccurrence();
      auto* page = new TppTextSearchPage;
      page->PageNo = pageNo;
      for (int i = 1 + static_cast<int>(random() % 3); i > 0; --i) page->AddOccurrence(Occurrence(i * 1000, 0));
      list->Add(page);
      model[pageNo] = page->Count();
      ASSERT_EQ(list->CurrentOccurrence(), before);
      // Makes 0 to 3 random moves; moves at either end may fail, and their results are ignored.
      for (unsigned moves = random() % 4; moves > 0; --moves) (void)(random() % 2 ? list->Next() : list->Prior());
      std::vector<int32_t> order;
      for (int i = 0; i < list->Count(); ++i) order.push_back(list->Pages(i)->PageNo);
      std::vector<int32_t> sorted;
      for (const auto& [n, hits] : model) sorted.push_back(n);
      ASSERT_EQ(order, sorted);
      // The expected index is the hit's place on its page plus the hits on every earlier page, or
      // -1 when nothing is current.
      int index = -1;
      if (list->CurrentOccurrence()) {
        index = list->CurrentOccurrenceIndex();
        for (const auto& [n, hits] : model)
          if (n < list->CurrentPage()->PageNo) index += hits;
      }
      ASSERT_EQ(list->SearchIndex(), index) << "run " << run;
    }
    // After Last, the index is the final hit's, and ResetSearchIndex(0) goes to the lowest page
    // number.
    ASSERT_TRUE(list->Last());
    EXPECT_EQ(list->SearchIndex(), list->OccurrenceCount() - 1);
    list->ResetSearchIndex(0);
    EXPECT_EQ(list->CurrentPage()->PageNo, model.begin()->first);
  }
}

// ---- highlighters ----

namespace {
// A highlighter subclass with no code of its own, registered below for TppDrawCalc only.
class TSpecialHighlighter : public TppTextSearchDrawCommandHighlighter {
  CLS_DECLARE_CLASS(TSpecialHighlighter, TppTextSearchDrawCommandHighlighter)
};
CLS_IMPLEMENT_CLASS(TSpecialHighlighter)
}  // namespace

TEST(TextSearchHighlighters, TheMostDerivedRegisteredClassWinsAndEachHighlighterIsMadeOnce) {
  using R = TppTextSearchHighlightRegistryList;
  TppTextSearchDrawCommandHighlighter* text = R::FindHighlighter(&TppDrawText::StaticClass());
  ASSERT_TRUE(cls::ObjectIs<TppTextSearchSelectionHighlighter>(text));
  // TppDrawCalc is expected to get the very instance found for TppDrawText, so each highlighter is
  // made once.
  EXPECT_EQ(R::FindHighlighter(&TppDrawCalc::StaticClass()), text);
  EXPECT_TRUE(cls::ObjectIs<TppTextSearchRichTextHighlighter>(R::FindHighlighter(&TppDrawRichText::StaticClass())));
  // The new registration applies to TppDrawCalc only; TppDrawVar still gets the text highlighter.
  R::Register<TSpecialHighlighter>(&TppDrawCalc::StaticClass());
  EXPECT_TRUE(cls::ObjectIs<TSpecialHighlighter>(R::FindHighlighter(&TppDrawCalc::StaticClass())));
  EXPECT_EQ(R::FindHighlighter(&TppDrawVar::StaticClass()), text);
  // Unregistering restores the text highlighter for TppDrawCalc.
  R::UnRegister(&TppDrawCalc::StaticClass());
  EXPECT_EQ(R::FindHighlighter(&TppDrawCalc::StaticClass()), text);
  cls::Owned<TppDrawLine> line(new TppDrawLine(nullptr));
  try {
    // A line command has no highlighter class, so the lookup throws with the class name.
    R::GetHighlighterForDrawCommand(line.get());
    FAIL();
  } catch (const ESearchError& e) {
    EXPECT_STREQ(e.what(),
                 "TppTextSearchHighlightRegistry.GetHighlighterForDrawCommand: Unable to find highlighter class for: "
                 "TppDrawLine.");
  }
}

TEST_F(TextSearch, TheTextHighlighterFindsEachHitOnceInEveryLine) {
  auto text = Text("catcat cat");
  // Without whole words every start is found, at 1, 4 and 8; with them only the standalone "cat"
  // at 8.
  EXPECT_EQ(Hits(text.get(), "cat", false), (std::vector<Hit>{{1, 1}, {1, 4}, {1, 8}}));
  EXPECT_EQ(Hits(text.get(), "cat", true), (std::vector<Hit>{{1, 8}}));
  text->SetText("aaaa");
  // After each hit the search resumes past it, so "aa" in "aaaa" is found at 1 and 3, not at 2.
  EXPECT_EQ(Hits(text.get(), "aa", false), (std::vector<Hit>{{1, 1}, {1, 3}}));
  EXPECT_TRUE(Hits(text.get(), "", false).empty());
  // A memo's wrapped lines, numbered from 1.
  text->SetIsMemo(true);
  cls::TStringList lines;
  lines.SetText("the cat\r\nno\r\ncat cat");
  text->SetWrappedText(&lines);
  EXPECT_EQ(Hits(text.get(), "CAT", true), (std::vector<Hit>{{1, 5}, {3, 1}, {3, 5}}));
  EXPECT_TRUE(Hits(text.get(), "CAT", true, true).empty());
}

TEST_F(TextSearch, ATextHighlightCoversTheHitInPageUnitsAtEveryZoom) {
  TppTextSearchSelectionHighlighter h;
  auto text = Text("ab cat de");
  TppTextSearchOccurrence o;
  o.LineNumber = 1;
  o.BytePosition = 4;
  // A null command, a null occurrence, a scale with no canvas and a non-text command each throw.
  EXPECT_THROW(h.CreateHighlight(nullptr, &o, Scale(1), "cat"), ESearchHighlightError);
  EXPECT_THROW(h.CreateHighlight(text.get(), nullptr, Scale(1), "cat"), ESearchHighlightError);
  EXPECT_THROW(h.CreateHighlight(text.get(), &o, TppCanvasScale{}, "cat"), ESearchHighlightError);
  cls::Owned<TppDrawLine> line(new TppDrawLine(nullptr));
  EXPECT_THROW(h.CreateHighlight(line.get(), &o, Scale(1), "cat"), ESearchHighlightError);

  for (double zoom : {1.0, 2.0}) {
    // CreateHighlight returns a new command, which is owned here.
    cls::Owned<TppDrawText> hl(cls::ObjectAs<TppDrawText>(h.CreateHighlight(text.get(), &o, Scale(zoom), "cat")));
    ASSERT_TRUE(hl) << zoom;
    EXPECT_EQ(hl->Text(), "cat");
    EXPECT_EQ(hl->Color(), gdi::clHighlight);
    EXPECT_EQ(hl->Font()->Color(), gdi::clHighlightText);
    EXPECT_FALSE(hl->Transparent());
    // "ab " is 3 bytes, so the hit starts 30 px in; the width is the 30 px of "cat" plus 100 page
    // units. Both stay in page units at either zoom.
    EXPECT_NEAR(hl->Left(), 5000 + Mm(30), Mm(1)) << zoom;
    EXPECT_NEAR(hl->Width(), Mm(30) + 100, Mm(1)) << zoom;
    EXPECT_EQ(hl->Top(), 20000);
    EXPECT_NEAR(hl->Height(), Mm(20, ppVertical), Mm(1, ppVertical));
  }
  // Right: the command's width less the hit and what follows; centred: the
  // spare width halved after the text before.
  text->SetTextAlignment(taRightJustified);
  cls::Owned<TppDrawCommand> right(h.CreateHighlight(text.get(), &o, Scale(1), "cat"));
  // 200 px less 30 for "cat" and 30 for " de" puts the hit 140 px in.
  EXPECT_EQ(right->Left(), 5000 + Mm(200 - 30 - 30));
  text->SetTextAlignment(taCentered);
  cls::Owned<TppDrawCommand> centred(h.CreateHighlight(text.get(), &o, Scale(1), "cat"));
  EXPECT_EQ(centred->Left(), 5000 + Mm(30 + 54));  // 30 + round(110 / 2 - 0.5), halves to even
  // A memo's third line sits two line heights down.
  text->SetTextAlignment(taLeftJustified);
  text->SetIsMemo(true);
  cls::TStringList lines;
  lines.SetText("x\r\ny\r\nab cat");
  text->SetWrappedText(&lines);
  text->SetHeight(Mm(60, ppVertical));
  o.LineNumber = 3;
  cls::Owned<TppDrawCommand> third(h.CreateHighlight(text.get(), &o, Scale(1), "cat"));
  EXPECT_EQ(third->Top(), 20000 + 2 * Mm(20, ppVertical));
}

// A search of another text run while a hit is taken (another preview's,
// through the messages pumped then) leaves the first search's hits its own.
TEST_F(TextSearch, ASearchRunWhileAHitIsTakenLeavesTheFirstSearchItsOwnText) {
  cls::Owned<TppDrawRichText> rich(new TppDrawRichText(nullptr)), other(new TppDrawRichText(nullptr));
  rich->SetRichText("{\\rtf1\\ansi one cat\\par two cat cat}");
  other->SetRichText("{\\rtf1\\ansi cat and cat, and more text and more}");
  TppTextSearchRichTextHighlighter h;
  std::vector<int> outer, inner;
  auto keep = [](std::vector<int>& into) {
    return [&into](TppTextSearchOccurrence* o) {
      into.push_back(o->TextPosition);
      delete o;
      return true;
    };
  };
  h.FindOccurrences(rich.get(), "cat", [&](TppTextSearchOccurrence* o) {
    // The nested search runs on the first outer hit only and must not disturb the outer search's
    // text or positions.
    if (outer.empty()) h.FindOccurrences(other.get(), "cat", keep(inner));
    return keep(outer)(o);
  });
  // Characters are counted with the paragraph end as one: "one " fills 0 to 3, the paragraph end
  // is 7 and "two " is 8 to 11, so the hits are at 4, 12 and 16.
  EXPECT_EQ(outer, (std::vector<int>{4, 12, 16}));
  // In the other text, "cat" starts at 0 and again after "cat and ", at 8.
  EXPECT_EQ(inner, (std::vector<int>{0, 8}));
}

TEST_F(TextSearch, ARichTextHighlightIsACopyWithTheHitOnTheHighlightBackground) {
  cls::Owned<TppDrawRichText> rich(new TppDrawRichText(nullptr));
  const std::string rtf = "{\\rtf1\\ansi\\ansicpg950 one cat\\par two \\'a4\\'e5 cat cats}";
  rich->SetRichText(rtf);
  TppTextSearchRichTextHighlighter h;
  h.WholeWord = true;
  std::vector<int> positions;
  std::vector<cls::Owned<TppTextSearchOccurrence>> hits;
  // Each occurrence is kept in an Owned, so the test frees them all at its end.
  h.FindOccurrences(rich.get(), "cat", [&](TppTextSearchOccurrence* o) {
    positions.push_back(o->TextPosition);
    hits.emplace_back(o);
    return true;
  });
  // "one cat\rtwo 文 cat cats": characters, the paragraph end counted once.
  EXPECT_EQ(positions, (std::vector<int>{4, 14}));
  // Builds the highlight for the second hit, at character 14.
  cls::Owned<TppDrawCommand> copy(h.CreateHighlight(rich.get(), hits[1].get(), Scale(1), "cat"));
  auto* highlight = cls::ObjectAs<TppDrawRichText>(copy.get());
  ASSERT_TRUE(highlight);
  EXPECT_EQ(hits[1]->Color(), gdi::clNone);  // the hit had no background
  richedit::Document doc;
  doc.Load(highlight->RichText());
  // Characters 14 to 16, the three letters of the hit, get a background; 17 and the first hit at 4
  // do not.
  EXPECT_TRUE(doc.FormatAt(14).back.has_value());
  EXPECT_TRUE(doc.FormatAt(16).back.has_value());
  EXPECT_FALSE(doc.FormatAt(17).back.has_value());
  EXPECT_FALSE(doc.FormatAt(4).back.has_value());
  // A plain text command handed to the rich-text highlighter throws.
  EXPECT_THROW(h.CreateHighlight(Text("x").get(), hits[0].get(), Scale(1), "cat"), ESearchHighlightError);
}
