/*
 * Renders report pages into an offscreen bitmap and shows that bitmap in a panel with a scroll
 * box. The viewer accepts a report, attaches the screen device to the report's publisher, and
 * turns navigation, zoom, regenerate and print requests into page requests on the device. Pages
 * reach the device through ReceivePage; the requested one is copied into page_, sized for the zoom
 * setting, drawn command by command onto the bitmap, and then the viewer updates its scroll bars
 * and copies the visible part to its paint box. pageSerial_ rises whenever the shown page is
 * replaced or cleared, so a click handler can tell that its command went with the page. Print
 * points the report at the printer device for one run and restores its device type, search dialog
 * flag and publisher afterwards.
 */
#include "report/output/ppViewr.h"

#include <algorithm>
#include <cmath>

#include "platform/classes/typinfo.h"
#include "platform/ui/forms.h"
#include "report/model/ppResMgr.h"
#include "report/model/ppUtils.h"
#include "report/output/ppOutlineDrawCommand.h"

CLS_IMPLEMENT_COMPONENT(TppScreenDevice)

namespace {

// Rounds with ppNint and narrows to int; used for the pixel margins derived from the screen
// resolution.
int Nint(double v) { return static_cast<int>(ppNint(v)); }

// Falls back to 96 pixels per inch when the screen reports zero or less, so the margins and scale
// never come from a zero resolution.
int ScreenPpi() { return cls::Screen().PixelsPerInch > 0 ? cls::Screen().PixelsPerInch : 96; }

// The grey around the page.
constexpr gdi::TColor kPageSurround = gdi::clBtnShadow;

}  // namespace

// ---- TppScreenDevice ----

TppScreenDevice::TppScreenDevice(cls::TComponent* owner)
    : TppRasterDevice(owner), page_(new TppPage(nullptr)), viewer_(cls::ObjectAs<TppViewer>(owner)) {
  // The default request is page 1, so a run started before any navigation shows the first page.
  // viewer_ is set only when the owner is a TppViewer; otherwise it is null and every call to it
  // below is guarded.
  PageRequest()->SetPageSetting(TppPageSettingType::psFirstPage);
  PageRequest()->SetPageRequested(1);
}

TppScreenDevice::~TppScreenDevice() = default;

// pageCanvas_ points into the bitmap's own canvas, so it is cleared before the bitmap is released
// and before the base teardown runs.
void TppScreenDevice::BeforeDestruction() {
  pageCanvas_ = nullptr;
  pageBitmap_.reset();
  inherited::BeforeDestruction();
}

bool TppScreenDevice::Designing() const { return Owner() && Owner()->HasState(cls::csDesigning); }

// Frees the outline tree made for the previous page, then bumps the serial and clears the page, so
// anything holding a command from the old page sees the change.
void TppScreenDevice::StartJob() {
  inherited::StartJob();
  SetStatus(LoadLanguageString(2));
  FreeOutlineTree();
  ++pageSerial_;
  page_->Clear();
}

void TppScreenDevice::CancelJob() {
  // Cancelled before its first page: no page, no page number.
  SetStatus(page_->AbsolutePageNo() > 0 ? page_->GetPageNoText() : std::string());
  inherited::CancelJob();
}

void TppScreenDevice::EndJob() {
  if (!Busy()) {
    // The end of a run cancelled while the device waited: its request is
    // dropped, and the viewer hears that the work has stopped.
    if (Cancelled()) {
      SetCancelled(false);
      Fire(OnCancelJob);
    }
    return;
  }
  // The status shows "page of count" only once the publisher has seen the last page; before that
  // the total is not known.
  TppPublisher* publisher = Publisher();
  SetStatus(publisher && publisher->LastPageSeen() ? page_->GetPageNoOfCountText() : page_->GetPageNoText());
  inherited::EndJob();
}

// An empty page is drawn only when a viewer with a report exists; the request goes back to page 1
// for the next run.
void TppScreenDevice::ResetJob() {
  inherited::ResetJob();
  if (viewer_ && viewer_->Report()) ResetPage();
  PageRequest()->SetPageSetting(TppPageSettingType::psFirstPage);
  PageRequest()->SetPageRequested(1);
}

// The viewer callback and the message pump run under TppUnlockedScope on the publisher, so the
// user interface can repaint and react, for example to a cancel, while a run is still going.
void TppScreenDevice::SetStatus(const std::string& text) {
  if (!statusEnabled_) return;
  inherited::SetStatus(text);
  TppUnlockedScope unlocked(Publisher());
  if (viewer_) viewer_->StatusChanged();
  ui::Application().ProcessMessages();
}

// A received page takes one of three paths: not requested (status and page totals only), requested
// but skipped (status only), or shown (copied, drawn and announced).
void TppScreenDevice::ReceivePage(TppPage* page) {
  if (!page) return;
  inherited::ReceivePage(page);
  if (Designing()) return;
  TppPublisher* publisher = Publisher();
  bool counted = publisher && publisher->LastPageSeen();
  if (!PageIsRequested()) {
    if (page->Calculation())
      SetStatus(FormatLanguageString(4, {page->AbsolutePageNo(), page->DocumentName()}));
    // A later pass may learn a different total; the shown page takes the new absolute count, takes
    // the page count only when both share the same control group break number, and recomputes its
    // page values.
    if (page_->AbsolutePageNo() > 0 && page->AbsolutePageCount() != page_->AbsolutePageCount()) {
      page_->SetAbsolutePageCount(page->AbsolutePageCount());
      if (page->ControlGroupBreakNo() == page_->ControlGroupBreakNo()) page_->SetPageCount(page->PageCount());
      page_->UpdatePageValues(this);
      TppUnlockedScope unlocked(publisher);
      ui::Application().ProcessMessages();
    }
    return;
  }
  if (SkipPage()) {
    if (!counted)
      SetStatus(FormatLanguageString(4, {page->AbsolutePageNo(), page->DocumentName()}));
    else
      SetStatus(FormatLanguageString(10, {page->AbsolutePageNo(), page->AbsolutePageCount(), page->DocumentName()}));
    return;
  }
  // The serial is bumped before the page is replaced, so a click comparing serials sees the change
  // even if drawing fails.
  ++pageSerial_;
  page_->Assign(page);
  PreparePage();
  SetStatus(counted ? page_->GetPageNoOfCountText() : page_->GetPageNoText());
  if (viewer_) {
    TppUnlockedScope unlocked(publisher);
    viewer_->PageDisplayed();
  }
}

// Takes a copy of the shown page first, because StartJob clears page_ and a cancelled or failed
// run would otherwise leave nothing on screen.
void TppScreenDevice::RequestPages() {
  // The job's start clears the page shown; a request that fails shows it
  // again.
  cls::Owned<TppPage> shown;
  if (page_->AbsolutePageNo() > 0) {
    shown.reset(new TppPage(nullptr));
    shown->Assign(page_.get());
  }
  try {
    TppDevice::RequestPages();
    if (Cancelled()) {
      // The user's cancel: the request is dropped once the run has unwound.
      // The page shown before it shows again, every page made stays
      // reachable, and the viewer hears that the work has stopped.
      SetCancelled(false);
      // Restores only when the run left a different page number than the copy; if it stopped on
      // the same page, the current drawing stays.
      const bool restore = shown && page_->AbsolutePageNo() != shown->AbsolutePageNo();
      if (restore) {
        FreeOutlineTree();
        ++pageSerial_;
        page_->Assign(shown.get());
        PreparePage();
      }
      // The job's last status, shown as a busy job's is (not "Page 0").
      TppPublisher* publisher = Publisher();
      SetBusy(true);
      SetStatus(publisher && publisher->LastPageSeen() ? page_->GetPageNoOfCountText() : page_->GetPageNoText());
      SetBusy(false);
      SetCancelled(false);  // a cancel typed meanwhile was this request's
      Fire(OnCancelJob);
      if (restore && viewer_) {
        TppUnlockedScope unlocked(publisher);
        viewer_->PageDisplayed();
      }
    }
  } catch (...) {
    // Not the user's cancel: every page stays reachable. The viewer hears
    // of the end as of a cancel; the request's own failure is passed on.
    SetCancelled(false);
    // Busy is read before it is cleared: OnCancelJob fires only if a job was actually running or
    // the old page had to be put back. The inner handler swallows its own errors so the original
    // exception is what the final throw passes on.
    const bool busy = Busy();
    SetBusy(false);
    try {
      // Restores only when the run cleared the page (page number 0); a page the run already showed
      // is kept.
      const bool restore = shown && page_->AbsolutePageNo() == 0;
      if (restore) {
        ++pageSerial_;
        page_->Assign(shown.get());
        PreparePage();
      }
      SetStatus(page_->GetPageNoText());
      if (busy || restore) Fire(OnCancelJob);
    } catch (...) {
    }
    throw;
  }
}

void TppScreenDevice::FirstPage() {
  // No request while busy or while a cancel is pending, and none when page 1 is already shown.
  if (Busy() || Cancelled() || page_->AbsolutePageNo() == 1) return;
  PageRequest()->SetPageSetting(TppPageSettingType::psFirstPage);
  PageRequest()->SetPageRequested(1);
  RequestPages();
}

void TppScreenDevice::LastPage() {
  // Skipped when the shown page already reports itself as the last one.
  if (Busy() || Cancelled() || page_->LastPage()) return;
  PageRequest()->SetPageSetting(TppPageSettingType::psLastPage);
  RequestPages();
}

void TppScreenDevice::GotoPage(int32_t pageNo) {
  // Page numbers below 1 become 1, so GotoPage(0) or GotoPage(-5) requests page 1; the request is
  // skipped when that page is already shown.
  pageNo = std::max<int32_t>(pageNo, 1);
  if (Busy() || page_->AbsolutePageNo() == pageNo) return;
  PageRequest()->SetPageSetting(TppPageSettingType::psSinglePage);
  PageRequest()->SetPageRequested(pageNo);
  RequestPages();
}

void TppScreenDevice::Cancel() {
  if (viewer_ && viewer_->ViewerReport()) viewer_->ViewerReport()->Cancel();
}

int32_t TppScreenDevice::GetAbsolutePageNo() const { return page_->AbsolutePageNo(); }

// Returns the first clickable command whose draw rect contains the point, edges included. The
// rects are in bitmap pixels as set by CalcDeviceRect, which match paint box coordinates because
// PaintBoxPaint copies at the same offset.
bool TppScreenDevice::FindCommandAt(int x, int y, TppDrawCommand*& command) const {
  command = nullptr;
  for (int i = 0; i < page_->GetClickableCommandCount(); ++i) {
    TppDrawCommand* c = page_->GetClickableCommand(i);
    if (!c) continue;
    TppRect r = c->GetDrawRect();
    if (x >= r.Left && x <= r.Right && y >= r.Top && y <= r.Bottom) {
      command = c;
      return true;
    }
  }
  return false;
}

// Computes the bitmap size and the page's pixel size for the zoom setting, or fails without
// touching the outputs. m8, m4 and m2 are an eighth, a quarter and half an inch in screen pixels;
// at 96 ppi they are 12, 24 and 48.
bool TppScreenDevice::SizePageBitmap(int& width, int& height) {
  TppPageDef* def = page_->PageDef();
  if (!def || def->mmWidth() <= 0 || def->mmHeight() <= 0) return false;
  const int64_t pw = def->spWidth(), ph = def->spHeight();
  if (pw <= 0 || ph <= 0) return false;
  const int s = ScreenPpi();
  const int m8 = Nint(s * 0.125), m4 = Nint(s * 0.25), m2 = Nint(s * 0.5);
  int64_t W = viewer_ ? viewer_->DisplayWidth() : 0, H = viewer_ ? viewer_->DisplayHeight() : 0;
  TppZoomSettingType zoom = viewer_ ? viewer_->ZoomSetting() : zs100Percent;
  int64_t pageW = 0, pageH = 0, bw = 0, bh = 0;
  switch (zoom) {
    // Page width: with W = 800 at 96 ppi, pageW = 800 - 24 - 14 = 762; for spWidth 816 and
    // spHeight 1056, pageH = round(762 * 1056 / 816) = 986, the bitmap is 786 wide and max(1010,
    // H) high.
    case zsPageWidth:
      pageW = W - 2 * m8 - Nint(s * 0.1458);
      pageH = static_cast<int64_t>(ppNint(double(pageW) * ph / pw));
      bw = pageW + 2 * m8;
      bh = std::max(pageH + 2 * m8, H);
      break;
    case zsWholePage:
      // Whole page fits the height less a quarter inch: with H = 600, pageH = 576 and pageW =
      // round(576 * 816 / 1056) = 445. While the page is still as wide as the display, the height
      // shrinks a quarter inch at a time, down to 0 at most.
      if (H <= m4) return false;
      bw = W;
      bh = H;
      pageH = H - m4;
      pageW = static_cast<int64_t>(ppNint(double(pageH) * pw / ph));
      if (bw > m2 && bh > m2)
        while (pageW >= bw && pageH > 0) {
          pageH = std::max<int64_t>(pageH - m4, 0);
          pageW = static_cast<int64_t>(ppNint(double(pageH) * pw / ph));
        }
      break;
    case zs100Percent:
    case zsPercentage: {
      // The page's sp size is taken as pixels at 100 percent; 150 percent turns spHeight 1056 into
      // 1584. The bitmap is at least as large as the display when a viewer exists.
      double f = viewer_ && zoom == zsPercentage ? viewer_->ZoomPercentage() / 100.0 : 1.0;
      pageH = static_cast<int64_t>(ppNint(ph * f));
      pageW = static_cast<int64_t>(ppNint(pw * f));
      bw = pageW + 2 * m4;
      bh = pageH + 2 * m4;
      if (viewer_) {
        bw = std::max(bw, W);
        bh = std::max(bh, H);
      }
      break;
    }
  }
  // Any other zoom setting leaves the sizes at zero and fails here, as do sizes beyond int or a
  // bitmap above kMaxBitmapPixels.
  if (pageW <= 0 || pageH <= 0 || bw <= 0 || bh <= 0 || bw > INT32_MAX || bh > INT32_MAX ||
      bw * bh > kMaxBitmapPixels)
    return false;
  width = static_cast<int>(bw);
  height = static_cast<int>(bh);
  pageWidth_ = static_cast<int>(pageW);
  pageHeight_ = static_cast<int>(pageH);
  // The effective zoom in percent; for the page width example, round(986 / 1056 * 100) = 93.
  calculatedZoom_ = Nint(double(pageH) / ph * 100);
  return true;
}

// The old bitmap is dropped first, so when sizing or allocation fails there is no bitmap and the
// viewer paints nothing.
void TppScreenDevice::PreparePage() {
  pageCanvas_ = nullptr;
  pageBitmap_.reset();
  int bw = 0, bh = 0;
  if (!drawsPages_ || !SizePageBitmap(bw, bh)) return;
  if (viewer_) viewer_->ShowDisplay();
  auto bitmap = std::make_unique<gdi::TBitmap>();
  bitmap->SetSize(bw, bh);
  if (bitmap->Width() != bw || bitmap->Height() != bh) return;  // more than an image may be
  gdi::TCanvas& canvas = bitmap->Canvas();
  canvas.Brush.Style = gdi::TBrushStyle::bsSolid;
  canvas.Brush.Color = kPageSurround;
  canvas.FillRect({0, 0, bw, bh});
  // Centres the page in the surround; in the page width example (786 - 762) / 2 = 12, one eighth
  // inch.
  x0_ = (bw - pageWidth_) / 2;
  y0_ = (bh - pageHeight_) / 2;
  canvas.Brush.Color = viewer_ ? viewer_->PageColor() : gdi::clWhite;
  canvas.FillRect({x0_, y0_, x0_ + pageWidth_, y0_ + pageHeight_});
  // def is non-null with positive sp sizes here, because SizePageBitmap already checked both.
  TppPageDef* def = page_->PageDef();
  scaleX_ = double(pageWidth_) / def->spWidth();
  scaleY_ = double(pageHeight_) / def->spHeight();
  // The bitmap and canvas are installed before DrawPage, since DrawCommand refuses to draw without
  // pageCanvas_.
  pageBitmap_ = std::move(bitmap);
  pageCanvas_ = &canvas;
  SendViewerEvent(ciViewerBeforePageDraw);
  DrawPage(page_.get());
  SendViewerEvent(ciViewerAfterPageDraw);
  Fire(OnPagePrepared);
}

void TppScreenDevice::FreeOutlineTree() {
  // Takes the made tree out of the page's outline command; when there is none, nothing is freed
  // and busy is not touched.
  auto* command = cls::ObjectAs<TppOutlineDrawCommand>(page_->GetOutlineDrawCommand());
  TppOutlineNode* tree = command ? command->TakeMadeTree() : nullptr;
  if (!tree) return;
  // Busy meanwhile unless already; a cancel heard meanwhile ends it.
  struct BusyScope {
    TppScreenDevice* device;
    bool was;
    // Clears busy on any exit, exceptions included, but only if the device was not busy before
    // this call.
    ~BusyScope() {
      if (!was) device->SetBusy(false);
    }
  } busy{this, Busy()};
  SetBusy(true);
  TppUnlockedScope unlocked(Publisher());
  // The message pump runs between freeing steps, so the user interface stays responsive while a
  // large tree goes.
  TppOutlineNode::FreeTree(tree, [] { ui::Application().ProcessMessagesWhileWorking(); });
}

// Drops the page's children and draws what is left, an empty page of the current size.
void TppScreenDevice::ResetPage() {
  ++pageSerial_;
  page_->FreeChildren();
  PreparePage();
}

void TppScreenDevice::SendViewerEvent(int eventId) {
  // Events go through the viewer's communicator when one exists, else through the device itself;
  // nothing is unlocked when no one listens.
  TppCommunicator* sender = viewer_ && viewer_->Communicator() ? viewer_->Communicator() : this;
  if (!sender->HasEventNotify(eventId)) return;
  TppUnlockedScope unlocked(Publisher());
  sender->SendEventNotify(sender, eventId, nullptr);
}

// Reflects the last PreparePage: page origin in the bitmap and the sp-to-pixel factors.
TppDeviceScale TppScreenDevice::Scale() const {
  return TppDeviceScale(ScreenPpi(), ScreenPpi(), x0_, y0_, scaleX_, scaleY_);
}

gdi::TCanvas* TppScreenDevice::ScreenCanvas() { return pageCanvas_; }

void TppScreenDevice::CalcDeviceRect(TppDrawCommand* command) {
  if (command) command->SetDrawRect(Scale().DeviceRect(command));
}

// Returns false when no canvas exists or the command is of a type not handled here; the draw rect
// is computed first so clicks and redraws find it.
bool TppScreenDevice::DrawCommand(TppDrawCommand* command) {
  if (!command || !pageCanvas_) return false;
  CalcDeviceRect(command);
  const TppDeviceScale scale = Scale();
  if (auto* text = cls::ObjectAs<TppDrawText>(command)) {
    ppRasterDraw::DrawText(*pageCanvas_, scale, text);
  } else if (auto* shape = cls::ObjectAs<TppDrawShape>(command)) {
    ppRasterDraw::DrawShape(*pageCanvas_, scale, shape);
  } else if (auto* line = cls::ObjectAs<TppDrawLine>(command)) {
    ppRasterDraw::DrawLine(*pageCanvas_, scale, line);
  } else if (auto* image = cls::ObjectAs<TppDrawImage>(command)) {
    ppRasterDraw::DrawImage(*pageCanvas_, scale, image);
  } else {
    return false;
  }
  return true;
}

bool TppScreenDevice::RedrawCommand(TppDrawCommand* command) {
  // With no bitmap there is nothing to repaint, which counts as done.
  if (!pageCanvas_) return true;
  if (!command) return false;
  auto* text = cls::ObjectAs<TppDrawText>(command);
  // Text is drawn with transparency off so its background covers what the bitmap held, and the
  // flag is set back afterwards.
  bool transparent = text && text->Transparent();
  if (text) text->SetTransparent(false);
  bool drawn = command->Draw(this);
  if (text) text->SetTransparent(transparent);
  // Only the command's rect is passed on; the viewer invalidates the whole display for it.
  if (drawn && viewer_) viewer_->CopyToDisplay(command->GetDrawRect());
  return drawn;
}

// ---- TppViewer ----

// Receives the report's events (87 no data, 89 print job end) and its free
// notice for the viewer, and sends the viewer's own events.
class TppViewerCommunicator : public TppCommunicator {
  // Forwards events and the removal notice only when they come from the viewer's current report;
  // viewer_ is cleared when the viewer is torn down.
  CLS_DECLARE_CLASS(TppViewerCommunicator, TppCommunicator)
 public:
  TppViewerCommunicator(cls::TComponent* owner, TppViewer* viewer) : TppCommunicator(owner), viewer_(viewer) {
    EventMask().Include(ciReportNoData);
    EventMask().Include(ciProducerPrintJobEnd);
  }
  void EventNotify(TppCommunicator* sender, int eventId, TraParamList* params) override {
    TppCommunicator::EventNotify(sender, eventId, params);
    if (viewer_ && sender && sender == viewer_->Report()) viewer_->ReportEvent(eventId);
  }
  void Notify(TppCommunicator* communicator, uint8_t operation) override {
    TppCommunicator::Notify(communicator, operation);
    if (viewer_ && operation == ppopRemove && communicator && communicator == viewer_->Report()) viewer_->ReportFreed();
  }
  TppViewer* viewer_;
};
CLS_IMPLEMENT_CLASS(TppViewerCommunicator)

CLS_IMPLEMENT_COMPONENT(TppViewer)

TppViewer::TppViewer(cls::TComponent* owner) : ui::TCustomPanel(owner) {
  // The device is owned by the viewer, so its viewer_ is this panel; job start, end and cancel all
  // lead to PrintStateChanged.
  Font.SetName("MS Sans Serif");
  Font.SetSize(8);
  Color = kPageSurround;
  SetBounds(Left(), Top(), 320, 120);
  screenDevice_ = new TppScreenDevice(this);
  screenDevice_->OnStartJob = cls::TNotifyEvent(this, &TppViewer::PrintStateChanged);
  screenDevice_->OnEndJob = cls::TNotifyEvent(this, &TppViewer::PrintStateChanged);
  screenDevice_->OnCancelJob = cls::TNotifyEvent(this, &TppViewer::PrintStateChanged);
  screenDevice_->OnPublisherChange = cls::TNotifyEvent(this, &TppViewer::PublisherChanged);
  communicator_ = new TppViewerCommunicator(this, this);
  normalCursor_ = Cursor();
}

void TppViewer::Loaded() {
  inherited::Loaded();
  CreateControls();
}

bool TppViewer::CreateControls() {
  // Controls are made once, and never while loading or reading; callers treat false as "not yet
  // available".
  if (scrollBox_) return true;
  if (HasState(cls::csLoading) || HasState(cls::csReading)) return false;
  scrollBox_ = new TppScrollBox(this);
  scrollBox_->SetName("");
  scrollBox_->SetParent(this);
  // The scroll box stays hidden until set up, and the paint box stays hidden until ShowDisplay.
  scrollBox_->Hide();
  scrollBox_->BorderStyle = ui::TBorderStyle::bsNone;
  scrollBox_->SetAlign(ui::TAlign::alClient);
  scrollBox_->DoubleBuffered = true;
  scrollBox_->AutoScroll = false;
  scrollBox_->HorzScrollBar().Tracking = true;
  scrollBox_->VertScrollBar().Tracking = true;
  scrollBox_->OnMouseWheel = [this](cls::TObject* sender, ui::TShiftState shift, int delta, win::PT pos,
                                    bool& handled) { ScrollBoxMouseWheel(sender, shift, delta, pos, handled); };
  paintBox_ = new ui::TPaintBox(this);
  paintBox_->SetParent(scrollBox_);
  paintBox_->Hide();
  paintBox_->SetAlign(ui::TAlign::alClient);
  paintBox_->Color = kPageSurround;
  paintBox_->SetCursor(Cursor());
  normalCursor_ = Cursor();
  paintBox_->OnPaint = [this](cls::TObject* sender) { PaintBoxPaint(sender); };
  paintBox_->OnMouseMove = [this](cls::TObject* sender, ui::TShiftState shift, int x, int y) {
    PaintBoxMouseMove(sender, shift, x, y);
  };
  paintBox_->OnClick = [this](cls::TObject* sender) { PaintBoxClick(sender); };
  // These handlers are copied as they are now; ones assigned to the viewer later do not reach the
  // paint box.
  paintBox_->OnDblClick = OnDblClick;
  paintBox_->OnDragDrop = OnDragDrop;
  paintBox_->OnDragOver = OnDragOver;
  // The press also tells the click where it was.
  paintBox_->OnMouseDown = [this, down = OnMouseDown](cls::TObject* sender, ui::TMouseButton button,
                                                      ui::TShiftState shift, int x, int y) {
    mouse_ = {x, y};
    if (down) down(sender, button, shift, x, y);
  };
  paintBox_->OnMouseUp = OnMouseUp;
  scrollBox_->Show();
  Realign();
  Invalidate();
  return true;
}

TppScrollBox* TppViewer::ScrollBox() {
  CreateControls();
  return scrollBox_;
}

ui::TPaintBox* TppViewer::PaintBox() {
  CreateControls();
  return paintBox_;
}

void TppViewer::ScrollBoxMouseWheel(cls::TObject*, ui::TShiftState, int, win::PT, bool&) {}

void TppViewer::SetCursor(ui::TCursor c) {
  inherited::SetCursor(c);
  // While the hand pointer is up, neither the paint box nor normalCursor_ take the new cursor.
  if (paintBox_ && !handShowing_) paintBox_->SetCursor(c);
  if (!handShowing_) normalCursor_ = c;
}

void TppViewer::ShowDisplay() {
  // At design time the paint box stays hidden.
  if (CreateControls() && !paintBox_->Visible() && !HasState(cls::csDesigning)) paintBox_->Show();
}

void TppViewer::UpdateScrollBars() {
  if (!CreateControls()) return;
  gdi::TBitmap* bitmap = screenDevice_->PageBitmap();
  // The scroll ranges follow the bitmap size, and are zero when no page could be drawn.
  scrollBox_->HorzScrollBar().SetRange(bitmap ? bitmap->Width() : 0);
  scrollBox_->VertScrollBar().SetRange(bitmap ? bitmap->Height() : 0);
  scrollBox_->Realign();
}

void TppViewer::PaintBoxPaint(cls::TObject*) {
  gdi::TBitmap* bitmap = screenDevice_->PageBitmap();
  if (!bitmap || !paintBox_) return;
  // Only the part in view travels.
  gdi::TCanvas& canvas = paintBox_->Canvas();
  // Paint box and bitmap share coordinates; with position x = 100, client width 600 and bitmap
  // width 650, w = min(600, 550) = 550.
  const int x = scrollBox_->HorzScrollBar().Position(), y = scrollBox_->VertScrollBar().Position();
  const int w = std::min(scrollBox_->ClientWidth(), bitmap->Width() - x);
  const int h = std::min(scrollBox_->ClientHeight(), bitmap->Height() - y);
  if (w <= 0 || h <= 0) return;
  win::BitBlt(canvas.Handle(), x, y, w, h, bitmap->Canvas().Handle(), x, y, win::SRCCOPY);
}

void TppViewer::PaintBoxMouseMove(cls::TObject*, ui::TShiftState, int x, int y) {
  mouse_ = {x, y};
  TppDrawCommand* command = nullptr;
  // The cursor changes only when the pointer crosses into or out of a clickable command.
  bool hand = screenDevice_->FindCommandAt(x, y, command);
  if (hand == handShowing_ || !paintBox_) return;
  handShowing_ = hand;
  paintBox_->SetCursor(hand ? ui::crHandPoint : normalCursor_);
}

void TppViewer::PaintBoxClick(cls::TObject*) {
  TppDrawCommand* command = nullptr;
  if (!screenDevice_->FindCommandAt(mouse_.x, mouse_.y, command)) return;
  // The serial and the report are read before the handler runs, as the handler may replace either.
  const uint64_t serial = screenDevice_->PageSerial();
  TppCommunicator* report = report_;
  command->DoClick();
  // The handler may have asked for pages or let the report go: the command
  // may be gone with the page it was on.
  if (report_ != report || screenDevice_->PageSerial() != serial || !command->RedrawPage()) return;
  command->SetRedrawPage(false);
  // The redraw request is cleared before re-requesting the same page, page 1 at least, and only
  // when the device is idle.
  int32_t pageNo = screenDevice_->GetAbsolutePageNo();
  if (screenDevice_->Busy()) return;
  screenDevice_->PageRequest()->SetPageSetting(TppPageSettingType::psSinglePage);
  screenDevice_->PageRequest()->SetPageRequested(std::max<int32_t>(pageNo, 1));
  screenDevice_->RequestPages();
  RefreshPointer();
}

void TppViewer::RefreshPointer() {
  if (!paintBox_) return;
  // The pointer goes back where it was even when the pump raises.
  struct Back {
    TppViewer* viewer;
    win::PT at;
    ~Back() {
      try {
        viewer->PaintBoxMouseMove(viewer->paintBox_, 0, at.x, at.y);
      } catch (...) {
      }
    }
  } back{this, mouse_};
  PaintBoxMouseMove(paintBox_, 0, back.at.x + 1, back.at.y);
  ui::Application().ProcessMessages();
}

void TppViewer::Scroll(int direction) {
  if (!CreateControls()) return;
  // Directions 0 to 3 scroll up, down, left and right by one view height or width; any other value
  // does nothing.
  switch (direction) {
    case 0: scrollBox_->VertScrollBar().SetPosition(scrollBox_->VertScrollBar().Position() - scrollBox_->Height()); break;
    case 1: scrollBox_->VertScrollBar().SetPosition(scrollBox_->VertScrollBar().Position() + scrollBox_->Height()); break;
    case 2: scrollBox_->HorzScrollBar().SetPosition(scrollBox_->HorzScrollBar().Position() - scrollBox_->Width()); break;
    case 3: scrollBox_->HorzScrollBar().SetPosition(scrollBox_->HorzScrollBar().Position() + scrollBox_->Width()); break;
    default: return;
  }
  Invalidate();
}

TppViewer::~TppViewer() = default;

void TppViewer::BeforeDestruction() {
  // The report is detached while the communicator still knows the viewer; then its back-pointer
  // and the device's handlers are cleared, so later notices and job events do not call into the
  // dying viewer.
  SetReport(nullptr);
  if (communicator_) static_cast<TppViewerCommunicator*>(communicator_)->viewer_ = nullptr;
  screenDevice_->OnStartJob.Clear();
  screenDevice_->OnEndJob.Clear();
  screenDevice_->OnCancelJob.Clear();
  screenDevice_->OnPublisherChange.Clear();
  inherited::BeforeDestruction();
}

void TppViewer::AttachDevice(TppPublisher* publisher) {
  // attaching_ marks the publisher change as the viewer's own, so PublisherChanged ignores it.
  cls::TFlagScope attaching(attaching_);
  screenDevice_->SetPublisher(publisher);
}

void TppViewer::SetReport(TppCommunicator* report) {
  // The same report twice is a no-op. The old report is detached and unregistered before the new
  // one is looked at.
  if (report == report_) return;
  CreateControls();
  if (report_) {
    AttachDevice(nullptr);
    report_->RemoveEventNotify(communicator_);
    communicator_->RemoveNotify(report_);
  }
  // Only reports implementing IppViewerReport are kept; any other value clears the report.
  auto* viewerReport = dynamic_cast<IppViewerReport*>(report);
  report_ = viewerReport ? report : nullptr;
  viewerReport_ = viewerReport;
  printRun_ = false;
  refreshAfterPrint_ = false;
  savedSetup_.reset();
  if (!report_) return;
  communicator_->AddNotify(report_);
  report_->AddEventNotify(communicator_);
  AttachDevice(viewerReport_->Publisher());
}

void TppViewer::ReportFreed() {
  // The report is going: nothing of it is touched any more.
  if (!report_) return;
  report_ = nullptr;
  viewerReport_ = nullptr;
  printRun_ = false;
  refreshAfterPrint_ = false;
  savedSetup_.reset();
  AttachDevice(nullptr);
  ResetDisplay();
}

void TppViewer::PublisherChanged(cls::TObject*) {
  // Not the viewer's own doing: the publisher went with its report.
  if (!attaching_ && report_ && !screenDevice_->Publisher()) ReportFreed();
}

void TppViewer::ReportEvent(int eventId) {
  // No data: the shown page is drawn as it is. Print job end: handled only during the viewer's own
  // print run.
  if (eventId == ciReportNoData) screenDevice_->PreparePage();
  else if (eventId == ciProducerPrintJobEnd && printRun_) RestoreAfterPrint();
}

void TppViewer::SetZoomPercentage(int v) {
  // Values are clamped to 25 through 250, so 300 becomes 250. Switching to percentage rezooms
  // through SetZoomSetting; otherwise only a changed value does.
  int clamped = std::clamp(v, 25, 250);
  bool changed = clamped != zoomPercentage_;
  zoomPercentage_ = clamped;
  if (zoomSetting_ != zsPercentage) SetZoomSetting(zsPercentage);
  else if (changed) Rezoom();
}

void TppViewer::SetZoomSetting(TppZoomSettingType v) {
  bool changed = v != zoomSetting_;
  zoomSetting_ = v;
  if (changed) Rezoom();
}

void TppViewer::Rezoom() {
  // Nothing is drawn while loading or without a report; a hidden viewer or one without controls
  // only realigns.
  if (HasState(cls::csLoading) || HasState(cls::csReading) || !report_) return;
  if (!Visible() || !CreateControls()) {
    Realign();
    return;
  }
  // The paint box stays hidden while the page is redrawn, and the view returns to the top left.
  paintBox_->Hide();
  screenDevice_->PreparePage();
  scrollBox_->HorzScrollBar().SetPosition(0);
  scrollBox_->VertScrollBar().SetPosition(0);
  UpdateScrollBars();
  Invalidate();
  paintBox_->Show();
}

int TppViewer::DisplayWidth() const {
  return scrollBox_ ? scrollBox_->ClientWidth() : ClientWidth();
}
int TppViewer::DisplayHeight() const {
  return scrollBox_ ? scrollBox_->ClientHeight() : ClientHeight();
}

bool TppViewer::GetBusy() const {
  // Busy while a print run is the viewer's own, while the device runs, or while the report prints.
  return printRun_ || screenDevice_->Busy() || (viewerReport_ && viewerReport_->Printing());
}

void TppViewer::GotoPage(int32_t pageNo) { screenDevice_->GotoPage(pageNo); }
void TppViewer::FirstPage() { screenDevice_->FirstPage(); }
void TppViewer::LastPage() { screenDevice_->LastPage(); }

void TppViewer::NextPage() {
  TppPage* page = screenDevice_->GetPage();
  // No step past the last page, and none while no page is shown (page 0).
  if (page->LastPage() || page->AbsolutePageNo() < 1) return;
  GotoPage(page->AbsolutePageNo() + 1);
}

void TppViewer::PriorPage() {
  int32_t n = screenDevice_->GetAbsolutePageNo();
  if (n <= 1) return;
  GotoPage(n - 1);
}

void TppViewer::Cancel() { screenDevice_->Cancel(); }

void TppViewer::ResetDisplay() {
  if (viewerReport_) {
    // The shown page takes the printer setup's size, so the empty page ResetJob draws has the
    // report's paper proportions.
    TppPageDef* from = viewerReport_->PrinterSetup()->PageDef();
    TppPageDef* to = screenDevice_->GetPage()->PageDef();
    to->SetmmHeight(from->mmHeight());
    to->SetmmWidth(from->mmWidth());
  }
  screenDevice_->ResetJob();
  if (OnReset) OnReset(this);
  Broadcast(ciViewerReset);
}

void TppViewer::Regenerate() {
  // Refreshes the publisher, resets to an empty first-page request, then requests pages again.
  if (GetBusy() || !viewerReport_) return;
  if (TppPublisher* publisher = viewerReport_->Publisher()) publisher->Refresh();
  ResetDisplay();
  if (OnReset) OnReset(this);
  screenDevice_->RequestPages();
}

void TppViewer::RunAutoSearch() {
  if (GetBusy() || !viewerReport_) return;
  if (viewerReport_->ExecuteAutoSearchDialog()) Regenerate();
}

void TppViewer::Print() {
  if (GetBusy() || !viewerReport_) return;
  IppViewerReport* report = viewerReport_;
  const std::string printer = TppPrinterDevice::ClassDeviceName();
  // The device type, search dialog flag and a copy of the printer setup are saved, to be put back
  // after the run.
  savedDeviceType_ = report->DeviceType();
  savedShowAutoSearch_ = report->ShowAutoSearchDialog();
  savedSetup_.reset(new TppPrinterSetup(nullptr));
  savedSetup_->Assign(report->PrinterSetup());
  refreshAfterPrint_ = false;
  // However the run ends, the report is given back once (on event 89, else
  // here); then the viewer, which says itself that it is busy as the screen
  // device is left out of the run, says that it is idle again.
  struct HandBack {
    TppViewer* viewer;
    ~HandBack() {
      try {
        if (viewer->printRun_) viewer->RestoreAfterPrint();
      } catch (...) {
      }
      try {
        viewer->PrintStateChanged(viewer);
      } catch (...) {
      }
    }
  } handBack{this};
  // printRun_ is set before the device is detached, so GetBusy stays true while the screen device
  // is out of the run.
  printRun_ = true;
  AttachDevice(nullptr);
  PrintStateChanged(this);
  // Printing starts from the page shown, or page 1 when none is.
  report->SetCurrentPage(std::max<int32_t>(screenDevice_->GetAbsolutePageNo(), 1));
  report->SetShowAutoSearchDialog(false);
  report->SetDeviceType(printer);
  // No printer device class: the name is refused and a Print would show
  // the screen instead.
  if (!cls::SameText(report->DeviceType(), printer)) return;
  report->Print();
  // Restores here if event 89 has not already done so.
  if (printRun_) RestoreAfterPrint();
  // Outside the printer run: the page again for the setup it left.
  if (refreshAfterPrint_ && viewerReport_ && !screenDevice_->Busy()) {
    refreshAfterPrint_ = false;
    screenDevice_->RequestPages();
  }
}

void TppViewer::RestoreAfterPrint() {
  printRun_ = false;
  refreshAfterPrint_ = false;
  // Takes the saved setup out, so it is compared once and released however this returns.
  cls::Owned<TppPrinterSetup> saved(std::move(savedSetup_));
  if (!viewerReport_) return;
  viewerReport_->SetDeviceType(savedDeviceType_);
  viewerReport_->SetShowAutoSearchDialog(savedShowAutoSearch_);
  AttachDevice(viewerReport_->Publisher());
  // A setup that differs from the one saved before the run means the shown page no longer matches
  // it, and Print requests pages again.
  refreshAfterPrint_ = saved && !viewerReport_->PrinterSetup()->IsEqual(saved.get());
}

void TppViewer::PageDisplayed() {
  UpdateScrollBars();
  Invalidate();
  Fire(OnPageChange, ciViewerPageChange);
}

void TppViewer::StatusChanged() { Fire(OnStatusChange, ciViewerStatusChange); }

void TppViewer::PrintStateChanged(cls::TObject*) {
  Invalidate();
  Fire(OnPrintStateChange, ciViewerPrintStateChange);
}

void TppViewer::CopyToDisplay(const TppRect&) {
  // Headless, the next rendering copies the bitmap as it now is.
  repainting_ = true;
  Invalidate();
  repainting_ = false;
}

void TppViewer::Fire(const cls::TNotifyEvent& event, int eventId) {
  // The published handler runs first, then listeners on the communicator hear the same change.
  if (event) event(this);
  Broadcast(eventId);
}

void TppViewer::Broadcast(int eventId) {
  if (communicator_ && communicator_->HasEventNotify(eventId)) communicator_->SendEventNotify(communicator_, eventId, nullptr);
}

void TppViewer::RegisterProperties() {
  using V = TppViewer;
  auto& c = V::StaticClass();
  cls::TPropInfo report;
  report.Name = "Report";
  report.Type = cls::MakeClassTypeInfo("TppCommunicator", &TppCommunicator::StaticClass());
  // The setter passes any object through ObjectAs, so a non-communicator clears the report.
  report.GetObj = [](cls::TObject* o) -> cls::TObject* { return static_cast<V*>(o)->Report(); };
  report.SetObj = [](cls::TObject* o, cls::TObject* v) {
    static_cast<V*>(o)->SetReport(cls::ObjectAs<TppCommunicator>(v));
  };
  cls::PublishProperty(c, std::move(report));
  cls::TPropInfo zoom = cls::OrdProperty<V, TppZoomSettingType>("ZoomSetting", cls::EnumTypeInfo<TppZoomSettingType>(),
                                                               &V::ZoomSetting, &V::SetZoomSetting);
  zoom.HasDefault = true;
  // Published defaults: whole page zoom and 100 percent.
  zoom.Default = zsWholePage;
  cls::PublishProperty(c, std::move(zoom));
  cls::TPropInfo percentage =
      cls::OrdProperty<V, int>("ZoomPercentage", cls::TypeInfoInteger(), &V::ZoomPercentage, &V::SetZoomPercentage);
  percentage.HasDefault = true;
  percentage.Default = 100;
  cls::PublishProperty(c, std::move(percentage));
  cls::PublishProperty(c, cls::OrdProperty<V, gdi::TColor>("PageColor", cls::TypeInfoInteger(), &V::PageColor,
                                                          &V::SetPageColor));
  for (const auto& [name, field] : {std::pair{"OnPageChange", &V::OnPageChange},
                                    std::pair{"OnPrintStateChange", &V::OnPrintStateChange},
                                    std::pair{"OnStatusChange", &V::OnStatusChange}})
    cls::PublishProperty(c, cls::MethodProperty<V>(name, field));
}

void ppRegisterViewerUnit() {
  // The device is registered before the viewer's properties and class.
  RegisterDevice<TppScreenDevice>();
  TppViewer::RegisterProperties();
  cls::RegisterClass(&TppViewer::StaticClass());
}
