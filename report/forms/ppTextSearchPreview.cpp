/*
 * Runs a text search over a report preview and shows its state in a pane. TppCustomSearchPreview
 * gets a search engine from a registry by name and keeps the search in three state bits:
 * kSearching, kCancelled and kSearched. It answers viewer, device and engine events and draws hits
 * over the shown page. Every search step goes through PerformSearchAction, which counts itself in
 * actions_ so that a Free during it waits until it unwinds. BeforePreview needs the viewer, its
 * screen device and the status bar set, and it creates the engine. TppTextSearchPreview builds the
 * find box, the hit buttons and the options menu, and turns their clicks into search actions.
 */
#include "report/forms/ppTextSearchPreview.h"

#include <algorithm>
#include <thread>

#include "platform/ui/forms.h"
#include "report/model/ppResMgr.h"
#include "report/output/ppViewr.h"

CLS_IMPLEMENT_COMPONENT(TppCustomSearchPreview)
CLS_IMPLEMENT_COMPONENT(TppTextSearchPreview)

// Raises a counter for a scope.
class TppCustomSearchPreview::TppRaised {
 public:
  // Adds by on construction and subtracts it on destruction, so the counter comes back even when
  // the scope ends by an exception. A by of 0 leaves the counter unchanged; a by of -1 lowers it
  // for the scope, as Find does with highlights_.
  TppRaised(int& counter, int by = 1) : counter_(counter), by_(by) { counter_ += by_; }
  ~TppRaised() { counter_ -= by_; }
  // Copies are forbidden because each copy's destructor would subtract by again.
  TppRaised(const TppRaised&) = delete;
  TppRaised& operator=(const TppRaised&) = delete;

 private:
  // Held by reference, so the counter must outlive the scope object.
  int& counter_;
  int by_;
};

namespace {

// A state bit on for a scope.
class TppBitOn {
 public:
  // Sets the bit on entry and clears it on exit without restoring its earlier value, so an inner
  // scope on the same bit clears it for the outer one too.
  TppBitOn(int& state, int bit) : state_(state), bit_(bit) { state_ |= bit_; }
  ~TppBitOn() { state_ &= ~bit_; }
  TppBitOn(const TppBitOn&) = delete;
  TppBitOn& operator=(const TppBitOn&) = delete;

 private:
  int& state_;
  int bit_;
};

// The screen cursor for a scope.
class TppCursorScope {
 public:
  // Saves the screen cursor before setting c and puts it back on destruction, even when a search
  // throws.
  explicit TppCursorScope(ui::TCursor c) : saved_(ui::Screen().Cursor()) { ui::Screen().SetCursor(c); }
  ~TppCursorScope() { ui::Screen().SetCursor(saved_); }
  TppCursorScope(const TppCursorScope&) = delete;
  TppCursorScope& operator=(const TppCursorScope&) = delete;

 private:
  ui::TCursor saved_;
};

// The steady clock never goes back, so differences give elapsed time; the epoch itself means
// nothing.
int64_t NowMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// ---- TppCustomSearchPreview ----

TppCustomSearchPreview::TppCustomSearchPreview(cls::TComponent* owner) : TppCommunicator(owner) {
  // The pane owns its settings. GuardFree ties a throwing handler to any free of them, and
  // BeforeDestruction lifts it with UnguardFree before its own Free.
  settings_ = new TppTextSearchSettings;
  cls::GuardFree(settings_, [] { throw ESearchError("TppCustomSearchPreview.Notify: Cannot free the TextSearchSettings."); });
  // These are exactly the events EventNotify handles: viewer draw and reset, off-screen page
  // progress and the engine's search event.
  for (int id : {ciViewerBeforePageDraw, ciViewerAfterPageDraw, ciViewerReset, ciDevicePageReceived, ciTextSearchEvent})
    EventMask().Include(id);
}

TppCustomSearchPreview::~TppCustomSearchPreview() = default;

// engine_ is cleared before the free, so a Notify or event arriving during it no longer reaches
// the engine.
void TppCustomSearchPreview::BeforeDestruction() {
  if (engine_) {
    TppTextSearchEngine* e = engine_;
    engine_ = nullptr;
    e->Free();  // put off by the engine while one of its walks runs
  }
  // Unhooks the viewer's event and free notifications, so the viewer does not call back into a
  // pane being destroyed.
  SetViewer(nullptr);
  // settings_ is cleared and the guard lifted first; otherwise this Free would run the throwing
  // handler.
  if (TppTextSearchSettings* s = settings_) {
    settings_ = nullptr;
    cls::UnguardFree(s);
    s->Free();
  }
  inherited::BeforeDestruction();
}

void TppCustomSearchPreview::Free() {
  if (actions_ > 0) {
    // Freed from a handler an action let through: the search stops and the
    // pane goes when the action has unwound.
    freePending_ = true;
    if (engine_ && engine_->Publisher()) engine_->CancelSearch();
    // Leaving the owner keeps the owner from freeing the pane a second time.
    if (Owner()) Owner()->RemoveComponent(this);
    return;
  }
  inherited::Free();
}

// Called at both ends of each PerformSearchAction and after each preview action. The deferred free
// runs only once actions_ is back to 0, and the flag is cleared first so that it runs once.
void TppCustomSearchPreview::FreePendingAfterAction() {
  if (actions_ == 0 && freePending_) {
    freePending_ = false;
    inherited::Free();
  }
}

// Dropping the pointer when the engine announces its removal makes later calls see no engine
// rather than a freed one.
void TppCustomSearchPreview::Notify(TppCommunicator* communicator, uint8_t operation) {
  if (operation == ppopRemove && communicator == engine_) engine_ = nullptr;
  inherited::Notify(communicator, operation);
}

void TppCustomSearchPreview::Notification(cls::TComponent* c, cls::TOperation op) {
  if (op == cls::opRemove && c == viewer_) {
    // A viewer freed by its owner is let go; the search stops.
    viewer_ = nullptr;
    // A running search is marked cancelled so that its walk stops; either way the results stop
    // counting as searched. For example, state 5 (searching and searched) becomes 1 | 2 = 3.
    state_ = (state_ & ~kSearched) | (Searching() ? kCancelled : 0);
    if (engine_) engine_->SetViewer(nullptr);
  }
  if (op == cls::opRemove && c == statusBar_) statusBar_ = nullptr;
  if (op == cls::opRemove && c == pane_) pane_ = nullptr;
  inherited::Notification(c, op);
}

// The same viewer is a no-op, so hooks are never added twice. The old viewer is unhooked before
// the new one is hooked, and nullptr only unhooks.
void TppCustomSearchPreview::SetViewer(TppViewer* viewer) {
  if (viewer == viewer_) return;
  if (viewer_) {
    if (viewer_->Communicator()) viewer_->Communicator()->RemoveEventNotify(this);
    viewer_->RemoveFreeNotification(this);
  }
  viewer_ = viewer;
  if (viewer_) {
    viewer_->FreeNotification(this);
    if (viewer_->Communicator()) viewer_->Communicator()->AddEventNotify(this);
  }
}

// A null argument is ignored. Otherwise the values are assigned into the owned object, so the pane
// never keeps the caller's pointer.
void TppCustomSearchPreview::SetTextSearchSettings(TppTextSearchSettings* settings) {
  if (settings) settings_->Assign(settings);
}

// Only the first non-null pane is taken; later calls are ignored, so the controls are created
// once.
void TppCustomSearchPreview::SetPane(ui::TWinControl* pane) {
  if (pane_ || !pane) return;
  pane_ = pane;
  pane_->FreeNotification(this);
  CreateControls();
  UpdateControls();
}

// Falls back to the Full Search engine when EngineName is unknown. Throws ESearchError when
// neither is found, the class cannot create, or it is not an engine. An engine of the same class
// is kept together with its results.
void TppCustomSearchPreview::CreateSearchEngine() {
  cls::TClass c = TppTextSearchEngineRegistry::FindEngineClass(EngineName);
  if (!c) c = TppTextSearchEngineRegistry::FindEngineClass("Full Search");
  if (!c || !c->Create || !c->InheritsFrom(&TppTextSearchEngine::StaticClass()))
    throw ESearchError("TppCustomSearchPreview.CreateSearchEngine: Text search engine not found in registry: " +
                       EngineName);
  if (c == engineClass_ && engine_) return;
  if (engine_) {
    TppTextSearchEngine* old = engine_;
    engine_ = nullptr;
    old->RemoveEventNotify(this);
    old->Free();
  }
  // Created with no owner, so the pane alone frees it. The off-screen device subscription brings
  // the page progress shown in panel 0.
  engine_ = static_cast<TppTextSearchEngine*>(c->Create(nullptr));
  engineClass_ = c;
  engine_->AddEventNotify(this);
  engine_->OffScreenDevice()->AddEventNotify(this);
}

// Throws before anything changes when the viewer, the screen device or the status bar is missing.
void TppCustomSearchPreview::BeforePreview() {
  if (!viewer_) throw ESearchError("TppCustomSearchPreview.BeforePreview: Must assign viewer first.");
  if (!viewer_->ScreenDevice()) throw ESearchError("TppCustomSearchPreview.BeforePreview: Screen device is nil.");
  if (!statusBar_) throw ESearchError("TppCustomSearchPreview.BeforePreview: Must assign status bar first.");
  ui::TWindowUpdateLock lock(pane_);
  CreateSearchEngine();
  state_ &= ~kCancelled;
  optionsChanged_ = false;
  // The pane shows only when the settings have it both enabled and visible. When hidden, a
  // finished search is cancelled quietly; when shown, the search state starts fresh.
  SetPaneVisible(settings_->Enabled() && settings_->Visible());
  if (!visible_) CancelFinishedSearch();
  else ResetSearchState();
  UpdateControls();
}

// The searched and cancelled bits stay as they are, but the text and start page are cleared, so
// the next preview begins with no search text.
void TppCustomSearchPreview::EndPreview() {
  state_ &= ~kSearching;
  optionsChanged_ = pageMoved_ = false;
  searchText_.clear();
  startPage_ = 1;
  if (engine_) engine_->ResetSearch();
}

// ciSearchPanelVisible goes out on every call, even when the visibility is unchanged.
void TppCustomSearchPreview::SetPaneVisible(bool v) {
  visible_ = v;
  if (pane_) pane_->SetVisible(v);
  SendEventNotify(this, ciSearchPanelVisible, nullptr);
}

void TppCustomSearchPreview::SendToggled() {
  if (!quiet_) SendEventNotify(this, ciSearchPanelToggled, nullptr);
}

// The settings' Visible flag flips together with the pane so that the choice is kept. The toggled
// event is sent only after the inner scope closes.
void TppCustomSearchPreview::TogglePanel() {
  {
    ui::TWindowUpdateLock lock(pane_);
    settings_->SetVisible(!visible_);
    SetPaneVisible(!visible_);
    if (!visible_) CancelFinishedSearch();
    else ResetSearchState();
    UpdateControls();
  }
  SendToggled();
}

// With results present, a cancel clears them while quiet_ keeps PerformSearchAction from sending
// ciSearchPanelToggled. Without results, only the state is reset.
void TppCustomSearchPreview::CancelFinishedSearch() {
  if (state_ & kSearched) {
    quiet_ = true;
    PerformSearchAction(saCancel);
    quiet_ = false;
  } else {
    ResetSearchState();
  }
}

void TppCustomSearchPreview::UpdateSearch() {
  if (!(state_ & kSearched)) {
    ResetSearchState();
    SetPaneVisible(true);
    if (pane_) pane_->Enabled = true;
    UpdateControls();
  } else {
    quiet_ = true;
    PerformSearchAction(saCancel);
    quiet_ = false;
  }
}

// Without a status bar nothing happens. With one, the bar is checked before panel 1 gets the
// status text.
void TppCustomSearchPreview::StatusChange() {
  if (!statusBar_) return;
  ppPrepareStatusBar(statusBar_,
                     "TppCustomSearchPreview.StatusChange: Must have a non SimplePanel status bar to support text search.");
  UpdateStatusText();
}

// busy_ drops before every preview action and rises in AfterPreviewAction, so the two calls must
// come in pairs. Without a finished search, only a cancelled state is cleared and the action code
// is ignored.
void TppCustomSearchPreview::BeforePreviewAction(int action) {
  --busy_;
  if (!(state_ & kSearched)) {
    if (state_ & kCancelled) ResetSearchState();
    return;
  }
  switch (action) {
    case 6: case 7: case 8:
      pageMoved_ = true;
      break;
    case 9:
      pageMoved_ = true;
      // When the viewer is at or past the highest page the engine has reached, the incomplete walk
      // goes on as in saLast. It is counted in actions_, so a Free from its events waits.
      if (engine_ && viewer_ && viewer_->GetAbsolutePageNo() >= engine_->HighestPage() && !engine_->Complete()) {
        TppRaised running(actions_);
        engine_->NavigateForward(searchText_, false);
        UpdateStatusText();
      }
      break;
    case 1: case 10: case 11:
      PerformSearchAction(saCancel);
      if (action == 10 && pane_) pane_->Enabled = false;
      break;
    default:
      break;
  }
}

// Restores busy_ and runs any free that was put off during the action.
void TppCustomSearchPreview::AfterPreviewAction(int) {
  ++busy_;
  FreePendingAfterAction();
}

// Only a different text marks a change, so Find with the same text reuses the earlier hits.
void TppCustomSearchPreview::SetSearchText(const std::string& text) {
  if (text != searchText_) optionsChanged_ = true;
  searchText_ = text;
}

// Clears all three state bits, the start page, the last highlighted page and the engine's results.
void TppCustomSearchPreview::ResetSearchState() {
  state_ &= ~(kSearching | kCancelled | kSearched);
  startPage_ = 1;
  lastHighlighted_ = 0;
  if (engine_) engine_->ResetSearch();
}

int TppCustomSearchPreview::CurrentIndex() const { return engine_ ? engine_->PageList()->SearchIndex() : -1; }

// Needs engine_; it is called only inside PerformSearchAction's engine check. Example: the current
// hit is index 1 of 2 on page 3, the next listed page is 7 and the walk is at 5. Then 2 < 2 fails,
// 7 > 5 holds, and saNext walks on first.
bool TppCustomSearchPreview::NextHitBeyondTheWalk() const {
  // A page shown ahead of the walk has its hits listed already; the pages
  // before it are searched first.
  TppTextSearchPageList* list = engine_->PageList();
  if (list->IsLast()) return true;
  TppTextSearchPage* page = list->CurrentPage();
  if (!list->CurrentOccurrence() || list->CurrentOccurrenceIndex() + 1 < page->Count()) return false;
  return list->Pages(list->CurrentPageIndex() + 1)->PageNo > engine_->WalkedPage();
}

int TppCustomSearchPreview::HitCount() const { return engine_ ? engine_->PageList()->OccurrenceCount() : 0; }

bool TppCustomSearchPreview::Complete() const { return engine_ && engine_->Complete(); }

// Cancelled wins over searched, and with no finished search the text is empty. ShowAll shows only
// the hit count; otherwise it shows position and count, for example 3 and 12 for the third of 12
// hits. An incomplete walk gets a further string appended.
std::string TppCustomSearchPreview::StatusText() const {
  if (state_ & kCancelled) return ppLoadStr(1051);
  if (!(state_ & kSearched)) return {};
  std::string text = ppLoadStr(1048) + " ";
  if (settings_->ShowAll())
    text += std::to_string(HitCount());
  else
    text += std::to_string(CurrentIndex() + 1) + " " + ppLoadStr(16) + " " + std::to_string(HitCount());
  if (!Complete()) text += ppLoadStr(1045);
  return text;
}

// Only panel 1 is written; a bar with one panel is left alone.
void TppCustomSearchPreview::UpdateStatusText() {
  if (statusBar_ && statusBar_->Panels.Count() > 1) {
    statusBar_->Panels[1].Text = StatusText();
    statusBar_->Invalidate();
  }
}

void TppCustomSearchPreview::PerformSearchAction(TppSearchAction action) {
  // While another action holds busy_, only a cancel gets in. A cancel adds 0 to busy_, so it never
  // blocks anything.
  if (busy_ > 0 && action != saCancel) return;
  FreePendingAfterAction();
  {
    TppRaised running(actions_);
    TppRaised busy(busy_, action == saCancel ? 0 : 1);
    // elapsed_ covers the whole action, including calls with no engine.
    const int64_t start = NowMilliseconds();
    if (engine_) {
      TppCursorScope cursor(ui::crHourGlass);
      // Settings and viewer are handed over on every action, since either may have changed since
      // the last one.
      engine_->SetTextSearchSettings(settings_);
      if (viewer_ && engine_->Viewer() != viewer_) engine_->SetViewer(viewer_);
      switch (action) {
        case saFind: Find(); break;
        case saFirst:
          if (!(state_ & kCancelled) && engine_->PageList()->First()) {
            ShowHit();
          }
          break;
        case saNext:
          if (state_ & kCancelled) break;
          // A hit on a page the walk has not reached needs the walk to go on first. kSearching is
          // set during it, so a viewer removal meanwhile marks the search cancelled.
          if (NextHitBeyondTheWalk() && !engine_->Complete()) {
            TppBitOn searching(state_, kSearching);
            engine_->NavigateForward(searchText_, true);
          }
          // IsLast is checked again because the walk may have found no further hit.
          if (!(state_ & kCancelled) && !engine_->PageList()->IsLast() && engine_->PageList()->Next()) {
            ShowHit();
          }
          break;
        case saPrior:
          // CurrentIndex() > 0 keeps Prior from stepping before the first hit.
          if (!(state_ & kCancelled) && CurrentIndex() > 0 && engine_->PageList()->Prior()) {
            ShowHit();
          }
          break;
        case saLast:
          if (state_ & kCancelled) break;
          // The walk finishes before Last, so Last reaches the final hit of the whole report.
          if (!engine_->Complete()) {
            TppBitOn searching(state_, kSearching);
            engine_->NavigateForward(searchText_, false);
          }
          if (!(state_ & kCancelled) && engine_->PageList()->Last()) {
            ShowHit();
          }
          break;
        case saHighlight: HighlightShownPage(); break;
        case saCancel:
          // kCancelled stays set until the next Find or reset, so StatusText reports the cancel.
          state_ = (state_ | kCancelled) & ~kSearched;
          engine_->CancelSearch();
          UpdateControls();
          RedrawPage();
          break;
        case saClear:
          // UpdateControls still sees the old state here; the call after the scope sees the
          // cleared one.
          UpdateControls();
          ResetSearchState();
          searchText_.clear();
          RedrawPage();
          break;
      }
      // A search that ended cancelled keeps no results (the status still
      // says it was cancelled).
      if (action != saCancel && (state_ & kCancelled) && engine_) {
        engine_->ResetSearch();
      }
    }
    elapsed_ = NowMilliseconds() - start;
  }
  // Runs after the scopes have dropped actions_ and busy_, so Busy() no longer counts this action.
  UpdateControls();
  UpdateStatusText();
  if (!quiet_) SendEventNotify(this, ciSearchPanelToggled, nullptr);
  FreePendingAfterAction();
}

void TppCustomSearchPreview::Find() {
  // With the same text, options and page and hits already at hand, Find only jumps back to the
  // first hit.
  if (!optionsChanged_ && !pageMoved_ && HitCount() > 0) {
    if (engine_->PageList()->First()) {
      ShowHit();
    }
    return;
  }
  bool found = false;
  {
    TppBitOn searching(state_, kSearching);
    ReadControls();
    // kSearching stays on, held by the scope, while the old flags and results go.
    state_ &= ~(kCancelled | kSearched);
    engine_->ResetSearch();
    engine_->SetTextSearchSettings(settings_);
    // Searching from the current page starts at the viewer's page but never below 1; a page number
    // of 0 gives 1.
    startPage_ = settings_->SearchFromCurrentPage() && viewer_ ? std::max(viewer_->GetAbsolutePageNo(), 1) : 1;
    engine_->SetStartPage(startPage_);
    {
      // Lowers highlights_ from 1 to 0 for the search, so page draws during it add no highlights;
      // it returns to 1 afterwards.
      TppRaised off(highlights_, -1);
      UpdateControls();
      found = engine_->Search(searchText_);
    }
    optionsChanged_ = pageMoved_ = false;
  }
  ShowPageStatus();
  // A cancelled search never becomes searched.
  if (state_ & kCancelled) return;
  state_ |= kSearched;
  // With no hit, the page is redrawn to drop old highlights.
  if (!found) {
    RedrawPage();
  } else if (engine_->PageList()->First()) {
    ShowHit();
  }
}

void TppCustomSearchPreview::ShowPageStatus() {
  // The pages asked for while searching left their progress in panel 0.
  if (!statusBar_ || statusBar_->Panels.Count() == 0 || !viewer_) return;
  TppPage* page = viewer_->GetCurrentPage();
  if (!page || page->AbsolutePageNo() <= 0) return;
  TppPublisher* publisher = viewer_->ScreenDevice()->Publisher();
  statusBar_->Panels[0].Text = publisher && publisher->LastPageSeen() ? page->GetPageNoOfCountText() : page->GetPageNoText();
  statusBar_->Invalidate();
}

void TppCustomSearchPreview::ShowHit() {
  TppTextSearchPage* page = engine_->CurrentPage();
  if (!page || !viewer_) return;
  // Pending messages may free the viewer or engine; Notification and Notify then clear the
  // pointers, so both are checked again.
  ui::Application().ProcessMessages();
  if (!viewer_ || !engine_) return;
  // On another page, the old highlights are freed before paging. On the shown page, they are drawn
  // at once.
  if (viewer_->GetAbsolutePageNo() != page->PageNo) {
    engine_->FreeHighlights();
    viewer_->GotoPage(page->PageNo);  // its drawing (93) brings the highlights
    ui::Application().ProcessMessages();
  } else {
    HighlightShownPage();
  }
}

// Frees the highlights and, when a page bitmap exists, has the screen device prepare the page
// again.
void TppCustomSearchPreview::RedrawPage() {
  if (engine_) engine_->FreeHighlights();
  if (viewer_ && viewer_->ScreenDevice() && viewer_->ScreenDevice()->PageBitmap()) viewer_->ScreenDevice()->PreparePage();
}

void TppCustomSearchPreview::HighlightShownPage() {
  // Draws nothing while highlights_ is not positive, with no hits, or without a finished search.
  if (!engine_ || !viewer_ || highlights_ <= 0 || HitCount() == 0 || !(state_ & kSearched)) return;
  TppPage* shown = viewer_->GetCurrentPage();
  TppScreenDevice* screen = viewer_->ScreenDevice();
  if (!shown || !screen) return;
  const int32_t pageNo = shown->AbsolutePageNo();
  // A page beyond the walk is searched first.
  const bool showAll = settings_->ShowAll();
  // An unsearched page is searched alone first. This is skipped for the page just highlighted in
  // ShowAll mode, and for pages before the start page when searching from the current page.
  if (!engine_->PageSearched(pageNo) && (!showAll || pageNo != lastHighlighted_) &&
      !(settings_->SearchFromCurrentPage() && pageNo < startPage_))
    engine_->SearchPage(shown, searchText_);
  engine_->HighlightPage(pageNo);
  // Over the page bitmap only: no page drawing, so no new 92 or 93.
  for (TppDrawCommand* h : engine_->Highlights()) screen->RedrawCommand(h);
  // Lets ShowAll skip searching this page again on its next draw.
  lastHighlighted_ = pageNo;
  UpdateStatusText();
}

// The base handler runs first. Viewer events count only from the current viewer's communicator,
// and page progress only from the engine's off-screen device.
void TppCustomSearchPreview::EventNotify(TppCommunicator* sender, int eventId, TraParamList* params) {
  inherited::EventNotify(sender, eventId, params);
  const bool fromViewer = viewer_ && sender == viewer_->Communicator();
  switch (eventId) {
    case ciTextSearchEvent:
      if (engine_ && sender == engine_) UpdateStatusText();
      break;
    case ciViewerReset:
      if (fromViewer) ResetSearchState();
      break;
    case ciViewerBeforePageDraw:
      // Highlights are freed before each page draw, so no old ones stay on the new page.
      if (fromViewer && highlights_ > 0 && engine_) engine_->FreeHighlights();
      break;
    case ciViewerAfterPageDraw:
      if (fromViewer) HighlightShownPage();
      break;
    case ciDevicePageReceived:
      if (engine_ && sender == engine_->OffScreenDevice() && statusBar_ && statusBar_->Panels.Count() > 0) {
        cls::TObject* o = nullptr;
        if (params && params->GetParam("Page", o))
          if (auto* page = cls::ObjectAs<TppPage>(o)) {
            // Progress during a walk goes to panel 0 with page number and document name;
            // ShowPageStatus puts the shown page back when the search ends.
            statusBar_->Panels[0].Text =
                FormatLanguageString(4, {page->AbsolutePageNo(), page->DocumentName()});
            statusBar_->Invalidate();
          }
      }
      break;
    default:
      break;
  }
}

// ---- TppTextSearchPreview ----

namespace {

// Stamps the tag that ButtonClick switches on.
template <class C>
C* MakeControl(cls::TComponent* owner, ui::TWinControl* parent, const char* name, int tag) {
  C* c = ppMakeControl<C>(owner, parent, name);
  c->SetTag(tag);
  return c;
}

// Buttons start flat, disabled and 23 by 22; Layout places them and UpdateControls enables them.
template <class Icon>
void GlyphOf(ui::TSpeedButton* b) {
  ppSetGlyph<Icon>(b, 2);
  b->Flat = true;
  b->Enabled = false;
  b->SetBounds(0, 0, 23, 22);
}

}  // namespace

void TppTextSearchPreview::CreateControls() {
  ui::TWinControl* pane = Pane();
  cls::TComponent* owner = pane;
  // The pane is owner and parent of every control made here.
  edtFind = MakeControl<ui::TEdit>(owner, pane, "edtFind", 101);
  edtFind->SetBounds(5, 5, 115, 21);
  edtFind->SetText(TextSearchSettings()->DefaultString());
  edtFind->OnKeyDown = [this](cls::TObject* s, unsigned short& k, ui::TShiftState sh) { FindKeyDown(s, k, sh); };
  btnFirst = MakeControl<ui::TSpeedButton>(owner, pane, "btnFirstHit", 102);
  GlyphOf<TppFirstSearchOccurrenceIcon>(btnFirst);
  btnPrior = MakeControl<ui::TSpeedButton>(owner, pane, "btnPriorHit", 103);
  GlyphOf<TppPriorSearchOccurrenceIcon>(btnPrior);
  btnNext = MakeControl<ui::TSpeedButton>(owner, pane, "btnNextHit", 104);
  GlyphOf<TppNextSearchOccurrenceIcon>(btnNext);
  btnLast = MakeControl<ui::TSpeedButton>(owner, pane, "btnLastHit", 105);
  GlyphOf<TppLastSearchOccurrenceIcon>(btnLast);
  btnFind = MakeControl<ui::TButton>(owner, pane, "btnFind", 106);
  btnFind->SetBounds(0, 0, 55, 23);
  btnDone = MakeControl<ui::TButton>(owner, pane, "btnDone", 107);
  btnDone->SetBounds(0, 0, 55, 23);
  btnDone->Enabled = false;
  // All six share ButtonClick, which tells them apart by tag.
  for (ui::TButton* b : std::initializer_list<ui::TButton*>{btnFirst, btnPrior, btnNext, btnLast, btnFind, btnDone})
    b->OnClick = [this](cls::TObject* s) { ButtonClick(s); };

  mnuOptions = new ui::TPopupMenu(owner);
  // Radio items share group 1 for the two start-page choices; check items stay in group 0.
  auto item = [&](const char* name, bool radio) {
    auto* m = new ui::TMenuItem(owner);
    m->SetName(name);
    m->RadioItem = radio;
    m->GroupIndex = radio ? 1 : 0;
    m->OnClick = [this](cls::TObject* s) { OptionClick(s); };
    mnuOptions->Items().Add(m);
    return m;
  };
  miShowAll = item("miShowAll", false);
  miCaseSensitive = item("miCaseSensitive", false);
  miWholeWord = item("miWholeWord", false);
  auto* separator = new ui::TMenuItem(owner);
  separator->Caption = "-";
  mnuOptions->Items().Add(separator);
  miFirstPage = item("miFirstPage", true);
  miCurrentPage = item("miCurrentPage", true);
  pane->PopupMenu = mnuOptions;
  // Captions and hints are set and the layout is done before the checks are copied from the
  // settings.
  LanguageChanged();
  // The options as the settings have them.
  miShowAll->Checked = TextSearchSettings()->ShowAll();
  miCaseSensitive->Checked = TextSearchSettings()->CaseSensitive();
  miWholeWord->Checked = TextSearchSettings()->WholeWord();
  (TextSearchSettings()->SearchFromCurrentPage() ? miCurrentPage : miFirstPage)->SetChecked(true);
  Layout();
}

// Does nothing before the controls exist. The Done caption and hint follow Busy() at this moment,
// and Layout then refits the widths to the new captions.
void TppTextSearchPreview::LanguageChanged() {
  if (!btnFind) return;
  btnFind->Caption = ppLoadStr(1072);
  btnDone->Caption = Busy() ? ppLoadStr(5) : ppLoadStr(1046);
  miShowAll->Caption = ppLoadStr(1062);
  miCaseSensitive->Caption = ppLoadStr(1063);
  miWholeWord->Caption = ppLoadStr(1064);
  miFirstPage->Caption = ppLoadStr(1057);
  miCurrentPage->Caption = ppLoadStr(1056);
  edtFind->Hint = ppLoadStr(1052);
  btnFirst->Hint = ppLoadStr(1058);
  btnPrior->Hint = ppLoadStr(1061);
  btnNext->Hint = ppLoadStr(1060);
  btnLast->Hint = ppLoadStr(1059);
  btnFind->Hint = ppLoadStr(1053);
  btnDone->Hint = Busy() ? ppLoadStr(5) : ppLoadStr(1049);
  Layout();
}

// Find is as wide as its caption plus 10, at least 55, and Done is at least as wide as Find.
// Example: a 30-wide Find caption gives 55, and a 60-wide Done caption gives 70 at left 66. The
// result is 66 + 70 + 5 = 141.
int TppTextSearchPreview::Layout() {
  if (!btnFind) return 0;
  const int row1 = edtFind->Top() + edtFind->Height() + 2;
  btnFirst->SetLeft(5);
  btnFirst->SetTop(row1);
  btnPrior->SetBounds(btnFirst->Left() + btnFirst->Width() + 7, row1, btnPrior->Width(), btnPrior->Height());
  btnNext->SetBounds(btnPrior->Left() + btnPrior->Width() + 10, row1, btnNext->Width(), btnNext->Height());
  btnLast->SetBounds(btnNext->Left() + btnNext->Width() + 7, row1, btnLast->Width(), btnLast->Height());
  const int row2 = row1 + btnFirst->Height() + 2;
  const int findWidth = std::max(btnFind->Canvas().TextWidth(btnFind->Caption) + 10, 55);
  btnFind->SetBounds(5, row2, findWidth, 23);
  const int doneWidth = std::max(btnDone->Canvas().TextWidth(btnDone->Caption) + 10, findWidth);
  btnDone->SetBounds(btnFind->Left() + findWidth + 6, row2, doneWidth, 23);
  return btnDone->Left() + btnDone->Width() + 5;
}

// Copies the menu checks into the settings and the edit text into the search text.
void TppTextSearchPreview::ReadControls() {
  if (!btnFind) return;
  TppTextSearchSettings* s = TextSearchSettings();
  s->SetShowAll(miShowAll->Checked);
  s->SetCaseSensitive(miCaseSensitive->Checked);
  s->SetWholeWord(miWholeWord->Checked);
  s->SetSearchFromCurrentPage(miCurrentPage->Checked);
  SetSearchText(edtFind->Text());
}

// Done shows the cancel caption while busy or searching. In ShowAll mode or before a finished
// search, the four hit buttons are off.
void TppTextSearchPreview::UpdateControls() {
  if (!btnFind) return;
  const bool busy = Busy() || Searching();
  btnDone->Caption = busy ? ppLoadStr(5) : ppLoadStr(1046);
  btnDone->Hint = busy ? ppLoadStr(5) : ppLoadStr(1049);
  const bool finished = (State() & kSearched) != 0;
  if (TextSearchSettings()->ShowAll() || !finished) {
    for (ui::TButton* b : std::initializer_list<ui::TButton*>{btnFirst, btnPrior, btnNext, btnLast}) b->Enabled = false;
    btnDone->Enabled = finished || busy;
    return;
  }
  // Otherwise Prior needs an earlier hit, and Next is off only at the last hit of a complete walk;
  // for example, 5 hits at index 4 turns it off. First and Last follow Prior and Next.
  if (HitCount() == 0 && !busy) {
    btnNext->Enabled = btnPrior->Enabled = btnDone->Enabled = false;
  } else {
    btnPrior->Enabled = CurrentIndex() > 0;
    btnNext->Enabled = !(Complete() && CurrentIndex() >= HitCount() - 1);
    btnDone->Enabled = true;
  }
  btnFirst->Enabled = btnPrior->Enabled;
  btnLast->Enabled = btnNext->Enabled;
}

void TppTextSearchPreview::ButtonClick(cls::TObject* Sender) {
  auto* c = static_cast<ui::TControl*>(Sender);
  switch (c->Tag()) {
    case 102: PerformSearchAction(saFirst); break;
    case 103: PerformSearchAction(saPrior); break;
    case 104: PerformSearchAction(saNext); break;
    case 105: PerformSearchAction(saLast); break;
    case 106:
      SetSearchText(edtFind->Text());
      PerformSearchAction(saFind);
      break;
    case 107:
      // The caption set by UpdateControls decides: while busy or searching, Done cancels;
      // otherwise it clears.
      PerformSearchAction(btnDone->Caption == ppLoadStr(5) ? saCancel : saClear);
      break;
    default: break;
  }
}

// A radio item is only ever checked; a check item flips. Any change marks the options changed, so
// the next Find searches again.
void TppTextSearchPreview::OptionClick(cls::TObject* Sender) {
  auto* m = static_cast<ui::TMenuItem*>(Sender);
  if (m->RadioItem) m->SetChecked(true);
  else m->Checked = !m->Checked;
  OptionsChanged();
  btnFind->Enabled = true;
}

// Enter runs a full Find, since the options are marked changed and old hits are never reused. The
// key is zeroed so the edit handles it no further.
void TppTextSearchPreview::FindKeyDown(cls::TObject*, unsigned short& Key, ui::TShiftState) {
  if (Key != ui::VK_RETURN) return;
  Key = 0;  // swallowed
  SetSearchText(edtFind->Text());
  OptionsChanged();
  PerformSearchAction(saFind);
}

// Registers the class with the class system and with the preview plug-in as its search pane class.
void ppRegisterTextSearchPreviewUnit() {
  cls::RegisterClass(&TppTextSearchPreview::StaticClass());
  TppPreviewPlugIn::RegisterSearchPreviewClass(&TppTextSearchPreview::StaticClass());
}
