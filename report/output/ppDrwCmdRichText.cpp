// The rich-text draw command, the rich-edit controls the library creates and
// the RTF engine that formats their ranges into device contexts.
#include <algorithm>
#include <cstring>

#include "platform/classes/sysutils.h"
#include "platform/gdi/engine.h"
#include "report/model/ppUtils.h"
#include "report/output/ppDrwCmd.h"
#include "report/output/ppDrwCmdProps.h"
#include "report/output/ppPrintr.h"
#include "report/output/ppPrnDev.h"

// Keeps one hidden rich-edit control that loads whichever shared document is asked for, created on
// demand under a process-wide recursive lock. The RTF engine formats character ranges of a
// document into a device context in twips, measuring with render off and drawing with it on.
// Documents are immutable and shared: Make reuses the last one made for the same bytes, and Empty
// stands for no text, so a draw command's document is never null. The draw command streams its RTF
// as a length-prefixed binary property. It draws its range straight onto a printer canvas, or into
// a metafile at a reference resolution that is stretched onto the screen.
CLS_IMPLEMENT_COMPONENT(TppRichEdit)
CLS_IMPLEMENT_CLASS(TppRichEditUtils)
CLS_IMPLEMENT_COMPONENT(TppDrawRichText)

namespace {

// Kept until ppRichEditFinalize (never freed by a static destructor).
cls::TClass richEditClass = nullptr;
// utils is the one handler object for every created control's OnProtectChange. shared is the
// hidden control that ppSharedRichEdit hands out.
TppRichEditUtils* utils = nullptr;
ui::TRichEdit* shared = nullptr;

// Converts pixels to twips at 1440 per inch: 96 pixels at 96 ppi give 1440. A resolution below 1
// counts as 1, and 64-bit arithmetic keeps the product from overflowing.
int Twips(int pixels, int ppi) { return static_cast<int>(int64_t{pixels} * 1440 / std::max(ppi, 1)); }

}  // namespace

// ---- controls ----

std::recursive_mutex& ppRichEditLock() {
  // Recursive because routines here call one another while holding it, such as
  // CreateHiddenRichEdit into CreateRichEdit and FitRange into FormatRange.
  static std::recursive_mutex lock;
  return lock;
}

// Every change to protected text is allowed.
void TppRichEditUtils::ProtectChangeHandler(cls::TObject*, int, int, bool& AllowChange) { AllowChange = true; }

void ppSetRichEditClass(cls::TClass c) {
  std::lock_guard<std::recursive_mutex> hold(ppRichEditLock());
  richEditClass = c;
}

cls::TClass ppRichEditClass() {
  std::lock_guard<std::recursive_mutex> hold(ppRichEditLock());
  // Null means no class was registered, so TppRichEdit is used.
  return richEditClass ? richEditClass : &TppRichEdit::StaticClass();
}

ui::TRichEdit* CreateRichEdit(cls::TComponent* owner) {
  std::lock_guard<std::recursive_mutex> hold(ppRichEditLock());
  ui::RegisterRichEditClass();
  cls::TClass c = ppRichEditClass();
  ui::TRichEdit* edit = nullptr;
  // The registered class is used only when it can be created and is a TRichEdit. Otherwise, or
  // when creation yields null, a TppRichEdit is made.
  if (c->Create && c->InheritsFrom(&ui::TRichEdit::StaticClass()))
    edit = static_cast<ui::TRichEdit*>(c->Create(owner));
  if (!edit) edit = new TppRichEdit(owner);
  // One handler object is made on the first call and serves every control until
  // ppRichEditFinalize.
  if (!utils) utils = new TppRichEditUtils();
  cls::SetMethodProp(
      edit, "OnProtectChange",
      ui::TRichEditProtectChange(utils, &TppRichEditUtils::ProtectChangeHandler).Method());
  return edit;
}

ui::TRichEdit* CreateHiddenRichEdit(cls::TComponent* owner) {
  std::lock_guard<std::recursive_mutex> hold(ppRichEditLock());
  ui::TRichEdit* edit = CreateRichEdit(owner);
  edit->SetVisible(false);
  edit->SetParent(nullptr);
  edit->SetBounds(-1500, -1500, edit->Width(), edit->Height());
  return edit;
}

ui::TRichEdit* ppSharedRichEdit(const std::shared_ptr<const TppRichTextDocument>& document) {
  std::lock_guard<std::recursive_mutex> hold(ppRichEditLock());
  // held and heldStamp record which document the shared control last loaded and its stamp after
  // loading. The weak reference does not keep that document alive.
  static std::weak_ptr<const TppRichTextDocument> held;
  static uint64_t heldStamp = 0;
  if (!shared) shared = CreateHiddenRichEdit(nullptr);
  const std::shared_ptr<const TppRichTextDocument>& wanted = document ? document : TppRichTextDocument::Empty();
  // The document is loaded again when another one is asked for, when the held one has been freed,
  // or when the control's document stamp differs from the one recorded at loading.
  if (held.lock() != wanted || shared->Document().Stamp() != heldStamp) {
    shared->Document() = wanted->Document();
    held = wanted;
    heldStamp = shared->Document().Stamp();
  }
  return shared;
}

void ppRichEditFinalize() {
  std::lock_guard<std::recursive_mutex> hold(ppRichEditLock());
  // Pointers are cleared after freeing, so the next use creates the control and handler again.
  if (shared) shared->Free();
  shared = nullptr;
  if (utils) utils->Free();
  utils = nullptr;
  richEditClass = nullptr;
}

// ---- the RTF engine ----

int TppRTFEngine::FormatRange(ui::TRichEdit* richEdit, win::HDC dc, bool render, int first, int last,
                              const win::RECT& rect, win::HDC targetDC, int* height) {
  if (richEdit) return FormatRange(richEdit->Document(), dc, render, first, last, rect, targetDC, height);
  // Without a control nothing is formatted: the height is 0 and FIRST comes back as the next
  // position.
  if (height) *height = 0;
  return first;
}

int TppRTFEngine::FormatRange(const richedit::Document& document, win::HDC dc, bool render, int first, int last,
                              const win::RECT& rect, win::HDC targetDC, int* height) {
  std::lock_guard<std::recursive_mutex> hold(ppRichEditLock());
  if (height) *height = 0;
  if (!dc) return first;
  int ppiX = win::GetDeviceCaps(dc, win::LOGPIXELSX), ppiY = win::GetDeviceCaps(dc, win::LOGPIXELSY);
  // The pixel rectangle is converted to twips per axis at the DC's own resolution, with the left
  // edge moved in by 45 twips.
  win::RECT twips{Twips(rect.left, ppiX) + 45, Twips(rect.top, ppiY), Twips(rect.right, ppiX),
                  Twips(rect.bottom, ppiY)};
  // Layout is measured against TARGETDC, or the DC itself when none is given. next is the first
  // character not formatted; RENDER decides whether the range is also drawn.
  richedit::FormatResult r = document.FormatRange(dc, targetDC ? targetDC : dc, twips, first, last, render);
  if (height) *height = r.height;
  return r.next;
}

int TppRTFEngine::UsedHeight(ui::TRichEdit* richEdit, win::HDC dc, const win::RECT& rect, int first, int last) {
  std::lock_guard<std::recursive_mutex> hold(ppRichEditLock());
  if (!richEdit) return 0;
  const richedit::Document& doc = richEdit->Document();
  last = std::min(last, doc.Length() - 1);
  // Trailing empty lines take no space; the mark that ends the last line
  // stays, since drawing lays that line at the mark's height too.
  auto isMark = [&](int pos) {
    std::string c = doc.TextRange(pos, pos);
    return c == "\r" || c == "\v";
  };
  while (last >= first && last >= 0 && isMark(last) && (last == first || isMark(last - 1))) --last;
  if (last < first) return 0;
  int height = 0;
  FormatRange(richEdit, dc, false, first, last, rect, dc, &height);
  return height;
}

bool TppRTFEngine::FitRange(ui::TRichEdit* richEdit, win::HDC dc, int& lastFitting, int& usedHeight,
                            const win::RECT& rect, int first, int last) {
  std::lock_guard<std::recursive_mutex> hold(ppRichEditLock());
  int next = FormatRange(richEdit, dc, false, first, last, rect, dc);
  // This is a measuring pass; the range fits when formatting got past LAST.
  bool fits = next > last;
  // Only one character can be a paragraph end or line break alone.
  if (!fits && richEdit && next == std::min(last, richEdit->GetTextLen() - 1)) {
    std::string rest = richEdit->Document().TextRange(next, next);
    fits = rest == "\r" || rest == "\v";
  }
  // On a fit LASTFITTING is left untouched and the height is measured without trailing marks.
  // Otherwise LASTFITTING is the last formatted character and the whole rectangle's height counts
  // as used.
  if (fits) {
    usedHeight = UsedHeight(richEdit, dc, rect, first, last);
  } else {
    lastFitting = next - 1;
    usedHeight = std::max(0, rect.bottom - rect.top);
  }
  return fits;
}

gdi::TColor TppRTFEngine::SetSelBackColor(ui::TRichEdit* richEdit, gdi::TColor color, bool& changed) {
  std::lock_guard<std::recursive_mutex> hold(ppRichEditLock());
  changed = false;
  if (!richEdit) return gdi::clNone;
  std::optional<win::COLORREF> old = richEdit->SelAttributes().back;
  std::optional<win::COLORREF> now;
  // clNone clears the background colour; any other colour is set as RGB. The format is applied
  // even when nothing differs, and CHANGED tells the caller whether it did.
  if (color != gdi::clNone) now = gdi::ColorToRGB(color);
  changed = old != now;
  richEdit->Document().ChangeSelectionFormat([&](richedit::CharFormat& f) { f.back = now; });
  // The old background comes back as a colour, or clNone when the selection had none, so the
  // caller can restore it.
  return old ? static_cast<gdi::TColor>(*old) : gdi::clNone;
}

// ---- the shared document ----

TppRichTextDocument::TppRichTextDocument(std::string rtf) : rtf_(std::move(rtf)) { document_.Load(rtf_); }

std::shared_ptr<const TppRichTextDocument> TppRichTextDocument::Make(std::string rtf) {
  // Pages of one text, and an archive's pages read one after another, carry
  // the same bytes: they get the document made last.
  static std::mutex lock;
  // Only the most recent document is remembered, by weak reference, so it is reused only while
  // something still holds it.
  static std::weak_ptr<const TppRichTextDocument> last;
  {
    std::lock_guard<std::mutex> hold(lock);
    std::shared_ptr<const TppRichTextDocument> made = last.lock();
    if (made && made->RTF() == rtf) return made;
  }
  // Empty text always gives the shared empty document and is not remembered.
  if (rtf.empty()) return Empty();
  // The document is parsed outside the lock, so other callers are not held up while it loads.
  auto made = std::make_shared<const TppRichTextDocument>(std::move(rtf));
  std::lock_guard<std::mutex> hold(lock);
  last = made;
  return made;
}

const std::shared_ptr<const TppRichTextDocument>& TppRichTextDocument::Empty() {
  // Allocated once and never deleted, so it stays valid for objects torn down late in the process.
  static const auto* empty = new std::shared_ptr<const TppRichTextDocument>(
      std::make_shared<const TppRichTextDocument>(std::string()));
  return *empty;
}

// ---- the draw command ----

TppDrawRichText::TppDrawRichText(cls::TComponent* owner)
    : TppDrawCommand(owner), document_(TppRichTextDocument::Empty()) {
  // The document starts as the shared empty one, and each setter below keeps it non-null.
  SetDataType(dtBLOB);
}

void TppDrawRichText::SetRichText(std::string rtf) { document_ = TppRichTextDocument::Make(std::move(rtf)); }

void TppDrawRichText::SetRichTextDocument(std::shared_ptr<const TppRichTextDocument> document) {
  document_ = document ? std::move(document) : TppRichTextDocument::Empty();
}

void TppDrawRichText::Assign(cls::TPersistent* source) {
  inherited::Assign(source);
  auto* from = cls::ObjectAs<TppDrawRichText>(source);
  if (!from || from == this) return;
  color_ = from->color_;
  endCharPos_ = from->endCharPos_;
  startCharPos_ = from->startCharPos_;
  transparent_ = from->transparent_;
  // The document is shared with the source, not copied.
  document_ = from->document_;
}

bool TppDrawRichText::IsSameAs(TppDrawCommand* other) {
  if (!inherited::IsSameAs(other)) return false;
  auto* o = cls::ObjectAs<TppDrawRichText>(other);
  // Cheap settings and the RTF length are compared first. Documents then match when they are the
  // same object or their text lines are equal.
  if (!o || color_ != o->color_ || endCharPos_ != o->endCharPos_ || startCharPos_ != o->startCharPos_ ||
      transparent_ != o->transparent_ || RichText().size() != o->RichText().size())
    return false;
  return document_ == o->document_ || document_->Document().Lines() == o->document_->Document().Lines();
}

void TppDrawRichText::ReadStream(cls::TStream& s) {
  // The document is reset first, so a failed read leaves empty text.
  document_ = TppRichTextDocument::Empty();
  int32_t length = 0;
  s.ReadBuffer(&length, 4);
  // A negative length, or one longer than what remains in the stream, is rejected before any
  // buffer is allocated.
  if (length < 0 || length > s.Size() - s.Position())
    throw cls::EReadError("RTFStream: length " + std::to_string(length) + " beyond the data");
  std::string rtf(static_cast<size_t>(length), '\0');
  if (length > 0) s.ReadBuffer(rtf.data(), length);
  SetRichText(std::move(rtf));
}

void TppDrawRichText::WriteStream(cls::TStream& s) {
  const std::string& rtf = RichText();
  // The length field is 32-bit, so text beyond INT32_MAX bytes is written cut to that length.
  int32_t length = static_cast<int32_t>(std::min<size_t>(rtf.size(), INT32_MAX));
  s.WriteBuffer(&length, 4);
  if (length > 0) s.WriteBuffer(rtf.data(), length);
}

void TppDrawRichText::DefineProperties(cls::TFiler* filer) {
  inherited::DefineProperties(filer);
  filer->DefineBinaryProperty(
      "RTFStream", [this](cls::TStream& s) { ReadStream(s); }, [this](cls::TStream& s) { WriteStream(s); }, true);
}

bool TppDrawRichText::Draw(TppDevice* device) {
  if (auto* printer = cls::ObjectAs<TppPrinterDevice>(device)) return DrawToPrinter(printer);
  if (auto* screen = dynamic_cast<IppScreenDrawing*>(device)) return DrawToScreen(screen);
  return false;
}

bool TppDrawRichText::DrawToPrinter(TppPrinterDevice* device) {
  // Without a canvas nothing can be drawn, and the call fails.
  if (!device || !device->Canvas()) return false;
  gdi::TCanvas* canvas = device->Canvas();
  device->CalcDeviceRect(this);
  TppRect r = GetDrawRect();
  win::RECT rect{r.Left, r.Top, r.Right, r.Bottom};
  std::lock_guard<std::recursive_mutex> hold(ppRichEditLock());
  // The canvas font is saved and put back after rendering.
  gdi::TFont font(canvas->Font);
  // An opaque command fills its rectangle in Color. A transparent one leaves the page as it is and
  // draws with SRCAND.
  if (!transparent_) {
    canvas->CopyMode = win::SRCCOPY;
    canvas->Brush.Color = color_;
    canvas->Brush.Style = gdi::TBrushStyle::bsSolid;
    canvas->FillRect(rect);
  } else {
    canvas->CopyMode = win::SRCAND;
  }
  canvas->Brush.Style = gdi::TBrushStyle::bsClear;
  canvas->RequireState();
  // The printer DC is both the drawing and the measuring target, so text is laid out at printer
  // resolution.
  TppRTFEngine::FormatRange(document_->Document(), canvas->Handle(), true, startCharPos_, endCharPos_, rect,
                            canvas->Handle());
  canvas->Font.Assign(font);
  return true;
}

bool TppDrawRichText::DrawToScreen(IppScreenDrawing* screen) {
  if (!screen) return false;
  gdi::TCanvas* canvas = screen->ScreenCanvas();
  if (!canvas) return true;
  // The reference: the global printer for the page's setup, else the screen.
  win::HDC reference = nullptr, screenDC = nullptr;
  TppPrinter* printer = ppGetGlobalPrinter();
  // The global printer takes the page's setup first, so measuring uses the printer that page is
  // set up for.
  if (printer && Page() && Page()->PrinterSetup()) printer->SetPrinterSetup(Page()->PrinterSetup());
  if (printer && printer->GetCanvas()) reference = printer->GetCanvas()->Handle();
  if (!reference) reference = screenDC = win::GetDC(nullptr);
  int ppiX = win::GetDeviceCaps(reference, win::LOGPIXELSX), ppiY = win::GetDeviceCaps(reference, win::LOGPIXELSY);
  // Width and Height are thousandths of a millimetre, 25400 to the inch: 50800 at 600 ppi gives
  // 1200 pixels.
  int w = static_cast<int>(int64_t{Width()} * ppiX / 25400), h = static_cast<int>(int64_t{Height()} * ppiY / 25400);
  screen->CalcDeviceRect(this);
  TppRect r = GetDrawRect();
  // A size of zero, or beyond what a bitmap may have, draws nothing, and the call still succeeds.
  if (w > 0 && h > 0 && w <= gdi::RasterEngine::kMaxSide && h <= gdi::RasterEngine::kMaxSide &&
      int64_t{w} * h <= TppDrawImage::kMaxBitmapPixels) {
    gdi::TMetafile metafile;
    metafile.SetSize(w, h);
    {
      std::lock_guard<std::recursive_mutex> hold(ppRichEditLock());
      // The metafile records against the reference DC, and the range is laid out with it as
      // target, so line breaks follow the reference rather than the screen.
      gdi::TMetafileCanvas mc(metafile, reference);
      if (!transparent_) {
        mc.CopyMode = win::SRCCOPY;
        mc.Brush.Color = color_;
        mc.FillRect({0, 0, w, h});
      }
      mc.Brush.Style = gdi::TBrushStyle::bsClear;
      mc.RequireState();
      TppRTFEngine::FormatRange(document_->Document(), mc.Handle(), true, startCharPos_, endCharPos_,
                                {0, 0, w, h}, reference);
    }
    win::RECT dest{r.Left, r.Top, r.Right, r.Bottom};
    if (!transparent_) {
      canvas->CopyMode = win::SRCCOPY;
      canvas->StretchDraw(dest, metafile);
    } else {
      // A transparent command goes through a bitmap, so SRCAND can combine its pixels with the
      // screen.
      gdi::TBitmap bitmap;
      bitmap.SetSize(w, h);
      metafile.Draw(bitmap.Canvas(), {0, 0, w, h});
      canvas->CopyMode = win::SRCAND;
      canvas->StretchDraw(dest, bitmap);
    }
  }
  // Only a screen DC that this call took is released; a printer's DC stays with the printer.
  if (screenDC) win::ReleaseDC(nullptr, screenDC);
  return true;
}

void ppRegisterRichTextCommand() {
  static std::once_flag once;
  // Registration runs once per process, however often this is called.
  std::call_once(once, [] {
    using namespace ppDrwCmdProps;
    using D = TppDrawRichText;
    ui::RegisterRichEditClass();
    cls::RegisterClass(&TppDrawRichText::StaticClass());
    cls::RegisterClass(&TppRichEdit::StaticClass());
    auto& c = D::StaticClass();
    cls::PublishProperty(c, cls::OrdProperty("Color", cls::TypeInfoInteger(), &D::Color, &D::SetColor));
    cls::PublishProperty(c, Int("EndCharPos", &D::EndCharPos, &D::SetEndCharPos, -1));
    cls::PublishProperty(c, Int("StartCharPos", &D::StartCharPos, &D::SetStartCharPos, -1));
    cls::PublishProperty(c, Bool("Transparent", &D::Transparent, &D::SetTransparent));
  });
}
