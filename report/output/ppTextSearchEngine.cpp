// The text search engines: the page walks over the cache and the
// off-screen device, the hits of each page and their highlights.
#include <algorithm>

#include "platform/ui/forms.h"
#include "report/output/ppTextSearch.h"
#include "report/output/ppViewr.h"

// Runs the text search over a viewer's report. A walk takes each page from the publisher's cache,
// from the viewer, or from the engine's own off-screen screen device, which `SwitchDevices`
// attaches to the viewer's publisher while the viewer's screen devices are made inactive.
// `SearchPage` turns each page's hits into a `TppTextSearchPage` in the page list, and the
// highlight methods map those hits back to draw commands through the highlighter registry.
// `searching_` counts running walks, and `freePending_` holds a free asked for during one.
// `deviceCounter_` counts nested switches. `SetViewer` must come before `Search` or
// `NavigateForward`.
CLS_IMPLEMENT_COMPONENT(TppTextSearchCustomEngine)
CLS_IMPLEMENT_COMPONENT(TppTextSearchEngine)
CLS_IMPLEMENT_COMPONENT(TppTextSearchRichTextEngine)

// ---- TppTextSearchCustomEngine ----

TppTextSearchCustomEngine::TppTextSearchCustomEngine(cls::TComponent* owner) : TppCommunicator(owner) {
  // The engine owns the off-screen device and listens for the pages it receives. `GuardFree` makes
  // any outside free of the device raise. `BeforeDestruction` lifts the guard before freeing the
  // device itself.
  offScreenDevice_ = new TppScreenDevice(nullptr);
  offScreenDevice_->SetDrawsPages(false);  // its pages are searched, never seen
  offScreenDevice_->AddEventNotify(this);
  EventMask().Include(ciDevicePageReceived);
  cls::GuardFree(offScreenDevice_, [] {
    throw ESearchEngineError("TppTextSearchCustomEngine.Notify: Do not attempt to free the embedded OffScreenDevice.");
  });
}

TppTextSearchCustomEngine::~TppTextSearchCustomEngine() = default;

// The cancel flag is set first, so a walk still running stops at its next check. `Unlink` brings
// the viewer's devices back while the off-screen device still exists. The device field is cleared
// before the free, so `CanvasScale` and the event handler no longer reach it.
void TppTextSearchCustomEngine::BeforeDestruction() {
  cancelled_ = true;
  FreeHighlights();
  Unlink();
  if (TppScreenDevice* d = offScreenDevice_) {
    offScreenDevice_ = nullptr;
    d->SetPublisher(nullptr);
    cls::UnguardFree(d);
    d->Free();
  }
  inherited::BeforeDestruction();
}

// A walk pumps window messages, so a handler may free the engine in the middle of one. In that
// case the engine is only cancelled, marked and taken out of its owner's components; the real free
// waits for `FreePendingAfterWalk`.
void TppTextSearchCustomEngine::Free() {
  if (searching_ > 0) {
    // Freed from a handler the walk let through: the walk stops, and the
    // engine goes when it has unwound.
    cancelled_ = true;
    freePending_ = true;
    if (Owner()) Owner()->RemoveComponent(this);
    return;
  }
  inherited::Free();
}

// Acts only when no walk is counted, so a nested walk returning leaves the put-off free to the
// outermost one.
void TppTextSearchCustomEngine::FreePendingAfterWalk() {
  if (searching_ == 0 && freePending_) {
    freePending_ = false;
    inherited::Free();
  }
}

// Each switch down lowers `deviceCounter_` from its resting value of 1, so the loop brings it back
// to 1 and reactivates the viewer's devices. For example, two nested downs leave -1, and the loop
// runs twice.
void TppTextSearchCustomEngine::Unlink() {
  while (deviceCounter_ <= 0) SwitchDevices(true);
  if (publisher_) {
    publisher_->RemoveEventNotify(this);
    RemoveNotify(publisher_);
    publisher_ = nullptr;
  }
  if (viewer_) {
    viewer_->RemoveFreeNotification(this);
    viewer_ = nullptr;
  }
  SetTextSearchSettings(nullptr);
}

// When the publisher goes, the walk is cancelled and the deactivated list is dropped, since those
// devices belonged to it. When the settings' communicator goes, only the settings link is cleared.
void TppTextSearchCustomEngine::Notify(TppCommunicator* communicator, uint8_t operation) {
  if (operation == ppopRemove) {
    if (communicator == publisher_) {
      cancelled_ = true;
      publisher_ = nullptr;
      deactivated_.clear();
    }
    if (settings_ && communicator == settings_->WalkieTalkie()) settings_ = nullptr;
  }
  inherited::Notify(communicator, operation);
}

// The off-screen device is detached so that no later request reaches the publisher through it.
void TppTextSearchCustomEngine::Notification(cls::TComponent* c, cls::TOperation op) {
  if (op == cls::opRemove && c == viewer_) {
    // The viewer went: the walk stops; its publisher is left alone.
    cancelled_ = true;
    viewer_ = nullptr;
    if (offScreenDevice_) offScreenDevice_->SetPublisher(nullptr);
    deactivated_.clear();
  }
  inherited::Notification(c, op);
}

// Records the number of the page the off-screen device just received in `requestedPage_`.
void TppTextSearchCustomEngine::EventNotify(TppCommunicator* sender, int eventId, TraParamList* params) {
  if (eventId == ciDevicePageReceived && sender == offScreenDevice_ && params) {
    cls::TObject* page = nullptr;
    if (params->GetParam("Page", page))
      if (auto* p = cls::ObjectAs<TppPage>(page)) requestedPage_ = p->AbsolutePageNo();
  }
  inherited::EventNotify(sender, eventId, params);
}

// Moves the notify link from the old settings' communicator to the new one, so a freed settings
// object clears `settings_` in `Notify`.
void TppTextSearchCustomEngine::SetTextSearchSettings(TppTextSearchSettings* settings) {
  if (settings == settings_) return;
  if (settings_ && settings_->WalkieTalkie()) RemoveNotify(settings_->WalkieTalkie());
  settings_ = settings;
  if (settings_ && settings_->WalkieTalkie()) AddNotify(settings_->WalkieTalkie());
}

// `Unlink` runs before the publisher is checked, so a viewer without a publisher leaves the engine
// unlinked and then raises. The off-screen device stays detached until a switch down attaches it.
void TppTextSearchCustomEngine::SetViewer(TppViewer* viewer) {
  if (viewer == viewer_) return;
  Unlink();
  if (!viewer) return;
  TppPublisher* publisher = viewer->ScreenDevice() ? viewer->ScreenDevice()->Publisher() : nullptr;
  if (!publisher) throw ESearchEngineError("TppTextSearchCustomEngine.SetViewer: Publisher cannot be nil");
  viewer_ = viewer;
  viewer_->FreeNotification(this);
  publisher_ = publisher;
  publisher_->AddEventNotify(this);
  offScreenDevice_->SetPublisher(nullptr);
}

bool TppTextSearchCustomEngine::Search(const std::string&) {
  cancelled_ = false;
  if (!viewer_)
    throw ESearchEngineError(
        "TppTextSearchCustomEngine.Search: Must assign a non-nil viewer from the device in order to search.");
  AssignCanvasScale();
  return true;
}

// `highestPage_` is where `NavigateForward` resumes; it only grows until `ResetSearch`.
bool TppTextSearchCustomEngine::SearchPage(TppPage* page, const std::string&) {
  if (!page) throw ESearchEngineError("TppSearchEngine.Search: Must pass a non-nil page object from page cache.");
  highestPage_ = std::max(highestPage_, page->AbsolutePageNo());
  return true;
}

// Starts after the later of the shown page and the highest page searched. For example, shown 3 and
// highest 5 start at 6. The loop ends when the report runs out (and is marked complete), after the
// last page, or after the first hit when `stopAtFirst` is set. Without `stopAtFirst`, `hitPage`
// holds the last page with a hit.
int32_t TppTextSearchCustomEngine::NavigateForward(const std::string& text, bool stopAtFirst) {
  if (!viewer_)
    throw ESearchEngineError(
        "TppTextSearchCustomEngine.NavigateForward: Cannot request pages when the viewer is nil.");
  TppWalk walk(this);
  int32_t hitPage = 0;
  {
    TppDevicesSwitched switched(this);
    const int32_t shown = ShownPageNo();
    for (int32_t n = std::max(shown, highestPage_) + 1; !cancelled_; ++n) {
      TppPage* page = RequestPage(n);
      if (!page) {
        complete_ = true;  // nothing beyond: the report ended
        break;
      }
      if (SearchPage(page, text)) hitPage = n;
      bool last = page->LastPage();
      if (Pump()) break;
      if (last || (stopAtFirst && hitPage)) break;
    }
    // A cancelled walk reports the shown page, so the viewer stays where it is.
    if (cancelled_) hitPage = ShownPageNo();
  }
  FreePendingAfterWalk();
  return hitPage;
}

// The flag is set before the publisher check, so a running walk stops even when this raises. The
// jobs are cancelled with the devices switched down, so the off-screen device is the one attached;
// `ResetSearch` runs afterwards.
void TppTextSearchCustomEngine::CancelSearch() {
  cancelled_ = true;
  if (!publisher_)
    throw ESearchEngineError(
        "TppTextSearchCustomEngine.CancelSearch: Publisher is nil and cannot cancel the search cleanly.");
  {
    TppDevicesSwitched switched(this);
    publisher_->CancelJob();
    if (offScreenDevice_) offScreenDevice_->CancelJob();
  }
  ResetSearch();
}

void TppTextSearchCustomEngine::ResetSearch() { FreeHighlights(); }

// The list is emptied before any command is freed, so a call made during the frees sees no
// highlights.
void TppTextSearchCustomEngine::FreeHighlights() {
  std::vector<TppDrawCommand*> highlights;
  highlights.swap(highlights_);
  for (TppDrawCommand* c : highlights) c->Free();
}

// Falls back to the off-screen device without a viewer device; with neither, the result has no
// canvas.
TppCanvasScale TppTextSearchCustomEngine::CanvasScale() const {
  TppScreenDevice* device = viewer_ && viewer_->ScreenDevice() ? viewer_->ScreenDevice() : offScreenDevice_;
  if (!device) return {};
  return TppCanvasScale{device->ScreenCanvas(), device->HorizontalScale(), device->VerticalScale()};
}

void TppTextSearchCustomEngine::AssignCanvasScale() {
  if (!CanvasScale().Canvas)
    throw ESearchEngineError("TppTextSearchCustomEngine.AssignCanvasScale: Must have a non nil canvas.");
}

// The registry hands out one shared highlighter per class, so the case and whole-word flags are
// set again from the settings before each use. A null highlight is not kept.
TppDrawCommand* TppTextSearchCustomEngine::CreateHighlightDrawCommand(TppDrawCommand* drawCommand,
                                                                      TppTextSearchOccurrence* occurrence) {
  TppTextSearchDrawCommandHighlighter* h =
      TppTextSearchHighlightRegistryList::FindHighlighter(drawCommand ? drawCommand->ClassType() : nullptr);
  if (!h)
    throw ESearchEngineError(
        "TppTextSearchCustomEngine.CreateHighlightDrawCommand: Highlighter class not registered for draw ommand class " +
        (drawCommand ? drawCommand->ClassName() : std::string("nil")) + ".");
  h->CaseSensitive = settings_ && settings_->CaseSensitive();
  h->WholeWord = settings_ && settings_->WholeWord();
  TppDrawCommand* highlight = h->CreateHighlight(drawCommand, occurrence, CanvasScale(), searchText_);
  if (highlight) highlights_.push_back(highlight);
  return highlight;
}

// The counter moves even when a link is missing, which keeps downs and ups paired. At or below
// zero, only the first down deactivates and attaches. Only devices that really turned inactive are
// listed, so the way up reactivates just those. For example, 1→0 attaches, 0→-1 and -1→0 only
// recheck the canvas, and 0→1 restores.
void TppTextSearchCustomEngine::SwitchDevices(bool up) {
  deviceCounter_ += up ? 1 : -1;
  if (!viewer_ || !viewer_->ScreenDevice() || !publisher_ || !offScreenDevice_) return;
  if (deviceCounter_ <= 0) {
    if (offScreenDevice_->Publisher() != publisher_) {
      // The viewer's device stays attached (detaching it tells the viewer
      // its report went) but takes no pages while the off-screen one works.
      for (int i = 0; i < publisher_->GetDeviceCount(); ++i) {
        TppDevice* d = publisher_->GetDevice(i);
        if (!cls::ObjectIs<TppScreenDevice>(d) || !d->Active()) continue;
        d->SetActive(false);
        if (!d->Active()) deactivated_.push_back(d);
      }
      offScreenDevice_->SetPublisher(publisher_);
    }
    AssignCanvasScale();
  } else if (offScreenDevice_->Publisher()) {
    offScreenDevice_->SetPublisher(nullptr);
    for (int i = 0; i < publisher_->GetDeviceCount(); ++i) {
      TppDevice* d = publisher_->GetDevice(i);
      if (std::find(deactivated_.begin(), deactivated_.end(), d) != deactivated_.end()) d->SetActive(true);
    }
    deactivated_.clear();
  }
}

bool TppTextSearchCustomEngine::Pump() {
  ui::Application().ProcessMessages();
  return cancelled_;
}

// Asks for a single page, and returns nullptr when the device is not attached. If the device
// delivers a different page number, the asked-for page does not exist.
TppPage* TppTextSearchCustomEngine::RequestPage(int32_t pageNo) {
  if (!offScreenDevice_ || !offScreenDevice_->Publisher()) return nullptr;
  TppPageRequest* request = offScreenDevice_->PageRequest();
  request->SetPageSetting(TppPageSettingType::psSinglePage);
  request->SetPageRequested(pageNo);
  offScreenDevice_->RequestPages();
  TppPage* page = offScreenDevice_ ? offScreenDevice_->GetPage() : nullptr;
  if (!page) throw ESearchEngineError("TppTextSearchCustomEngine.SearchRequestedPages: Requested page is nil.");
  // Another page than the one asked for: the report has no such page.
  return page->AbsolutePageNo() == pageNo ? page : nullptr;
}

int32_t TppTextSearchCustomEngine::ShownPageNo() const { return viewer_ ? viewer_->GetAbsolutePageNo() : 0; }

void TppTextSearchCustomEngine::TextSearchEvent() { SendEventNotify(this, ciTextSearchEvent, nullptr); }

// ---- TppTextSearchEngine ----

TppTextSearchEngine::TppTextSearchEngine(cls::TComponent* owner)
    : TppTextSearchCustomEngine(owner), pageList_(new TppTextSearchPageList) {}

// The page list owns its pages and hits, so it is freed before the base class frees the highlights
// and the device.
void TppTextSearchEngine::BeforeDestruction() {
  if (TppTextSearchPageList* list = pageList_) {
    pageList_ = nullptr;
    list->Free();
  }
  inherited::BeforeDestruction();
}

bool TppTextSearchEngine::CaseSensitive() const { return TextSearchSettings() && TextSearchSettings()->CaseSensitive(); }
bool TppTextSearchEngine::WholeWord() const { return TextSearchSettings() && TextSearchSettings()->WholeWord(); }

// Clears the page list as well as the base highlights, and resets the walk state, so the next
// `NavigateForward` starts again from the shown page.
void TppTextSearchEngine::ResetSearch() {
  inherited::ResetSearch();
  if (pageList_) pageList_->Clear();
  complete_ = false;
  searchText_.clear();
  resultPage_ = -1;
  highestPage_ = 0;
}

// `inherited::Search` clears the cancel flag and checks the viewer and canvas inside the switch.
// `GotoPage` runs after the inner block, so the viewer's device is active again and takes the
// page. `FreePendingAfterWalk` comes after the walk's scope, when `searching_` has dropped.
bool TppTextSearchEngine::Search(const std::string& text) {
  bool found = false;
  {
    TppWalk walk(this);
    {
      TppDevicesSwitched switched(this);
      inherited::Search(text);
      searchText_ = text;
      pageList_->Clear();
      found = SearchPages();
    }
    if (found && !cancelled_ && Viewer() && resultPage_ != ShownPageNo()) Viewer()->GotoPage(resultPage_);
  }
  FreePendingAfterWalk();
  return found;
}

// This switch nests inside the one in `Search`, so the counter goes to -1 and back without
// detaching anything.
bool TppTextSearchEngine::SearchPages() {
  TppDevicesSwitched switched(this);
  if (!Publisher())
    throw ESearchEngineError(
        "TppTextSearchEngine.Search: The publisher is nil because the off screen device has been deactivated.");
  resultPage_ = -1;
  if (searchText_.empty()) return false;  // finds nothing, and a walk on it would not advance
  resultPage_ = SearchPagesInOrder();
  // A cancelled search reports the shown page and finds nothing.
  if (cancelled_) {
    resultPage_ = ShownPageNo();
    return false;
  }
  return resultPage_ > 0;
}

// Checks at most as many pages as the cache holds, starting at `from`, and succeeds on reaching a
// cached last page with no gap. For example, from 3 with 4 cached pages, it looks at 3 through 6:
// true if page 5 is last, false if page 4 is missing.
bool TppTextSearchEngine::CachedToTheEnd(int32_t from) {
  if (!Publisher() || !Publisher()->CachePages()) return false;
  const int32_t count = Publisher()->GetCachedPageCount();
  for (int32_t n = from; n < from + count; ++n) {
    TppPage* page = Publisher()->FindCachedPage(n);
    if (!page) return false;
    if (page->LastPage()) return true;
  }
  return false;
}

// Without `all`, the walk stops after the first page with a hit (say page 4). With `all`, every
// cached page through the last is searched, so every page's hits are known and the search counts
// as complete.
int32_t TppTextSearchEngine::SearchPagesInOrder() {
  // A page jump leaves gaps in the cache: each page is taken from where it
  // is, the cache, the viewer or the off-screen device, in page order.
  const bool all = CachedToTheEnd(startPage_);
  int32_t first = -1;
  for (int32_t n = startPage_; !cancelled_; ++n) {
    TppPage* page = Publisher() && Publisher()->CachePages() ? Publisher()->FindCachedPage(n) : nullptr;
    // The shown page is taken from the viewer, so it is not asked for again on the off-screen
    // device.
    if (!page) page = n == ShownPageNo() && Viewer() ? Viewer()->GetCurrentPage() : RequestPage(n);
    if (!page) {
      complete_ = true;  // asked beyond the report's end
      break;
    }
    const bool last = page->LastPage();
    if (SearchPage(page, searchText_) && first < 0) first = n;
    // Past the first hit only while every page to the end is cached.
    if (Pump() || last || (first > 0 && !all)) break;
  }
  if (all && !cancelled_) complete_ = true;
  return first;
}

// A text already set is kept, so a forward walk goes on with the search it continues.
int32_t TppTextSearchEngine::NavigateForward(const std::string& text, bool stopAtFirst) {
  if (searchText_.empty()) searchText_ = text;
  return inherited::NavigateForward(text, stopAtFirst);
}

// A page already listed counts as found and is not searched twice. `complete_` follows the
// last-page flag of each new page searched.
bool TppTextSearchEngine::SearchPage(TppPage* page, const std::string& text) {
  inherited::SearchPage(page, text);
  const int32_t pageNo = page->AbsolutePageNo();
  if (pageList_->FindPage(pageNo)) return true;
  complete_ = page->LastPage();
  if (text.empty()) return false;
  // A copy: the walk lets messages through, and the cache or the shown
  // page may change meanwhile.
  cls::Owned<TppPage> copy(new TppPage(nullptr));
  copy->Assign(page);
  cls::Owned<TppTextSearchPage> found;
  std::string saved = searchText_;
  // `BuildSearchOccurrenceList` reads `searchText_`, so it is set to `text` for the walk and
  // restored afterwards, on a throw too.
  searchText_ = text;
  for (int i = 0; i < copy->GetDrawCommandCount() && !cancelled_; ++i) {
    TppDrawCommand* command = copy->GetDrawCommand(i);
    // Skips commands the engine cannot search and those with no registered highlighter, since
    // their hits could never be highlighted.
    if (!TppTextSearchHighlightRegistryList::FindHighlighter(command->ClassType()) || !CanSearch(command)) continue;
    std::vector<TppTextSearchOccurrence*> hits;
    try {
      BuildSearchOccurrenceList(command, i, hits);
    } catch (...) {
      // The failing command's own hits are not yet in `found`, so they are freed here; `found`
      // frees the earlier ones as it unwinds.
      for (TppTextSearchOccurrence* o : hits) o->Free();
      searchText_ = saved;
      throw;
    }
    for (TppTextSearchOccurrence* o : hits) {
      if (!found) {
        found.reset(new TppTextSearchPage);
        TextSearchEvent();
      }
      found->AddOccurrence(o);
      TextSearchEvent();
    }
    if (Pump()) break;
  }
  searchText_ = saved;
  // On cancel, `found` frees the partial page with its hits.
  if (cancelled_) return false;  // no half-built page stays
  if (!found) return false;
  found->PageNo = pageNo;
  found->Sort();
  pageList_->Add(found.release());
  TextSearchEvent();
  return true;
}

void TppTextSearchEngine::BuildSearchOccurrenceList(TppDrawCommand* drawCommand, int commandIndex,
                                                    std::vector<TppTextSearchOccurrence*>& found) {
  auto* text = cls::ObjectAs<TppDrawText>(drawCommand);
  if (!text)
    throw ESearchEngineError("TppDrawTextSearchEngine.BuildSearchOccurrenceList: The draw command is a " +
                             (drawCommand ? drawCommand->ClassName() : std::string("nil")) + " not a TppDrawText.");
  const TppCanvasScale scale = CanvasScale();
  const int32_t lineHeight =
      TppTextSearchToolboxRegistry::GetToolbox().CalculateLineHeight(text, scale.Canvas, scale.ScaleY);
  TppTextSearchSelectionHighlighter finder;
  finder.CaseSensitive = CaseSensitive();
  finder.WholeWord = WholeWord();
  finder.FindOccurrences(text, searchText_, [&](TppTextSearchOccurrence* o) {
    o->DrawCommandIndex = commandIndex;
    o->Top = text->Top() + (o->LineNumber - 1) * lineHeight;
    o->SortLeft = text->Left() + o->OccurrenceNumber;
    found.push_back(o);
    return !Pump();
  });
}

// Hits hold only a command index, so the command is looked up again on the shown page or in the
// cache. An index out of range gives nullptr, and no highlight is made.
TppDrawCommand* TppTextSearchEngine::CommandOf(int32_t pageNo, const TppTextSearchOccurrence* occurrence) const {
  TppPage* page = nullptr;
  if (Viewer() && Viewer()->GetCurrentPage() && Viewer()->GetAbsolutePageNo() == pageNo)
    page = Viewer()->GetCurrentPage();
  else if (Publisher())
    page = Publisher()->FindCachedPage(pageNo);
  if (!page || occurrence->DrawCommandIndex < 0 || occurrence->DrawCommandIndex >= page->GetDrawCommandCount())
    return nullptr;
  return page->GetDrawCommand(occurrence->DrawCommandIndex);
}

void TppTextSearchEngine::CreateEntirePageHighlights() {
  TppTextSearchPage* page = CurrentPage();
  if (!page) return;
  for (int i = 0; i < page->Count() && !cancelled_; ++i) {
    TppTextSearchOccurrence* o = page->GetDrawCommandForIndex(i);
    if (TppDrawCommand* command = CommandOf(page->PageNo, o)) CreateHighlightDrawCommand(command, o);
  }
}

void TppTextSearchEngine::CreateSingleHighlight() {
  TppTextSearchPage* page = CurrentPage();
  TppTextSearchOccurrence* o = CurrentOccurrence();
  if (!page || !o || cancelled_) return;
  if (TppDrawCommand* command = CommandOf(page->PageNo, o)) CreateHighlightDrawCommand(command, o);
}

// Old highlights go first, so a page without hits shows none.
void TppTextSearchEngine::HighlightPage(int32_t pageNo) {
  FreeHighlights();
  const bool showAll = TextSearchSettings() && TextSearchSettings()->ShowAll();
  TppTextSearchPage* current = CurrentPage();
  if (showAll) {
    TppTextSearchPage* page = pageList_->FindPage(pageNo);
    if (!page) return;
    // The page's hits, whatever the current hit.
    for (int i = 0; i < page->Count() && !cancelled_; ++i) {
      TppTextSearchOccurrence* o = page->GetDrawCommandForIndex(i);
      if (TppDrawCommand* command = CommandOf(pageNo, o)) CreateHighlightDrawCommand(command, o);
    }
  } else if (current && current->PageNo == pageNo) {
    CreateSingleHighlight();
  }
}

// ---- TppTextSearchRichTextEngine ----

void TppTextSearchRichTextEngine::BuildSearchOccurrenceList(TppDrawCommand* drawCommand, int commandIndex,
                                                            std::vector<TppTextSearchOccurrence*>& found) {
  auto* rich = cls::ObjectAs<TppDrawRichText>(drawCommand);
  if (!rich) {
    inherited::BuildSearchOccurrenceList(drawCommand, commandIndex, found);
    return;
  }
  TppTextSearchRichTextHighlighter finder;
  finder.CaseSensitive = CaseSensitive();
  finder.WholeWord = WholeWord();
  const size_t first = found.size();
  finder.FindOccurrences(rich, searchText_, [&](TppTextSearchOccurrence* o) {
    o->DrawCommandIndex = commandIndex;
    o->Top = rich->Top();
    o->SortLeft = rich->Left() + o->OccurrenceNumber;
    found.push_back(o);
    return !Pump();
  });
  // Rich text hits all start at the command's top. From two on, hit i gets Top + i·Height/count:
  // Top 20000, Height 9000 and 3 hits give 20000, 23000, 26000. The 64-bit product keeps i·Height
  // from overflowing. Only this command's hits, from `first` on, are changed.
  const size_t count = found.size() - first;
  if (count >= 2)
    for (size_t i = 0; i < count; ++i)
      found[first + i]->Top = rich->Top() + static_cast<int32_t>(static_cast<int64_t>(i) * rich->Height() / static_cast<int64_t>(count));
}

// Registers the class with the class system as well as with the engine registry, where it is found
// by its name, "Full Search".
void ppRegisterTextSearchEngines() {
  cls::RegisterClass(&TppTextSearchRichTextEngine::StaticClass());
  TppTextSearchEngineRegistry::Register<TppTextSearchRichTextEngine>();
}
