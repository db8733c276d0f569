/*
 * Puts a Windows printer behind a lock. It has a canvas whose font follows the device resolution
 * and colour ability, and a printer object that opens, only when needed, a device or information
 * context, a spooler handle and a DEVMODE for the named printer. A job runs as BeginDoc, NewPage,
 * EndPage, then EndDoc or AbortDoc, and a failed step aborts the document, frees the context and
 * throws EPrintError. TppPrinter keeps a setup object in step with the printer: ApplySetup writes
 * the setup into the DEVMODE, and GetPrinterSetup reads the DEVMODE back into the setup.
 * FreeHandles does nothing while a job runs.
 */
#include "report/output/ppPrintr.h"

#include <algorithm>
#include <cstring>

#include "platform/spool/osversion.h"
#include "platform/sysroot/fileio.h"

namespace {

// Guards the calls that are made only on NT: form storage, the monochrome test and the custom form
// in ApplySetup.
bool IsNT() { return win::Win32Platform() == win::VER_PLATFORM_WIN32_NT; }

}  // namespace

// ---------------------------------------------------------------- printer canvas

void TppPrinterCanvas::CreateHandle() {
  // OpenPrinterDC hands back the context it already holds, so the canvas draws on the printer's
  // own handle.
  SetHandle(printer_->OpenPrinterDC());
  UpdateFont();
}

// Runs the font fitting again on each change, so a font set on the canvas is fitted before it is
// used.
void TppPrinterCanvas::Changing() { UpdateFont(); }

void TppPrinterCanvas::UpdateFont() {
  int x = 0, y = 0;
  printer_->GetPixelsPerInch(x, y);
  // The size is read before the resolution changes and set again after it, so the same size is
  // kept at the device's vertical resolution. A resolution of zero is skipped.
  if (y > 0 && Font.PixelsPerInch() != y) {
    int size = Font.Size();
    Font.SetPixelsPerInch(y);
    Font.SetSize(size);
  }
  // On a printer without colour, every font colour except black and white becomes black.
  if (!printer_->IsColor() && Font.Color() != gdi::clBlack && Font.Color() != gdi::clWhite)
    Font.SetColor(gdi::clBlack);
}

// ---------------------------------------------------------------- printer object

CLS_IMPLEMENT_CLASS(TppCustomPrinter)

TppCustomPrinter::TppCustomPrinter() = default;

// Teardown can run twice, from BeforeDestruction and then here. The second run finds no canvas, no
// job and no handles, so it does nothing.
TppCustomPrinter::~TppCustomPrinter() { Teardown(); }

void TppCustomPrinter::BeforeDestruction() {
  Teardown();
  inherited::BeforeDestruction();
}

void TppCustomPrinter::Teardown() {
  TppLockGuard g(lock_);
  // The canvas lets its objects go while the context still exists.
  canvas_.reset();
  // A job still open is given up rather than left behind half written.
  if (printing_ && dc_) win::AbortDoc(dc_);
  // This is cleared before FreeHandles because FreeHandles gives up at once while a job is marked
  // as running.
  printing_ = false;
  FreeHandles();
}

void TppCustomPrinter::FreeDC() {
  // The canvas is detached first so that it never keeps a handle that has been freed. A context
  // from GetDC must be released, and any other context must be deleted.
  if (canvas_) canvas_->SetHandle(nullptr);
  if (dc_) {
    if (screenDC_)
      win::ReleaseDC(nullptr, dc_);
    else
      win::DeleteDC(dc_);
  }
  dc_ = nullptr;
  screenDC_ = false;
}

void TppCustomPrinter::FreeHandles() {
  TppLockGuard g(lock_);
  // During a job the context, mode and spooler handle all stay open.
  if (printing_) return;
  FreeDC();
  devMode_.reset();
  if (spooler_) win::ClosePrinter(spooler_);
  spooler_ = nullptr;
}

TppPrinterInfoRef TppCustomPrinter::GetPrinterInfo() {
  TppLockGuard g(lock_);
  return printerInfo_;
}

TppPrinterCapabilities* TppCustomPrinter::GetCapabilities() {
  TppLockGuard g(lock_);
  // With no printer chosen, the capabilities come from the shared no-printer info.
  return printerInfo_ ? printerInfo_->GetCapabilities() : ppGetNoPrinterInfo()->GetCapabilities();
}

TppPrinterCanvas* TppCustomPrinter::GetCanvas() {
  TppLockGuard g(lock_);
  if (!canvas_) canvas_ = std::make_unique<TppPrinterCanvas>(this);
  return canvas_.get();
}

std::string TppCustomPrinter::GetPrinterName() {
  TppLockGuard g(lock_);
  return printerName_;
}

void TppCustomPrinter::SetPrinterName(const std::string& name) {
  TppLockGuard g(lock_);
  if (printing_) return;
  TppPrinterList* list = ppGetPrinterList();
  // "Default", in any case, makes the list read the system default again before the lookup.
  if (cls::AnsiCompareText(name, "Default") == 0) list->ReadDefaultPrinter();
  TppPrinterInfoRef info = list->GetPrinterInfo(name);
  // An unknown or unusable name falls back to the "Screen" entry.
  if (!info || !info->Usable()) info = list->GetPrinterInfo("Screen");
  // When the same info object is chosen again, the open handles are kept.
  if (info == printerInfo_) return;
  FreeHandles();
  printerName_ = info->Name();
  printerInfo_ = info;
}

win::HDC TppCustomPrinter::OpenPrinterDC() {
  TppLockGuard g(lock_);
  if (dc_) return dc_;
  // The info is looked up again by name rather than taken from printerInfo_.
  TppPrinterInfoRef info = ppGetPrinterList()->GetPrinterInfo(printerName_);
  if (!info || !info->Usable()) return nullptr;
  if (!ObjectIs<TppScreenPrinterInfo>(info.get())) {
    const char* driver = info->Driver() ? info->Driver()->c_str() : nullptr;
    const char* device = info->Device() ? info->Device()->c_str() : nullptr;
    const char* port = info->Port() ? info->Port()->c_str() : nullptr;
    // A job needs a full device context. Outside a job an information context is enough for
    // metrics and fonts.
    dc_ = printing_ ? win::CreateDCA(driver, device, port, GetDevModePointer())
                    : win::CreateICA(driver, device, port, GetDevModePointer());
  } else {
    if (printing_) throw EPrintError("Screen printer does not support printing.");
    dc_ = win::GetDC(nullptr);
    screenDC_ = dc_ != nullptr;
  }
  // A printer whose context fails is marked unusable. Outside a job the printer switches to Screen
  // and tries once more. Once the name is Screen, a failure returns null.
  if (!dc_) {
    info->SetUsable(false);
    if (!printing_ && printerName_ != "Screen") {
      SetPrinterName("Screen");
      return OpenPrinterDC();
    }
    return nullptr;
  }
  if (canvas_) canvas_->SetHandle(dc_);
  // The metrics are taken again from every newly opened context.
  UpdateMetrics();
  return dc_;
}

bool TppCustomPrinter::OpenSpooler() {
  // The spooler handle is opened once and kept until FreeHandles.
  if (spooler_) return true;
  TppPrinterInfoRef info = ppGetPrinterList()->GetPrinterInfo(printerName_);
  if (!info || !info->Device()) return false;
  return win::OpenPrinterA(info->Device()->c_str(), &spooler_, nullptr);
}

const win::DEVMODEA* TppCustomPrinter::GetDevMode() { return GetDevModePointer(); }

win::DEVMODEA* TppCustomPrinter::GetDevModePointer() {
  TppLockGuard g(lock_);
  if (devMode_) return devMode_.get();
  TppPrinterInfoRef info = ppGetPrinterList()->GetPrinterInfo(printerName_);
  if (!info || !info->Device() || !OpenSpooler()) return nullptr;
  const char* device = info->Device()->c_str();
  // A first call with no buffer returns the size that the driver needs. A size below a plain
  // DEVMODEA is refused.
  long size = win::DocumentPropertiesA(nullptr, spooler_, device, nullptr, nullptr, 0);
  if (size <= 0 || size < static_cast<long>(sizeof(win::DEVMODEA))) return nullptr;
  auto mode = std::make_unique<win::DEVMODEA>();
  std::memset(mode.get(), 0, sizeof(win::DEVMODEA));
  if (win::DocumentPropertiesA(nullptr, spooler_, device, mode.get(), nullptr, win::DM_OUT_BUFFER) > 0) {
    // The driver's own default source is remembered, and it stands for the bin named "Default"
    // later on.
    defaultBin_ = mode->dmDefaultSource;
    devMode_ = std::move(mode);
  }
  // Null on failure, and the next call tries again.
  return devMode_.get();
}

std::optional<win::DEVMODEA> TppCustomPrinter::GetDevModeCopy() {
  TppLockGuard g(lock_);
  // A copy is returned, so the caller can edit it without touching the stored mode.
  if (const win::DEVMODEA* m = GetDevModePointer()) return *m;
  return std::nullopt;
}

void TppCustomPrinter::SetDevMode(const win::DEVMODEA& mode) {
  TppLockGuard g(lock_);
  // During a job the context stays in use, and the new mode waits for ResetDevice at the next
  // NewPage. Outside a job the context is dropped and opens again with the new mode when it is
  // next needed.
  if (printing_)
    devModePending_ = true;
  else
    FreeDC();
  devMode_ = std::make_unique<win::DEVMODEA>(mode);
}

bool TppCustomPrinter::DriverDevMode(const win::DEVMODEA& mode, win::DEVMODEA& given) {
  TppLockGuard g(lock_);
  TppPrinterInfoRef info = ppGetPrinterList()->GetPrinterInfo(printerName_);
  if (!info || !info->Device() || !OpenSpooler()) return false;
  // The input is copied because the call takes a non-const pointer. The driver writes the mode it
  // would really use into given.
  win::DEVMODEA in = mode;
  return win::DocumentPropertiesA(nullptr, spooler_, info->Device()->c_str(), &given, &in,
                                  win::DM_IN_BUFFER | win::DM_OUT_BUFFER) > 0;
}

// Asks the driver for user paper (code 256) one tenth of a millimetre longer than length. The
// answer is true when the driver keeps code 256 but cuts the length to no more than length. For
// example, length 5000 asks for 5001: an answer of 5000 gives true, and an answer of 5001 gives
// false. A length of 32767 or more cannot be made longer in a short, so the answer is true
// whenever a mode exists.
bool TppCustomPrinter::IsLongestCustomPaper(int width, int length) {
  std::optional<win::DEVMODEA> copy = GetDevModeCopy();
  if (!copy || length >= 32767) return copy.has_value();
  win::DEVMODEA longer = *copy, given;
  longer.dmFields |= win::DM_PAPERSIZE | win::DM_PAPERWIDTH | win::DM_PAPERLENGTH;
  longer.dmPaperSize = 256;
  longer.dmPaperWidth = static_cast<short>(std::clamp(width, 0, 32767));
  longer.dmPaperLength = static_cast<short>(length + 1);
  return DriverDevMode(longer, given) && given.dmPaperSize == 256 && given.dmPaperLength <= length;
}

bool TppCustomPrinter::ShowPropertiesDialog() {
  bool confirmed;
  {
    TppLockGuard g(lock_);
    std::optional<win::DEVMODEA> copy = GetDevModeCopy();
    TppPrinterInfoRef info = ppGetPrinterList()->GetPrinterInfo(printerName_);
    if (!copy || !info || !info->Device()) return false;
    // The copy serves as both the input and the output, and DM_IN_PROMPT shows the driver's dialog
    // on it.
    long result = win::DocumentPropertiesA(nullptr, spooler_, info->Device()->c_str(), &*copy, &*copy,
                                           win::DM_IN_BUFFER | win::DM_OUT_BUFFER | win::DM_IN_PROMPT);
    // Only OK confirms; Cancel answers a positive value too.
    confirmed = result == win::IDOK_;
    if (confirmed) SetDevMode(*copy);
  }
  // The caller hears of it with the lock let go.
  if (confirmed && OnDevModeChange) OnDevModeChange(this);
  return confirmed;
}

void TppCustomPrinter::AddOrUpdateForm(const std::string& name, win::SIZEL size, win::RECTL area) {
  TppLockGuard g(lock_);
  if (!IsNT() || !OpenSpooler()) return;
  // The name is copied because FORM_INFO_1A takes a non-const name.
  std::string n = name;
  win::FORM_INFO_1A form{0, n.data(), size, area};
  win::DWORD needed = 0;
  // A first call with no buffer reports how many bytes the form needs. A missing form leaves
  // needed at zero and goes on to AddFormA.
  win::GetFormA(spooler_, n.c_str(), 1, nullptr, 0, &needed);
  std::vector<win::BYTE> buf(std::max<win::DWORD>(needed, 1));
  if (needed > 0 && win::GetFormA(spooler_, n.c_str(), 1, buf.data(), needed, &needed)) {
    win::FORM_INFO_1A old;
    // Only Size and ImageableArea are read from the copied header.
    std::memcpy(&old, buf.data(), sizeof old);
    bool sameSize = old.Size.cx == size.cx && old.Size.cy == size.cy;
    bool sameArea = old.ImageableArea.left == area.left && old.ImageableArea.top == area.top &&
                    old.ImageableArea.right == area.right && old.ImageableArea.bottom == area.bottom;
    // An identical form is left as it is, and a different one is overwritten.
    if (sameSize && sameArea) return;
    if (win::SetFormA(spooler_, n.c_str(), 1, &form)) return;
  } else if (win::AddFormA(spooler_, 1, &form)) {
    return;
  }
  // The forms are locked by another process for too long: the print fails,
  // naming the file, rather than go on with an old form.
  if (win::GetLastError() == win::ERROR_LOCK_VIOLATION)
    throw EPrintError("TppCustomPrinter.AddOrUpdateForm: the form " + name + " could not be stored on printer " +
                      printerName_ + " (" + sysroot::LastLockFailure() + ").");
}

void TppCustomPrinter::UpdateMetrics() {
  TppLockGuard g(lock_);
  if (!dc_) return;
  ppiX_ = win::GetDeviceCaps(dc_, win::LOGPIXELSX);
  ppiY_ = win::GetDeviceCaps(dc_, win::LOGPIXELSY);
  physicalWidth_ = win::GetDeviceCaps(dc_, win::PHYSICALWIDTH);
  physicalHeight_ = win::GetDeviceCaps(dc_, win::PHYSICALHEIGHT);
  horzRes_ = win::GetDeviceCaps(dc_, win::HORZRES);
  vertRes_ = win::GetDeviceCaps(dc_, win::VERTRES);
  offsetX_ = win::GetDeviceCaps(dc_, win::PHYSICALOFFSETX);
  offsetY_ = win::GetDeviceCaps(dc_, win::PHYSICALOFFSETY);
  // All values are in device pixels. For example, a physical width of 5100, an offset of 100 and a
  // printable width of 4900 leave 100 pixels unprintable on the right.
  unprintableRight_ = physicalWidth_ - offsetX_ - horzRes_;
  unprintableBottom_ = physicalHeight_ - offsetY_ - vertRes_;
  // Only an NT device with a two-entry palette and two colours counts as monochrome. Every other
  // device counts as colour.
  isColor_ = !(IsNT() && win::GetDeviceCaps(dc_, win::SIZEPALETTE) == 2 && win::GetDeviceCaps(dc_, win::NUMCOLORS) == 2);
}

bool TppCustomPrinter::IsColor() {
  TppLockGuard g(lock_);
  // Opening the context fills the metrics. If it fails, the last stored value is returned.
  OpenPrinterDC();
  return isColor_;
}

void TppCustomPrinter::GetPixelsPerInch(int& x, int& y) {
  TppLockGuard g(lock_);
  if (dc_) {
    x = ppiX_;
    y = ppiY_;
  } else {
    // With no context, the screen resolution is used for both axes.
    x = y = cls::Screen().PixelsPerInch;
  }
}

void TppCustomPrinter::GetPageOffsets(int& left, int& top, int& right, int& bottom) {
  TppLockGuard g(lock_);
  // The values come from the last UpdateMetrics, even if the context has been freed since then.
  left = offsetX_, top = offsetY_, right = unprintableRight_, bottom = unprintableBottom_;
}

int TppCustomPrinter::PhysicalWidth() { TppLockGuard g(lock_); return physicalWidth_; }
int TppCustomPrinter::PhysicalHeight() { TppLockGuard g(lock_); return physicalHeight_; }
int TppCustomPrinter::PrintableWidth() { TppLockGuard g(lock_); return horzRes_; }
int TppCustomPrinter::PrintableHeight() { TppLockGuard g(lock_); return vertRes_; }
int TppCustomPrinter::PageNumber() { TppLockGuard g(lock_); return pageNumber_; }
bool TppCustomPrinter::Printing() { TppLockGuard g(lock_); return printing_; }
bool TppCustomPrinter::PageOpen() { TppLockGuard g(lock_); return pageOpen_; }
int TppCustomPrinter::DefaultBin() { TppLockGuard g(lock_); return defaultBin_; }

void TppCustomPrinter::ResetDevice() {
  TppLockGuard g(lock_);
  win::HDC dc = GetCanvas()->Handle();
  if (!dc) dc = OpenPrinterDC();
  // The screen context is never reset. When ResetDCA fails, the old context is kept.
  if (dc && !screenDC_) {
    if (win::DEVMODEA* mode = GetDevModePointer()) {
      win::HDC r = win::ResetDCA(dc, mode);
      if (r) dc_ = r;
    }
  }
  // The pending flag is cleared even when nothing could be reset.
  devModePending_ = false;
  UpdateMetrics();
  if (canvas_) canvas_->UpdateFont();
}

// A job step that failed: the job is given up and the printer is idle again.
// The message names the job's own cause (the cairo, file or command text)
// where the device kept one, else the system's text for the last error.
void TppCustomPrinter::FailJob(const std::string& operation, const std::string& what) {
  // The error code is read first, before any later call can overwrite it.
  win::DWORD error = win::GetLastError();
  std::string cause = dc_ ? gdi::DocumentError(dc_) : std::string();
  if (cause.empty()) cause = win::SysErrorMessage(error);
  if (dc_ && printing_) win::AbortDoc(dc_);
  // The same state is cleared as in AbortDoc, and then the exception is thrown.
  printing_ = false;
  pageOpen_ = false;
  pageNumber_ = 0;
  FreeDC();
  throw EPrintError("TppCustomPrinter." + operation + ": " + what + " on printer " + printerName_ + " (" +
                    cause + ").");
}

void TppCustomPrinter::BeginDoc() {
  TppLockGuard g(lock_);
  if (printing_) return;
  // The flag is set before ResetDevice so that OpenPrinterDC builds a full context, or throws for
  // Screen, instead of an information context.
  printing_ = true;
  pageNumber_ = 0;
  pageOpen_ = false;
  // An information context opened before the job is dropped.
  FreeDC();
  try {
    ResetDevice();
  } catch (...) {
    // If the device cannot be made ready, the job flags are undone and the exception is thrown
    // again.
    printing_ = false;
    FreeDC();
    throw;
  }
  win::DOCINFOA info;
  info.cbSize = 20;
  info.lpszDocName = documentName_.c_str();
  // An empty output name lets the spooler print to the printer's port. Any other name sends the
  // job to that file.
  info.lpszOutput = outputFileName_.empty() ? nullptr : outputFileName_.c_str();
  if (!dc_ || win::StartDocA(dc_, &info) <= 0) FailJob("BeginDoc", "the document could not be started");
}

void TppCustomPrinter::NewPage() {
  TppLockGuard g(lock_);
  // Outside a job, or while a page is open, nothing happens. Page numbers start at 1 after the
  // first page.
  if (!printing_ || pageOpen_) return;
  pageOpen_ = true;
  // A mode set during the job is applied here, between pages.
  if (devModePending_) ResetDevice();
  if (win::StartPage(dc_) <= 0) FailJob("NewPage", "the page could not be started");
  ++pageNumber_;
  // The font is fitted again because a reset may have changed the resolution.
  if (canvas_) canvas_->UpdateFont();
}

void TppCustomPrinter::EndPage() {
  TppLockGuard g(lock_);
  // Without an open page nothing happens, so EndDoc can always call this to close a last page.
  if (!pageOpen_) return;
  pageOpen_ = false;
  if (win::EndPage(dc_) <= 0) FailJob("EndPage", "the page could not be printed");
}

void TppCustomPrinter::EndDoc() {
  TppLockGuard g(lock_);
  if (!printing_) return;
  // Any page still open is closed before the document ends.
  EndPage();
  if (win::EndDoc(dc_) <= 0) FailJob("EndDoc", "the document could not be finished");
  // After the job, the next use outside a job opens an information context again.
  FreeDC();
  printing_ = false;
  pageOpen_ = false;
  pageNumber_ = 0;
}

void TppCustomPrinter::CutShort() {
  TppLockGuard g(lock_);
  // Only acts during a job that holds a context.
  if (printing_ && dc_) gdi::CutShortDocument(dc_);
}

void TppCustomPrinter::AbortDoc() {
  TppLockGuard g(lock_);
  // Clears the same state as FailJob but throws nothing. Outside a job it does nothing.
  if (!printing_) return;
  if (dc_) win::AbortDoc(dc_);
  FreeDC();
  printing_ = false;
  pageOpen_ = false;
  pageNumber_ = 0;
}

// ---------------------------------------------------------------- TppPrinter

CLS_IMPLEMENT_CLASS(TppPrinter)

TppPrinter::TppPrinter() {
  // Both setup events lead to ApplySetup. OnGetPrinter lets the setup find the printer that owns
  // it.
  setup_.OnPageDefChange = cls::TNotifyEvent(this, &TppPrinter::SetupChanged);
  setup_.OnPrinterSetupChange = cls::TNotifyEvent(this, &TppPrinter::SetupChanged);
  setup_.OnGetPrinter = TppGetPrinterEvent(this, &TppPrinter::GetSelf);
}

void TppPrinter::GetSelf(TppPrinter*& aPrinter) { aPrinter = this; }

void TppPrinter::SetupChanged(cls::TObject*) {
  TppLockGuard g(lock_);
  ApplySetup();
}

void TppPrinter::SetPrinterSetup(TppPrinterSetup* setup) {
  if (!setup) return;
  TppLockGuard g(lock_);
  TppPrinterInfoRef info = GetPrinterInfo();
  // Work is done only when the printer or the setup differs.
  bool differs = !info || info->Name() != setup->GetResolvedPrinterName() || !setup_.IsEqual(setup);
  if (!differs) return;
  // The name goes first, unheard: applied now, the old paper would be
  // stored as the server's "Custom" form only to be replaced just below.
  setup_.SetNotifyFlag(false);
  // The printer name is changed only outside a job.
  if (!Printing() && setup_.PrinterName() != setup->PrinterName()) setup_.SetPrinterName(setup->PrinterName());
  setup_.Assign(setup);
  ApplySetup();
  // ApplySetup runs once for the whole Assign, and only then are notifications turned back on.
  setup_.SetNotifyFlag(true);
}

void TppPrinter::GetCustomPaperSize(int& width, int& length) {
  TppLockGuard g(lock_);
  TppUnitType u = setup_.Units();
  width = ToTenthsMM(setup_.PaperWidth(), u, ppHorizontal, this);
  length = ToTenthsMM(setup_.PaperHeight(), u, ppVertical, this);
  // The setup holds the page as it is oriented, and the swap gives the paper as it is fed. For
  // example, a landscape 2970 by 2100 becomes width 2100 and length 2970.
  if (setup_.Orientation() == poLandscape) std::swap(width, length);
}

void TppPrinter::ApplySetup() {
  TppLockGuard g(lock_);
  bool notify = setup_.NotifyFlag();
  // With notifications off, the setters below cannot call back into ApplySetup through
  // SetupChanged.
  setup_.SetNotifyFlag(false);
  // The name is set first because the DEVMODE copy belongs to the chosen printer.
  SetPrinterName(setup_.PrinterName());
  documentName_ = setup_.DocumentName();
  outputFileName_ = setup_.OutputFileName();
  std::optional<win::DEVMODEA> copy = GetDevModeCopy();
  if (copy) {
    win::DEVMODEA& m = *copy;
    bool custom = setup_.PaperName() == "Custom";
    // On NT a custom paper is stored as the server form "Custom" in its unrotated shape, and the
    // mode refers to it by name.
    if (IsNT() && custom) {
      int32_t w = setup_.PageDef()->mmWidth(), h = setup_.PageDef()->mmHeight();
      if (setup_.Orientation() == poLandscape) std::swap(w, h);
      AddOrUpdateForm("Custom", {w, h}, {0, 0, w, h});
      std::memset(m.dmFormName, 0, sizeof m.dmFormName);
      std::strcpy(m.dmFormName, "Custom");
    }
    // The field mask is replaced, not added to, so the driver reads only these fields and the ones
    // added below.
    m.dmFields = win::DM_ORIENTATION | win::DM_PAPERSIZE | win::DM_COPIES | win::DM_DUPLEX;
    m.dmCopies = 1;
    // The setup's enums count from zero and DEVMODE counts from one. For example, landscape 1
    // becomes 2, which GetPrinterSetup reads back as landscape.
    m.dmDuplex = static_cast<short>(setup_.Duplex() + 1);
    m.dmOrientation = static_cast<short>(setup_.Orientation() + 1);
    int code = setup_.GetPaperSizeCode();
    m.dmPaperSize = static_cast<short>(code);
    // Custom sizes go in as tenths of a millimetre, clamped to the range of a short.
    if (custom || code == 256) {
      m.dmFields |= win::DM_PAPERLENGTH | win::DM_PAPERWIDTH;
      int w, l;
      GetCustomPaperSize(w, l);
      m.dmPaperWidth = static_cast<short>(std::clamp(w, 0, 32767));
      m.dmPaperLength = static_cast<short>(std::clamp(l, 0, 32767));
    }
    TppPrinterCapabilities* caps = GetCapabilities();
    int bin = caps->BinNames.IndexOf(setup_.BinName());
    // The bin index is checked against both lists. The name "Default" uses the source the driver
    // reported when the mode was loaded.
    if (bin >= 0 && bin < caps->BinCodes.Count()) {
      m.dmDefaultSource = static_cast<short>(setup_.BinName() == "Default" ? DefaultBin()
                                                                             : cls::StrToIntDef(caps->BinCodes[bin], 0));
      m.dmFields |= win::DM_DEFAULTSOURCE;
    }
    // SetDevMode either drops the context or leaves the mode pending for the running job.
    SetDevMode(m);
  }
  setup_.SetNotifyFlag(notify);
}

TppPrinterSetup* TppPrinter::GetPrinterSetup() {
  TppLockGuard g(lock_);
  bool notify = setup_.NotifyFlag();
  // With notifications off, the setters below do not push the values back into the DEVMODE.
  setup_.SetNotifyFlag(false);
  std::optional<win::DEVMODEA> copy = GetDevModeCopy();
  if (copy) {
    const win::DEVMODEA& m = *copy;
    // Duplex values 1 to 3 map back to 0 to 2, and values out of range are clamped.
    if (m.dmFields & win::DM_DUPLEX) setup_.SetDuplex(static_cast<TppDuplexType>(std::clamp(m.dmDuplex - 1, 0, 2)));
    if (m.dmFields & win::DM_ORIENTATION) setup_.SetOrientation(m.dmOrientation == 2 ? poLandscape : poPortrait);
    bool landscape = setup_.Orientation() == poLandscape;
    if (m.dmFields & win::DM_PAPERSIZE) {
      TppPrinterCapabilities* caps = GetCapabilities();
      // The paper code is matched by its text in the capability lists, and a code that is not
      // listed leaves the paper unchanged.
      int i = caps->PaperCodes.IndexOf(cls::IntToStr(m.dmPaperSize));
      if (i >= 0 && i < caps->PaperNames.Count()) {
        int w, h;
        win::DEVMODEA given;
        if (m.dmPaperSize == 256) {
          w = m.dmPaperWidth, h = m.dmPaperLength;
          // A custom length is what the driver makes of it: the pages are
          // laid out on the paper the printer really gives, and a longer
          // content goes on over more pages instead of off the paper.
          if (DriverDevMode(m, given) && given.dmPaperSize == 256) h = given.dmPaperLength;
        } else {
          // The other papers take the widths and heights listed for them.
          w = cls::StrToIntDef(caps->PaperWidths[i], 0), h = cls::StrToIntDef(caps->PaperHeights[i], 0);
        }
        // The size is swapped in landscape so that the setup holds the page as it is oriented.
        if (landscape) std::swap(w, h);
        setup_.SetPaperName(caps->PaperNames[i]);
        setup_.SetPaperSizeTenthsMM(w, h);
      }
    }
    if (m.dmFields & win::DM_DEFAULTSOURCE) {
      TppPrinterCapabilities* caps = GetCapabilities();
      int i = caps->BinCodes.IndexOf(cls::IntToStr(m.dmDefaultSource));
      // A bin that equals the driver default, or that is not listed, is shown as "Default".
      if (m.dmDefaultSource != DefaultBin() && i >= 0 && i < caps->BinNames.Count())
        setup_.SetBinName(caps->BinNames[i]);
      else
        setup_.SetBinName("Default");
    }
  }
  setup_.SetNotifyFlag(notify);
  // The setup object itself is returned, not a copy.
  return &setup_;
}
