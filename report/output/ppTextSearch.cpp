/*
 * Finds search text in report draw commands and builds draw commands that highlight each hit. A
 * toolbox finds, measures and replaces text; it sits with search engines and highlighters in
 * registries guarded by one mutex. A highlighter's FindOccurrences hands each new occurrence to a
 * callback. Pages hold occurrences and sort them by position, and a page list keeps pages in
 * page-number order with a cursor over every hit. CreateHighlight then turns one occurrence into a
 * draw command drawn over it. GetHighlighterForDrawCommand throws until ppRegisterTextSearchUnit
 * or Register has added a highlighter for the command's class.
 */
#include "report/output/ppTextSearch.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include "platform/gdi/gdi.h"
#include "platform/richedit/match.h"
#include "report/model/ppUtils.h"
#include "report/output/ppPlainText.h"

CLS_IMPLEMENT_CLASS(TppTextSearchToolbox)
CLS_IMPLEMENT_CLASS(TppTextSearchOccurrence)
CLS_IMPLEMENT_CLASS(TppTextSearchPage)
CLS_IMPLEMENT_CLASS(TppTextSearchPageList)
CLS_IMPLEMENT_CLASS(TppTextSearchDrawCommandHighlighter)
CLS_IMPLEMENT_CLASS(TppTextSearchSelectionHighlighter)
CLS_IMPLEMENT_CLASS(TppTextSearchRichTextHighlighter)

namespace {

// It is not recursive, so code run while it is held, such as a highlighter factory in
// FindHighlighter, must not call back into these registries.
std::mutex g_mutex;  // the registries below

// Not owned here; while it is null, GetToolbox hands out the default toolbox.
const TppTextSearchToolbox* g_toolbox = nullptr;

// A function-local static, so the list exists on first use whatever the order of static
// initialisation; it is filled only through MakeDelimiters.
cls::TStringList& DelimiterList() {
  static cls::TStringList list;
  return list;
}
std::once_flag g_delimitersMade;

// call_once fills the list exactly once, even with concurrent callers, and always from the default
// toolbox, never from one registered later.
void MakeDelimiters() {
  std::call_once(g_delimitersMade, [] { TppTextSearchToolbox::Default().FillDelimiters(&DelimiterList()); });
}

// The single-byte delimiters of the list, as the matcher takes them; the
// list is made once and never changes.
const std::string& DelimiterBytes() {
  static const std::string bytes = [] {
    std::string b;
    // With the default fill every entry is one character long and so is kept.
    for (int i = 0; i < WordDelimiters().Count(); ++i)
      if (WordDelimiters().Strings(i).size() == 1) b += WordDelimiters().Strings(i);
    return b;
  }();
  return bytes;
}

// Registered engines in registration order; Register keeps at most one entry per Class.
std::vector<TppTextSearchEngineClass>& Engines() {
  static std::vector<TppTextSearchEngineClass> v;
  return v;
}

// Links a draw command class to the highlighter used for it; Register keeps at most one entry per
// DrawCommandClass.
struct HighlightEntry {
  cls::TClass DrawCommandClass;
  cls::TClass HighlighterClass;
  TppTextSearchHighlightRegistryList::Factory Create;
};
std::vector<HighlightEntry>& Highlighters() {
  static std::vector<HighlightEntry> v;
  return v;
}
// One shared highlighter per highlighter class, made on first lookup. Two draw command classes
// registered with the same highlighter class share the instance made by whichever factory ran
// first.
std::map<cls::TClass, std::unique_ptr<TppTextSearchDrawCommandHighlighter, cls::TFreeObject>>& Instances() {
  static std::map<cls::TClass, std::unique_ptr<TppTextSearchDrawCommandHighlighter, cls::TFreeObject>> m;
  return m;
}

// Screen pixels of the page at 100 % to thousandths of a millimetre.
int32_t PixelsToMM(double pixels, TppDirection direction) {
  return ConvertToMMThousandths(static_cast<float>(pixels), utScreenPixels, direction);
}

// The command's font on CANVAS for SCALE, put back when it goes.
class TppZoomedFont {
 public:
  // Saves a copy of the canvas font, then sets the command's font with its TrueType name and its
  // height scaled. A height that rounds to zero becomes -1, so the zoomed font never has a zero
  // height.
  TppZoomedFont(gdi::TCanvas* canvas, const gdi::TFont& font, double scale) : canvas_(canvas), saved_(canvas->Font) {
    canvas->Font.Assign(font);
    canvas->Font.SetName(GetTrueTypeFontName(font.Name()));
    int height = static_cast<int>(ppNint(font.Height() * scale));
    canvas->Font.SetHeight(height == 0 ? -1 : height);
  }
  // Restores the saved font even when measuring throws; copying is deleted so it is restored only
  // once.
  ~TppZoomedFont() { canvas_->Font.Assign(saved_); }
  TppZoomedFont(const TppZoomedFont&) = delete;
  TppZoomedFont& operator=(const TppZoomedFont&) = delete;

 private:
  gdi::TCanvas* canvas_;
  gdi::TFont saved_;
};

}  // namespace

// ---- toolbox ----

const TppTextSearchToolbox& TppTextSearchToolbox::Default() {
  // Built once on first call; it is the fallback toolbox and the source of the delimiter list.
  static const TppTextSearchToolbox toolbox;
  return toolbox;
}

void TppTextSearchToolbox::FillDelimiters(cls::TStringList* list) const {
  list->Clear();
  for (char c : richedit::kWordDelimiters) list->Add(std::string(1, c));
}

// Returns one line's height in thousandths of a millimetre at 100 %. It measures the font at
// SCALE, adds leading, and snaps to the height the command gives each line when the two differ by
// at most 10 %.
int32_t TppTextSearchToolbox::CalculateLineHeight(TppDrawText* drawText, gdi::TCanvas* canvas, double scale) const {
  if (!canvas)
    throw ESearchError("TppTextMetrics.CalculateLineHeight: Must assign current canvas before calling this routine.");
  // The canvas check comes first, so a missing canvas throws even for a null command or a zero
  // scale.
  if (!drawText || scale <= 0) return 0;
  TppZoomedFont font(canvas, *drawText->Font(), scale);
  canvas->RequireState();
  win::TEXTMETRICA tm{};
  win::GetTextMetricsA(canvas->Handle(), &tm);
  double lineHeight = tm.tmHeight;
  // A memo uses its own leading from the command; other text uses the font's external leading.
  if (drawText->IsMemo())
    lineHeight += ConvertFromMMThousandths(drawText->Leading(), utScreenPixels, ppVertical);
  else
    lineHeight += tm.tmExternalLeading;
  // The command's height in screen pixels at this scale. A memo divides it by its wrapped line
  // count; other text compares it whole. Example: tmHeight 16 plus leading 2 is 18; a memo 57
  // pixels tall with 3 lines gives 19 a line; |19-18|/18 is about 0.056, so 19 is used.
  const double screenHeight = ConvertFromMMThousandths(drawText->Height(), utScreenPixels, ppVertical) * scale;
  const int lines = drawText->WrappedText()->Count();
  double perLine = drawText->IsMemo() && lines > 0 ? ppNint(screenHeight / lines) : screenHeight;
  if (lineHeight > 0 && std::fabs(perLine - lineHeight) / lineHeight <= 0.1) lineHeight = perLine;
  return PixelsToMM(lineHeight / scale, ppVertical);
}

// Measures with whatever font is on the canvas and with no tab stops, so callers set the font
// first.
int TppTextSearchToolbox::GetTextWidth(gdi::TCanvas* canvas, const std::string& text) const {
  if (!canvas) return 0;
  TppTabPositions none{};
  return TppPlainText::GetTabbedTextWidth(*canvas, text, none, 0);
}

// Positions are 1-based and 0 means no hit, both in START and in the result. Example: "a cat" with
// "cat" from start 1 searches from byte 0, finds byte 2 and returns 3.
int TppTextSearchToolbox::FindSearchText(const std::string& text, const std::string& searchText, int& position,
                                         bool wholeWord, bool caseSensitive, int start) const {
  size_t from = start > 1 ? static_cast<size_t>(start - 1) : 0;
  size_t at = richedit::FindText(text, searchText, from, std::string::npos, wholeWord, caseSensitive, DelimiterBytes());
  position = at == std::string::npos ? 0 : static_cast<int>(at) + 1;
  return position;
}

// Returns -1 when there is no control, otherwise the control's own result.
int TppTextSearchToolbox::FindRichText(ui::TRichEdit* richEdit, const std::string& text, int start, int length,
                                       ui::TSearchTypes options) const {
  return richEdit ? richEdit->FindText(text, start, length, options) : -1;
}

// Replaces matches left to right, resuming after each replaced span, so matches never overlap.
// Example: "aXbX", "X" to "YY" with replaceAll gives "aYYbYY", and without it "aYYbX". Matching
// ignores word boundaries.
std::string TppTextSearchToolbox::ReplaceText(const std::string& text, const std::string& oldText,
                                              const std::string& newText, bool ignoreCase, bool replaceAll) const {
  std::string result;
  size_t from = 0;
  for (;;) {
    size_t at = richedit::FindText(text, oldText, from, std::string::npos, false, !ignoreCase);
    if (at == std::string::npos) break;
    result.append(text, from, at - from);
    result += newText;
    from = at + oldText.size();
    if (!replaceAll) break;
  }
  result.append(text, from, std::string::npos);
  return result;
}

// Only the pointer is kept, so the toolbox must outlive its registration.
void TppTextSearchToolboxRegistry::RegisterToolboxClass(const TppTextSearchToolbox* toolbox) {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_toolbox = toolbox;
}

void TppTextSearchToolboxRegistry::UnregisterToolboxClass() {
  std::lock_guard<std::mutex> lock(g_mutex);
  g_toolbox = nullptr;
}

// The reference is used after the lock is released, so a registered toolbox must stay alive while
// any caller holds it.
const TppTextSearchToolbox& TppTextSearchToolboxRegistry::GetToolbox() {
  MakeDelimiters();
  std::lock_guard<std::mutex> lock(g_mutex);
  return g_toolbox ? *g_toolbox : TppTextSearchToolbox::Default();
}

const cls::TStringList& WordDelimiters() {
  MakeDelimiters();
  return DelimiterList();
}

// ---- engine registry ----

void TppTextSearchEngineRegistry::Register(const TppTextSearchEngineClass& engineClass) {
  // EngineName is called by FindEngineClass, so it must be set. A second registration of a Class
  // is ignored and the first kept.
  if (!engineClass.Class || !engineClass.EngineName)
    throw ESearchError("TppTextSearchEngineRegistry.Register: Cannot register a nil class");
  std::lock_guard<std::mutex> lock(g_mutex);
  for (const TppTextSearchEngineClass& e : Engines())
    if (e.Class == engineClass.Class) return;
  Engines().push_back(engineClass);
}

// Removes every entry for the class; an unknown class does nothing.
void TppTextSearchEngineRegistry::UnRegister(cls::TClass engineClass) {
  if (!engineClass) throw ESearchError("TppTextSearchEngineRegistry.UnRegister: Cannot unregister a nil class");
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& v = Engines();
  v.erase(std::remove_if(v.begin(), v.end(), [&](const TppTextSearchEngineClass& e) { return e.Class == engineClass; }),
          v.end());
}

// The loop does not stop at a match, so when several engines share a name the last registered
// wins; null when none matches.
cls::TClass TppTextSearchEngineRegistry::FindEngineClass(const std::string& name) {
  std::lock_guard<std::mutex> lock(g_mutex);
  cls::TClass found = nullptr;
  for (const TppTextSearchEngineClass& e : Engines())
    if (e.EngineName() == name) found = e.Class;
  return found;
}

// ---- hits ----

std::string TppTextSearchOccurrence::SortKey() const {
  // Pads with zeros and keeps the last eight characters, so each part is always eight long.
  // Example: Top 1234 gives "00001234". Keys compare like numbers for values from 0 to 99,999,999.
  auto last8 = [](int32_t v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "0000000000%d", v);
    std::string s(buf);
    return s.substr(s.size() - 8);
  };
  return last8(Top) + last8(SortLeft);
}

// Each occurrence is unguarded before Free, or the guard set in AddOccurrence would throw.
void TppTextSearchPage::BeforeDestruction() {
  while (occurrences_.Count() > 0) {
    TppTextSearchOccurrence* o = occurrences_.Last();
    occurrences_.Delete(occurrences_.Count() - 1);
    cls::UnguardFree(o);
    o->Free();
  }
  inherited::BeforeDestruction();
}

// Null and duplicate pointers are ignored. Once added, the page owns the occurrence, and the guard
// makes any other free of it throw.
void TppTextSearchPage::AddOccurrence(TppTextSearchOccurrence* occurrence) {
  if (!occurrence || occurrences_.Contains(occurrence)) return;
  occurrences_.Add(occurrence);
  cls::GuardFree(occurrence, [] { throw ESearchError("TppTextSearchPage.Notify: Cannot free draw command info from page."); });
}

// Throws for an index outside 0..Count-1 rather than returning null.
TppTextSearchOccurrence* TppTextSearchPage::GetDrawCommandForIndex(int index) const {
  if (index < 0 || index >= occurrences_.Count())
    throw ESearchError(
        "TppTextSearchPage.GetDrawCommandForIndex: Must reference an index in range of DrawCommmandCount");
  return occurrences_[index];
}

void TppTextSearchPage::Sort() {
  // Each key made once.
  std::vector<std::pair<std::string, TppTextSearchOccurrence*>> keyed;
  // Keys are built once each, not at every comparison. The stable sort keeps occurrences with
  // equal keys in the order they were added.
  keyed.reserve(static_cast<size_t>(occurrences_.Count()));
  for (TppTextSearchOccurrence* o : occurrences_) {
    keyed.emplace_back(o->SortKey(), o);
    if (keyed.back().first.size() != keyed.front().first.size())
      throw ESearchError("TppTextSearchPage.PositionToText: Formatting failure");
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < keyed.size(); ++i) occurrences_.Put(static_cast<int>(i), keyed[i].second);
}

void TppTextSearchPageList::BeforeDestruction() {
  Clear();
  inherited::BeforeDestruction();
}

void TppTextSearchPageList::Add(TppTextSearchPage* page) {
  // held_ stops the same page object from being added twice, which would free it twice in Clear.
  if (!page || !held_.insert(page).second) return;
  // Walks back past pages with higher numbers, so the list stays in PageNo order and a page goes
  // after others with its number. Example: pages 1, 3, 5 take page 4 at index 2.
  int at = pages_.Count();
  while (at > 0 && pages_[at - 1]->PageNo > page->PageNo) --at;
  pages_.Insert(at, page);
  // A page inserted at or before the cursor shifts it, and its hits join the count before the
  // cursor, so the cursor stays on the same occurrence.
  if (pageIndex_ >= at) {
    ++pageIndex_;
    hitsBefore_ += page->Count();
  }
  // emplace keeps the existing entry for a repeated PageNo, so FindPage returns the first page
  // added with that number.
  byNumber_.emplace(page->PageNo, page);
  cls::GuardFree(page, [] { throw ESearchError("TppTextSearchPageList.Notify: Cannot free a TextSearchPage embedded object"); });
}

// Resets the cursor, then frees the pages from the back, unguarding each first.
void TppTextSearchPageList::Clear() {
  pageIndex_ = occurrenceIndex_ = -1;
  hitsBefore_ = 0;
  held_.clear();
  byNumber_.clear();
  while (pages_.Count() > 0) {
    TppTextSearchPage* p = pages_.Last();
    pages_.Delete(pages_.Count() - 1);
    cls::UnguardFree(p);
    p->Free();
  }
}

TppTextSearchPage* TppTextSearchPageList::FindPage(int32_t pageNo) const {
  auto it = byNumber_.find(pageNo);
  return it == byNumber_.end() ? nullptr : it->second;
}

// Recounted over all pages on each call.
int TppTextSearchPageList::OccurrenceCount() const {
  int n = 0;
  for (TppTextSearchPage* p : pages_) n += p->Count();
  return n;
}

// 0 for an empty list.
int32_t TppTextSearchPageList::HighestPageNo() const {
  int32_t n = 0;
  for (TppTextSearchPage* p : pages_) n = std::max(n, p->PageNo);
  return n;
}

// PAGE must be a valid index; nothing is bounds-checked. Example: hit counts [2, 0, 3], moving
// from page 0 to page 2 adds 2 and 0, so hitsBefore_ is 2, and occurrence 1 there gives
// SearchIndex 3.
void TppTextSearchPageList::SetCurrent(int page, int occurrence) {
  // The hits before the current page, counted over the pages moved across.
  if (pageIndex_ < 0) pageIndex_ = hitsBefore_ = 0;
  while (pageIndex_ < page) hitsBefore_ += pages_[pageIndex_++]->Count();
  while (pageIndex_ > page) hitsBefore_ -= pages_[--pageIndex_]->Count();
  occurrenceIndex_ = occurrence;
}

TppTextSearchPage* TppTextSearchPageList::CurrentPage() const {
  return pageIndex_ >= 0 && pageIndex_ < pages_.Count() ? pages_[pageIndex_] : nullptr;
}

TppTextSearchOccurrence* TppTextSearchPageList::CurrentOccurrence() const {
  TppTextSearchPage* p = CurrentPage();
  return p && occurrenceIndex_ >= 0 && occurrenceIndex_ < p->Count() ? p->GetDrawCommandForIndex(occurrenceIndex_)
                                                                     : nullptr;
}

// The 0-based index of the current hit over all pages, or -1 with no current hit.
int TppTextSearchPageList::SearchIndex() const {
  return CurrentOccurrence() ? hitsBefore_ + occurrenceIndex_ : -1;
}

// Pages without hits are skipped; false when no page has any.
bool TppTextSearchPageList::First() {
  for (int i = 0; i < pages_.Count(); ++i)
    if (pages_[i]->Count() > 0) {
      SetCurrent(i, 0);
      return true;
    }
  return false;
}

bool TppTextSearchPageList::Last() {
  for (int i = pages_.Count() - 1; i >= 0; --i)
    if (pages_[i]->Count() > 0) {
      SetCurrent(i, pages_[i]->Count() - 1);
      return true;
    }
  return false;
}

// With no current hit this starts from the first one. At the last hit it returns false and the
// cursor stays.
bool TppTextSearchPageList::Next() {
  if (!CurrentOccurrence()) return First();
  if (occurrenceIndex_ + 1 < pages_[pageIndex_]->Count()) {
    SetCurrent(pageIndex_, occurrenceIndex_ + 1);
    return true;
  }
  for (int i = pageIndex_ + 1; i < pages_.Count(); ++i)
    if (pages_[i]->Count() > 0) {
      SetCurrent(i, 0);
      return true;
    }
  return false;
}

// Unlike Next, with no current hit this returns false rather than going to the last hit.
bool TppTextSearchPageList::Prior() {
  if (!CurrentOccurrence()) return false;
  if (occurrenceIndex_ > 0) {
    SetCurrent(pageIndex_, occurrenceIndex_ - 1);
    return true;
  }
  for (int i = pageIndex_ - 1; i >= 0; --i)
    if (pages_[i]->Count() > 0) {
      SetCurrent(i, pages_[i]->Count() - 1);
      return true;
    }
  return false;
}

bool TppTextSearchPageList::IsLast() const {
  int index = SearchIndex();
  return index >= 0 && index == OccurrenceCount() - 1;
}

// Only a page that has hits counts as found; the message gives the number of pages, not a page
// range.
void TppTextSearchPageList::GotoPage(int32_t pageNo) {
  for (int i = 0; i < pages_.Count(); ++i)
    if (pages_[i]->PageNo == pageNo && pages_[i]->Count() > 0) {
      SetCurrent(i, 0);
      return;
    }
  throw ESearchError("TppTextSearchPageList.GotoPage: Cannot find the " + std::to_string(pageNo) +
                     " in the list of page info objects of (1-" + std::to_string(pages_.Count()) + ").");
}

// Inverse of SearchIndex. Example: counts [2, 0, 3] and index 3 pass page 0 (n becomes 1) and page
// 1, then land on page 2, hit 1. A negative or too-large index throws.
void TppTextSearchPageList::ResetSearchIndex(int index) {
  int n = index;
  if (index >= 0)
    for (int i = 0; i < pages_.Count(); ++i) {
      if (n < pages_[i]->Count()) {
        SetCurrent(i, n);
        return;
      }
      n -= pages_[i]->Count();
    }
  throw ESearchError("TppTextSearchPageList.ResetSearchIndex: Cannot find the search index in the page range: " +
                     std::to_string(index));
}

TppTextSearchPage* TppTextSearchPageList::LastTextSearchPage() const {
  if (pages_.Count() == 0)
    throw ESearchError("TppTextSearchPageList.LastTextSearchPage: Current page search object list is empty.");
  return pages_.Last();
}

// ---- highlighters ----

TppDrawCommand* TppTextSearchDrawCommandHighlighter::CreateHighlight(TppDrawCommand* drawCommand,
                                                                     TppTextSearchOccurrence* occurrence,
                                                                     const TppCanvasScale& scale, const std::string&) {
  // The base only checks its arguments and creates nothing; derived highlighters call it for those
  // checks.
  if (!drawCommand)
    throw ESearchHighlightError("TppTextSearchDrawCommandHighlighter.CreateHighlight: Must pass a non nil draw command object.");
  if (!occurrence)
    throw ESearchHighlightError(
        "TppTextSearchDrawCommandHighlighter.CreateHighlight: Must pass a non nil draw command search Artifact object.");
  if (!scale.Canvas)
    throw ESearchHighlightError("TppTextSearchDrawCommandHighlighter.CreateHighlight: Must pass a non nil TCanvas object.");
  return nullptr;
}

void TppTextSearchDrawCommandHighlighter::FindOccurrences(TppDrawCommand*, const std::string&,
                                                          const std::function<bool(TppTextSearchOccurrence*)>&) {}

// A memo with no wrapped lines falls back to the whole text as one line.
std::vector<std::string> TppTextSearchSelectionHighlighter::Lines(const TppDrawText* drawText) {
  std::vector<std::string> lines;
  if (drawText->IsMemo() && drawText->WrappedText()->Count() > 0) {
    for (int i = 0; i < drawText->WrappedText()->Count(); ++i) lines.push_back(drawText->WrappedText()->Strings(i));
  } else {
    lines.push_back(drawText->Text());
  }
  return lines;
}

void TppTextSearchSelectionHighlighter::FindOccurrences(TppDrawCommand* drawCommand, const std::string& searchText,
                                                        const std::function<bool(TppTextSearchOccurrence*)>& add) {
  auto* text = cls::ObjectAs<TppDrawText>(drawCommand);
  if (!text) return;
  const TppTextSearchToolbox& toolbox = TppTextSearchToolboxRegistry::GetToolbox();
  const std::vector<std::string> lines = Lines(text);
  for (size_t line = 0; line < lines.size(); ++line) {
    int number = 0, position = 0;
    // Each search starts after the last hit, so hits never overlap; the
    // neighbours are those of the whole line.
    for (int start = 1; toolbox.FindSearchText(lines[line], searchText, position, WholeWord, CaseSensitive, start) > 0;
         start = position + static_cast<int>(searchText.size())) {
      // Numbering restarts on each line. Example: "abab" with "ab" gives hits at positions 1 and
      // 3, then the search from 5 finds nothing. A false from ADD stops the search across all
      // lines.
      auto* o = new TppTextSearchOccurrence;
      o->OccurrenceNumber = ++number;
      o->LineNumber = static_cast<int>(line) + 1;
      o->BytePosition = position;
      if (!add(o)) return;
    }
  }
}

TppDrawCommand* TppTextSearchSelectionHighlighter::CreateHighlight(TppDrawCommand* drawCommand,
                                                                   TppTextSearchOccurrence* occurrence,
                                                                   const TppCanvasScale& scale,
                                                                   const std::string& searchText) {
  TppTextSearchDrawCommandHighlighter::CreateHighlight(drawCommand, occurrence, scale, searchText);
  auto* text = cls::ObjectAs<TppDrawText>(drawCommand);
  if (!text) throw ESearchHighlightError("TppTextSearchHighlighter.HighlightText: Must pass a TppDrawText object.");
  const TppTextSearchToolbox& toolbox = TppTextSearchToolboxRegistry::GetToolbox();
  const std::vector<std::string> lines = Lines(text);
  // LineNumber is 1-based; a line that is not there gives an empty line and so an empty hit.
  const size_t lineIndex = static_cast<size_t>(std::max(occurrence->LineNumber, 1) - 1);
  const std::string line = lineIndex < lines.size() ? lines[lineIndex] : std::string();
  // The line split at the hit's byte position.
  const size_t at = std::min(line.size(), static_cast<size_t>(std::max(occurrence->BytePosition, 1) - 1));
  // Example: line "a cat sat", position 3 and search "cat" give "a ", "cat" and " sat".
  const std::string before = line.substr(0, at);
  const std::string hit = line.substr(at, searchText.size());
  const std::string after = at + hit.size() < line.size() ? line.substr(at + hit.size()) : std::string();

  gdi::TCanvas* canvas = scale.Canvas;
  const double sx = scale.ScaleX > 0 ? scale.ScaleX : 1, sy = scale.ScaleY > 0 ? scale.ScaleY : 1;
  // Measured before the font scope below; CalculateLineHeight sets and restores its own zoomed
  // font.
  const int32_t lineHeight = toolbox.CalculateLineHeight(text, canvas, sy);
  double offset = 0, width = 0;
  {
    TppZoomedFont font(canvas, *text->Font(), sy);
    const double wBefore = toolbox.GetTextWidth(canvas, before), wHit = toolbox.GetTextWidth(canvas, hit),
                 wAfter = toolbox.GetTextWidth(canvas, after);
    const double commandWidth = ConvertFromMMThousandths(text->Width(), utScreenPixels, ppHorizontal) * sx;
    // Widths are in pixels at the zoom. Example: command 201, before 30, hit 20, after 50; centred
    // gives 30 + (201 - 100) / 2 - 0.5 = 80, and right-justified gives 201 - 20 - 50 = 131. Fully
    // justified text covers the whole command width.
    switch (text->TextAlignment()) {
      case taLeftJustified: offset = wBefore; break;
      case taRightJustified: offset = commandWidth - wHit - wAfter; break;
      case taCentered: offset = wBefore + ppNint((commandWidth - (wAfter + wHit + wBefore)) / 2 - 0.5); break;
      case taFullJustified: offset = 0; break;
    }
    width = text->TextAlignment() == taFullJustified ? commandWidth : wHit;
  }
  const bool italic = (text->Font()->Style() & gdi::fsItalic) != 0;
  auto* highlight = new TppDrawText(nullptr);
  highlight->SetFont(text->Font());
  highlight->Font()->SetName(GetTrueTypeFontName(text->Font()->Name()));
  highlight->Font()->SetColor(TextColor);
  highlight->SetColor(BackgroundColor);
  highlight->SetTransparent(false);
  highlight->SetText(hit);
  highlight->SetTextAlignment(taLeftJustified);
  highlight->SetAutoSize(false);
  // Offsets and widths are divided by the zoom back to 100 % before they become thousandths of a
  // millimetre.
  highlight->SetLeft(text->Left() + PixelsToMM(offset / sx, ppHorizontal));
  highlight->SetTop(text->Top() + static_cast<int32_t>(lineIndex) * lineHeight);
  // Adds 0.75 mm for italic text and 0.1 mm otherwise.
  highlight->SetWidth(PixelsToMM(width / sx, ppHorizontal) + (italic ? 750 : 100));
  highlight->SetHeight(lineHeight);
  // The new command is not kept here; it goes to the caller.
  return highlight;
}

void TppTextSearchRichTextHighlighter::FindOccurrences(TppDrawCommand* drawCommand, const std::string& searchText,
                                                       const std::function<bool(TppTextSearchOccurrence*)>& add) {
  auto* rich = cls::ObjectAs<TppDrawRichText>(drawCommand);
  // An empty search text finds nothing.
  if (!rich || searchText.empty()) return;
  std::lock_guard<std::recursive_mutex> lock(ppRichEditLock());
  // The document the command shares with the other pages, loaded once.
  const std::shared_ptr<const TppRichTextDocument> document = rich->RichTextDocument();
  const int length = ppSharedRichEdit(document)->GetTextLen();
  const int first = std::max(rich->StartCharPos(), 0);
  // A negative end position means to the end of the text; the end is also clamped to the last
  // character.
  const int last = rich->EndCharPos() < 0 ? length - 1 : std::min(rich->EndCharPos(), length - 1);
  ui::TSearchTypes options = (WholeWord ? ui::TSearchTypes{ui::stWholeWord} : 0u) | (CaseSensitive ? ui::TSearchTypes{ui::stMatchCase} : 0u);
  const TppTextSearchToolbox& toolbox = TppTextSearchToolboxRegistry::GetToolbox();
  // The search text's length in characters, at least one.
  richedit::Document probe;
  probe.Load(searchText);
  // Stored as the step, so the next search starts after the hit and never finds the same spot
  // again.
  const int step = std::max(probe.Length(), 1);
  int number = 0;
  for (int start = first; start <= last;) {
    // Asked again at each hit: a search run while the last hit was taken
    // may have loaded its own document into the shared control.
    int at = toolbox.FindRichText(ppSharedRichEdit(document), searchText, start, last - start + 1, options);
    // Example: range 0 to 99 and a 3-character hit at 10 make the next search start at 13 with
    // length 87.
    if (at < 0) break;
    auto* o = new TppTextSearchOccurrence;
    o->OccurrenceNumber = ++number;
    o->LineNumber = 1;
    // The range searched is kept with each hit.
    o->TextPosition = at;
    o->RangeStart = first;
    o->RangeEnd = last;
    if (!add(o)) return;
    start = at + step;
  }
}

TppDrawCommand* TppTextSearchRichTextHighlighter::CreateHighlight(TppDrawCommand* drawCommand,
                                                                  TppTextSearchOccurrence* occurrence,
                                                                  const TppCanvasScale& scale,
                                                                  const std::string& searchText) {
  TppTextSearchDrawCommandHighlighter::CreateHighlight(drawCommand, occurrence, scale, searchText);
  auto* rich = cls::ObjectAs<TppDrawRichText>(drawCommand);
  if (!rich)
    throw ESearchHighlightError(
        "TppTextSearchRichTextHighlighter.CreateHighlight: Must pass a TppDrawRichText object to highlight, not a " +
        drawCommand->ClassName());
  // The shared rich edit lock is held until the highlight is built.
  std::lock_guard<std::recursive_mutex> lock(ppRichEditLock());
  // The hit is selected in a hidden control of its own, loaded with the command's document; Owned
  // frees it when the scope ends.
  cls::Owned<ui::TRichEdit> edit(CreateHiddenRichEdit(nullptr));
  edit->Document() = rich->RichTextDocument()->Document();
  richedit::Document probe;
  probe.Load(searchText);
  edit->Document().SetSelection(occurrence->TextPosition, std::max(probe.Length(), 1));
  bool changed = false;
  // The colour returned by SetSelBackColor is stored on the occurrence.
  occurrence->SetColor(TppRTFEngine::SetSelBackColor(edit.get(), BackgroundColor, changed));
  auto* highlight = new TppDrawRichText(nullptr);
  // The highlight copies the command and carries the marked-up RTF, drawn transparent.
  highlight->Assign(rich);
  highlight->SetTransparent(true);
  highlight->SetRichText(edit->Document().SaveRtf());
  return highlight;
}

void TppTextSearchHighlightRegistryList::Register(cls::TClass drawCommandClass, cls::TClass highlighterClass,
                                                  Factory create) {
  // Null arguments are ignored without an error.
  if (!drawCommandClass || !highlighterClass || !create) return;
  std::lock_guard<std::mutex> lock(g_mutex);
  for (HighlightEntry& e : Highlighters())
    if (e.DrawCommandClass == drawCommandClass) {
      // A class registered again has its entry replaced in place; a highlighter already cached for
      // the old class stays in Instances.
      e = HighlightEntry{drawCommandClass, highlighterClass, create};
      return;
    }
  Highlighters().push_back({drawCommandClass, highlighterClass, create});
}

// Only the registration goes; cached instances stay until FreeHighlighters.
void TppTextSearchHighlightRegistryList::UnRegister(cls::TClass drawCommandClass) {
  std::lock_guard<std::mutex> lock(g_mutex);
  auto& v = Highlighters();
  v.erase(std::remove_if(v.begin(), v.end(), [&](const HighlightEntry& e) { return e.DrawCommandClass == drawCommandClass; }),
          v.end());
}

TppTextSearchDrawCommandHighlighter* TppTextSearchHighlightRegistryList::FindHighlighter(cls::TClass drawCommandClass) {
  if (!drawCommandClass) return nullptr;
  std::lock_guard<std::mutex> lock(g_mutex);
  // Picks the most derived registered class the command inherits from, whatever the registration
  // order. Example: with A and B derived from A both registered, a command of class C derived from
  // B gets B's highlighter.
  const HighlightEntry* best = nullptr;
  for (const HighlightEntry& e : Highlighters())
    if (drawCommandClass->InheritsFrom(e.DrawCommandClass) &&
        (!best || e.DrawCommandClass->InheritsFrom(best->DrawCommandClass)))
      best = &e;
  if (!best) return nullptr;
  // The instance is created under the registry lock on first request and shared by all later
  // callers.
  auto& instance = Instances()[best->HighlighterClass];
  if (!instance) instance.reset(best->Create());
  return instance.get();
}

TppTextSearchDrawCommandHighlighter* TppTextSearchHighlightRegistryList::GetHighlighterForDrawCommand(
    const TppDrawCommand* drawCommand) {
  // A null command looks up nothing and so throws, naming "nil".
  TppTextSearchDrawCommandHighlighter* h = FindHighlighter(drawCommand ? drawCommand->ClassType() : nullptr);
  if (!h)
    throw ESearchError("TppTextSearchHighlightRegistry.GetHighlighterForDrawCommand: Unable to find highlighter class for: " +
                       (drawCommand ? drawCommand->ClassName() : std::string("nil")) + ".");
  return h;
}

// Frees every cached highlighter, so pointers handed out earlier by FindHighlighter must not be
// used afterwards.
void TppTextSearchHighlightRegistryList::FreeHighlighters() {
  std::lock_guard<std::mutex> lock(g_mutex);
  Instances().clear();
}

void ppRegisterTextSearchUnit() {
  static std::once_flag once;
  // Runs once; later calls do nothing. Delimiters come first, then the default toolbox, the two
  // built-in highlighters and the engines.
  std::call_once(once, [] {
    MakeDelimiters();
    TppTextSearchToolboxRegistry::RegisterToolboxClass(&TppTextSearchToolbox::Default());
    TppTextSearchHighlightRegistryList::Register<TppTextSearchSelectionHighlighter>(&TppDrawText::StaticClass());
    TppTextSearchHighlightRegistryList::Register<TppTextSearchRichTextHighlighter>(&TppDrawRichText::StaticClass());
    ppRegisterTextSearchEngines();
  });
}
