/*
 * Drives a report run from its stored form to its devices. Loading reads the stored version and
 * device, and runs Convert on older definitions. Definitions from before 4000 are converted once,
 * at their first StartJob or Print. Print picks one of two runs. A printer run goes
 * PrintToPrinter, RunPrinterJob, optional print and cancel dialogs, PrintToDevices, then
 * EndPrintJob. A screen run goes PrintToScreen, preview form, PreviewFormStart, PrintToDevices,
 * and its end comes with the preview's close. The flags printing_, producing_, previewRun_,
 * printerRun_, runOpen_ and cancelled_ tie these steps together. Each event goes first to its
 * handler and then to scripting listeners, which see the producer through the RTTI table at the
 * end.
 */
#include "report/engine/ppProd.h"

#include <mutex>
#include <thread>

#include "platform/ui/dialogs.h"
#include "report/engine/ppBackgroundPrint.h"
#include "report/model/ppRTTI.h"
#include "report/model/ppResMgr.h"
#include "report/model/ppTemplate.h"
#include "report/model/ppUtils.h"
#include "report/output/ppViewr.h"

CLS_IMPLEMENT_COMPONENT(TppProducer)

namespace {

// The number a loaded definition takes after Loaded. A stored number below it sends the definition
// through Convert first.
constexpr int64_t kVersionNo = 7030;
constexpr const char* kVersion = "7.03";
// The one device name IsNonScreenDevice matches, ignoring case. Every other name, printer or file,
// counts as non-screen.
constexpr const char* kScreen = "Screen";

// Runs every step; the first failure passes on once all have run.
class TppSteps {
 public:
  // Each step's exception is caught here. Only the first is kept and later ones are dropped, so
  // the steps after a failing one still run.
  template <class F>
  void Run(F&& step) {
    try {
      step();
    } catch (...) {
      if (!first_) first_ = std::current_exception();
    }
  }
  // Passes on the first stored failure after the last Run. Without one it returns quietly, so it
  // must come after every step.
  void Finish() {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  std::exception_ptr first_;
};

}  // namespace

// Binds the setup's and the publisher's events to this producer. Page-definition changes and page
// requests therefore all pass through its own handlers.
TppProducer::TppProducer(cls::TComponent* owner)
    : TppRelative(owner),
      printerSetup_(this),
      publisher_(new TppPublisher(nullptr)),
      previewFormSettings_(new TppPreviewFormSettings),
      textSearchSettings_(new TppTextSearchSettings) {
  printerSetup_.OnGetPrinter = TppGetPrinterEvent(this, &TppProducer::SetupGetPrinter);
  printerSetup_.OnPageDefChanging = TppPageDefChangingEvent(this, &TppProducer::PageDefChanging);
  printerSetup_.OnPageDefChange = cls::TNotifyEvent(this, &TppProducer::DoPageDefChange);
  printerSetup_.OnPrinterSetupChange = cls::TNotifyEvent(this, &TppProducer::DoPrinterSetupChange);
  publisher_->OnPageRequest = TppPageRequestEvent(this, &TppProducer::PageRequest);
}

TppProducer::~TppProducer() = default;

// Dialogs go first, while they still point at this report. Devices are freed next. The setup and
// publisher handlers are cleared before the publisher is released, so no late event reaches a
// half-freed producer.
void TppProducer::BeforeDestruction() {
  if (previewForm_) CloseDialog(previewForm_);
  if (cancelDialog_) CloseDialog(cancelDialog_);
  previewForm_ = nullptr;
  cancelDialog_ = nullptr;
  // A run still open (freed from one of its handlers): its objects go too.
  if (printDialog_) cls::FreeAndNil(printDialog_);
  savedSetup_.reset();
  cls::FreeAndNil(fileDevice_);
  cls::FreeAndNil(printerDevice_);
  printerSetup_.OnGetPrinter.Clear();
  printerSetup_.OnPageDefChanging.Clear();
  printerSetup_.OnPageDefChange.Clear();
  printerSetup_.OnPrinterSetupChange.Clear();
  publisher_->OnPageRequest.Clear();
  publisher_.reset();
  ownPrinter_.reset();
  inherited::BeforeDestruction();
}

// Detaches FORM before freeing it. With the free notice removed, Notification is not run for it;
// with its handlers cleared, the close does not call back. The report-destroyed message is
// swallowed on failure so that Free is always reached.
void TppProducer::CloseDialog(TppForm* form) {
  form->RemoveFreeNotification(this);
  form->OnCancel.Clear();
  form->OnFormCloseQuery.Clear();
  form->OnFormDestroy.Clear();
  if (auto* c = cls::ObjectAs<TppCustomCancelDialog>(form)) c->OnPrint.Clear();
  form->SetReport(nullptr);
  try {
    form->Perform(ppWMReportDestroyed, ppReportMessageParam, reinterpret_cast<intptr_t>(this));
  } catch (...) {
  }
  form->Free();
}

// Only opRemove matters here. Each field that refers to the freed component is cleared, so later
// code never reaches a dead dialog or device.
void TppProducer::Notification(cls::TComponent* c, cls::TOperation op) {
  inherited::Notification(c, op);
  if (op != cls::opRemove) return;
  if (c == cancelDialog_) cancelDialog_ = nullptr;
  if (c == previewForm_) previewForm_ = nullptr;
  if (c == printDialog_) printDialog_ = nullptr;
  if (c == printerDevice_) printerDevice_ = nullptr;
  if (c == fileDevice_) fileDevice_ = nullptr;
}

// ---- stored form

void TppProducer::DefineProperties(cls::TFiler* filer) {
  // Version is read from a string or an identifier, and any other value kind is skipped. It is
  // always written as kVersion. Device has no writer and is never stored: it only maps old
  // identifiers onto device names.
  inherited::DefineProperties(filer);
  filer->DefineProperty(
      "Version",
      [this](cls::TReader& r) {
        cls::TValueKind kind = r.NextValue();
        if (kind != cls::vkString && kind != cls::vkIdent) {
          r.SkipValue();
          return;
        }
        version_ = kind == cls::vkString ? r.ReadString() : r.ReadIdent();
        // The number set here is what Loaded compares with kVersionNo.
        versionNo_ = VersionToInteger(version_);
      },
      [](cls::TWriter& w) { w.WriteString(kVersion); }, true);
  filer->DefineProperty(
      "Device",
      [this](cls::TReader& r) {
        if (r.NextValue() != cls::vkIdent) {
          r.SkipValue();
          return;
        }
        std::string ident = r.ReadIdent();
        // An identifier not listed here leaves the device type unchanged.
        if (ident == "dvScreen") SetDeviceType(kScreen);
        else if (ident == "dvPrinter") SetDeviceType("Printer");
        else if (ident == "dvFile") SetDeviceType("TextFile");
        else if (ident == "dvArchive") SetDeviceType("ArchiveFile");
      },
      nullptr, false);
}

// A beta build stored at or above the current number is pulled back under 4000 by its build digit.
// For example, "... Beta Build 8" gives 3999 and "... Beta Build 3" gives 3998. A missing digit
// counts as 0. Either way it is then treated as a pre-4.0 definition.
void TppProducer::Loaded() {
  static const std::string kBeta = "Beta Build";
  size_t at = version_.find(kBeta);
  if (at != std::string::npos && kVersionNo <= versionNo_) {
    // The build number sits 11 places on; anything but a digit there
    // counts as an early build.
    size_t i = at + 11;
    int build = i < version_.size() && version_[i] >= '0' && version_[i] <= '9' ? version_[i] - '0' : 0;
    versionNo_ = build >= 7 ? 3999 : 3998;
  }
  // Once set, this flag makes StartJob and Print go through ConvertBeforePrinting first.
  convertedFromPre40_ = versionNo_ < 4000;
  // Convert runs only for older numbers. Afterwards the object carries the current version, so a
  // save writes kVersion.
  if (kVersionNo > versionNo_) {
    Convert(versionNo_);
    converted_ = true;
  }
  version_ = kVersion;
  versionNo_ = kVersionNo;
  inherited::Loaded();
}

void TppProducer::Convert(int64_t versionNo) {
  // Templates stored before 4211 with Spanish are moved to lgSpanishMexico.
  if (versionNo < 4211 && language_ == lgSpanish) language_ = lgSpanishMexico;
  // Earlier templates had no search pane to show.
  if (versionNo < 7010) textSearchSettings_->SetVisible(false);
}

void TppProducer::LanguageChanged() {
  // While streaming, the search settings keep the strings they were read with.
  if (!Streaming()) textSearchSettings_->ResetDefaultString();
}

void TppProducer::SetPreviewFormSettings(TppPreviewFormSettings* settings) {
  // The settings are copied into the owned object, not adopted. A nullptr or the owned object
  // itself is ignored. The same holds for SetTextSearchSettings.
  if (settings && settings != previewFormSettings_.get()) previewFormSettings_->CopySettings(settings);
}

void TppProducer::SetTextSearchSettings(TppTextSearchSettings* settings) {
  if (settings && settings != textSearchSettings_.get()) textSearchSettings_->Assign(settings);
}

// Copies settings, version state and handler bindings from another producer. A source that is not
// a producer, or is this object, gets only the inherited part. The run's dialogs, devices and
// publisher are not copied.
void TppProducer::Transfer(TppCommunicator* source) {
  inherited::Transfer(source);
  auto* s = cls::ObjectAs<TppProducer>(source);
  if (!s || s == this) return;
  allowPrintToArchive_ = s->allowPrintToArchive_;
  allowPrintToFile_ = s->allowPrintToFile_;
  archiveFileName_ = s->archiveFileName_;
  converted_ = s->converted_;
  convertedFromPre40_ = s->convertedFromPre40_;
  deviceType_ = s->deviceType_;
  icon_ = s->icon_;
  language_ = s->language_;
  languageIndex_ = s->languageIndex_;
  modalCancelDialog_ = s->modalCancelDialog_;
  modalPreview_ = s->modalPreview_;
  showCancelDialog_ = s->showCancelDialog_;
  showPrintDialog_ = s->showPrintDialog_;
  textFileName_ = s->textFileName_;
  textFileType_ = s->textFileType_;
  version_ = s->version_;
  versionNo_ = s->versionNo_;
  printerSetup_.Assign(&s->printerSetup_);
  textSearchSettings_->Assign(s->textSearchSettings_.get());
  // Templates load through Transfer: the preview settings travel too.
  previewFormSettings_->CopySettings(s->previewFormSettings_.get());
  AfterPrint = s->AfterPrint;
  BeforePrint = s->BeforePrint;
  OnCancel = s->OnCancel;
  OnCancelDialogCreate = s->OnCancelDialogCreate;
  OnCancelDialogClose = s->OnCancelDialogClose;
  OnPageRequest = s->OnPageRequest;
  OnAssignPreviewFormSettings = s->OnAssignPreviewFormSettings;
  OnPreviewFormCreate = s->OnPreviewFormCreate;
  OnPreviewFormClose = s->OnPreviewFormClose;
  OnPrintDialogCreate = s->OnPrintDialogCreate;
  OnPrintDialogClose = s->OnPrintDialogClose;
  OnSaveText = s->OnSaveText;
  OnPrintingComplete = s->OnPrintingComplete;
}

// ---- settings

void TppProducer::SetAllowPrintToArchive(bool v) {
  // Like the setters below, this ignores changes while printing_ is set, for example during
  // ConvertBeforePrinting.
  if (!printing_) allowPrintToArchive_ = v;
}

void TppProducer::SetAllowPrintToFile(bool v) {
  if (!printing_) allowPrintToFile_ = v;
}

// A new archive name also clears the job state and the publisher's devices, so the next run starts
// with a fresh job.
void TppProducer::SetArchiveFileName(const std::string& v) {
  if (printing_) return;
  archiveFileName_ = v;
  ResetJobState();
  publisher_->ResetDevices();
}

void TppProducer::SetIcon(const ui::TIcon& icon) {
  if (!printing_) icon_ = icon;
}

void TppProducer::SetModalCancelDialog(bool v) {
  if (!printing_) modalCancelDialog_ = v;
}

void TppProducer::SetModalPreview(bool v) {
  if (!printing_) modalPreview_ = v;
}

void TppProducer::SetShowCancelDialog(bool v) {
  if (!printing_) showCancelDialog_ = v;
}

void TppProducer::SetShowPrintDialog(bool v) {
  if (!printing_) showPrintDialog_ = v;
}

void TppProducer::SetTextFileName(const std::string& v) {
  if (!printing_) textFileName_ = v;
}

void TppProducer::SetTextFileType(TppFileType v) {
  if (!printing_) textFileType_ = v;
}

// Not guarded by printing_: the message pump may be switched during a run.
void TppProducer::SetEnableProcessMessages(bool v) { enableProcessMessages_ = v; }

// While streaming, any name is kept, since device classes may not be registered yet. Otherwise a
// name without a device class reverts, so SetDeviceType("Bogus") keeps the old type.
void TppProducer::SetDeviceType(const std::string& name) {
  std::string old = deviceType_;
  deviceType_ = name;
  if (!Streaming() && !GetDeviceClassForName(name)) deviceType_ = old;
}

// Ordinals 0 to 3 map to Printer, Screen, TextFile and ArchiveFile in that order. Any other
// ordinal is ignored.
void TppProducer::SetDeviceTypeFromOrdinal(int ordinal) {
  static const char* const names[] = {"Printer", kScreen, "TextFile", "ArchiveFile"};
  if (ordinal >= 0 && ordinal < 4) SetDeviceType(names[ordinal]);
}

// If the resource manager rejects the language outside streaming, nothing changes. While
// streaming, the language falls back to lgDefault, so a load never fails on it. Either way a
// change sets languageIndex_ back to 0.
void TppProducer::SetLanguage(TppLanguageType language) {
  if (printing_) return;
  TppResourceManager* manager = GetResourceManager();
  if (!manager->SetLanguage(language)) {
    if (!Streaming()) return;
    language = lgDefault;
    manager->SetLanguage(lgDefault);
  }
  language_ = language;
  languageIndex_ = 0;
  LanguageChanged();
}

// Outside streaming, the old page definition and orientation are compared with the new ones, and a
// difference calls PageDefChanged. Otherwise, and always while streaming, only PrinterSetupChanged
// runs.
void TppProducer::SetPrinterSetup(TppPrinterSetup* setup) {
  if (!setup) return;
  bool compare = !Streaming();
  TppPageDef oldPageDef;
  TPrinterOrientation oldOrientation = poPortrait;
  if (compare) {
    oldPageDef.Assign(printerSetup_.PageDef());
    oldOrientation = printerSetup_.Orientation();
  }
  printerSetup_.Assign(setup);
  if (compare && (!oldPageDef.IsEqual(printerSetup_.PageDef()) || oldOrientation != printerSetup_.Orientation()))
    PageDefChanged();
  else
    PrinterSetupChanged();
}

void TppProducer::PageDefChanged() { PrinterSetupChanged(); }

void TppProducer::DoPageDefChange(cls::TObject*) { PageDefChanged(); }

void TppProducer::DoPrinterSetupChange(cls::TObject*) { PrinterSetupChanged(); }

void TppProducer::AssignOnSaveTextMethod(const std::string& name) {
  // The name is cut to its first 255 characters and looked up among the owner's methods.
  OnSaveText = TppSaveTextEvent::FromMethod(GetMethodByName(Owner(), name.substr(0, 255)));
}

// ---- printers

TppPrinter* TppProducer::GetPrinter() {
  // The order is: a private printer, then the printer device's printer during a run, then the
  // global printer. Off the main thread, one private printer is made and kept, so threads never
  // share the global one. Whichever printer is answered is bound to this setup again.
  if (ownPrinter_) {
    ownPrinter_->SetPrinterSetup(&printerSetup_);
    return ownPrinter_.get();
  }
  if (printerDevice_) return printerDevice_->Printer();
  TppPrinter* global = ppGetGlobalPrinter();
  if (!InMainThread() && global) {
    ownPrinter_.reset(new TppPrinter());
    ownPrinter_->SetPrinterSetup(&printerSetup_);
    return ownPrinter_.get();
  }
  if (global) global->SetPrinterSetup(&printerSetup_);
  return global;
}

void TppProducer::SetupGetPrinter(TppPrinter*& aPrinter) { aPrinter = GetPrinter(); }

// A cancel requested through cancelRequest_ becomes Cancel once, since cancelled_ blocks repeats.
// Messages are pumped only when enableProcessMessages_ is set.
void TppProducer::ProcessMessages() {
  if (cancelRequest_ && cancelRequest_->load() && !cancelled_) Cancel();
  if (enableProcessMessages_) ui::Application().ProcessMessages();
}

// ---- events

void TppProducer::NotifyAfterPrint() {
  // printNotified_ pairs the before and after notices. Each before-print notice gets at most one
  // after-print notice, and repeated calls send nothing.
  if (!printNotified_) return;
  printNotified_ = false;
  SendEventNotify(this, ciProducerAfterPrint, nullptr);
}

void TppProducer::NotifyBeforePrint() {
  if (printNotified_) return;
  printNotified_ = true;
  SendEventNotify(this, ciProducerBeforePrint, nullptr);
}

void TppProducer::NotifyReportPrepare() { SendEventNotify(this, ciReportPrepare, nullptr); }

void TppProducer::NotifyReportEngineReset() { SendEventNotify(this, ciReportEngineReset, nullptr); }

// The notice may be suppressed by printNotified_, but the AfterPrint handler still runs on every
// call.
void TppProducer::DoAfterPrint() {
  NotifyAfterPrint();
  if (AfterPrint) AfterPrint(this);
}

void TppProducer::DoBeforePrint() {
  NotifyBeforePrint();
  if (BeforePrint) BeforePrint(this);
}

// In the event methods below, the handler runs first and the scripting notice follows.
void TppProducer::DoOnCancel() {
  if (OnCancel) OnCancel(this);
  SendEventNotify(this, ciProducerCancel, nullptr);
}

void TppProducer::DoOnCancelDialogCreate() {
  if (OnCancelDialogCreate) OnCancelDialogCreate(this);
  SendEventNotify(this, ciProducerCancelDialogCreate, nullptr);
}

void TppProducer::DoOnCancelDialogClose() {
  if (OnCancelDialogClose) OnCancelDialogClose(this);
  SendEventNotify(this, ciProducerCancelDialogClose, nullptr);
}

void TppProducer::DoOnPageRequest(TppPageRequest* request) {
  if (OnPageRequest) OnPageRequest(this, request);
}

void TppProducer::DoOnAssignPreviewFormSettings() {
  if (OnAssignPreviewFormSettings) OnAssignPreviewFormSettings(this);
  SendEventNotify(this, ciProducerAssignPreviewFormSettings, nullptr);
}

// The preview form gets the language index and icon before any handler sees it.
void TppProducer::DoOnPreviewFormCreate() {
  if (previewForm_) {
    previewForm_->SetLanguageIndex(languageIndex_);
    if (!icon_.Empty()) previewForm_->Icon.Assign(icon_);
  }
  if (OnPreviewFormCreate) OnPreviewFormCreate(this);
  SendEventNotify(this, ciProducerPreviewFormCreate, nullptr);
}

void TppProducer::DoOnPreviewFormClose() {
  // Closing the preview while printing_ is set cancels the run before the handlers hear of the
  // close.
  if (printing_) Cancel();
  if (OnPreviewFormClose) OnPreviewFormClose(this);
  SendEventNotify(this, ciProducerPreviewFormClose, nullptr);
}

void TppProducer::DoOnPrintDialogCreate() {
  if (OnPrintDialogCreate) OnPrintDialogCreate(this);
  SendEventNotify(this, ciProducerPrintDialogCreate, nullptr);
}

void TppProducer::DoOnPrintDialogClose() {
  if (OnPrintDialogClose) OnPrintDialogClose(this);
  SendEventNotify(this, ciProducerPrintDialogClose, nullptr);
}

void TppProducer::DoOnPrintingComplete() {
  if (OnPrintingComplete) OnPrintingComplete(this);
}

// The handler edits TEXT in place. Scripting listeners then get a copy bound as the Text
// parameter, and it is read back into TEXT, so a script can also change the saved text. Without
// listeners the parameters are never built.
void TppProducer::DoOnSaveText(cls::TObject* field, std::string& text) {
  if (OnSaveText) OnSaveText(this, field, text);
  if (!HasEventNotify(ciProducerSaveText)) return;
  cls::Owned<TraParamList> params(raGetParams(this, "OnSaveText"));
  std::string value = text;
  if (params) params->SetParamAddress("Text", &value);
  SendEventNotify(this, ciProducerSaveText, params.get());
  if (params) params->GetParam("Text", text);
}

void TppProducer::SaveText(cls::TObject* field, std::string& text) { DoOnSaveText(field, text); }

bool TppProducer::IsNonScreenDevice() const { return !cls::SameText(deviceType_, kScreen); }

// ---- the job

void TppProducer::StartJob() {
  // A pre-4.0 definition converts first. The conversion clears the flag and calls StartJob again.
  // The publisher is refreshed only for a job's first start, and not after a cancel.
  if (convertedFromPre40_) {
    ConvertBeforePrinting(true);
    return;
  }
  DoBeforePrint();
  if (!jobStarted_ && !cancelled_) publisher_->Refresh();
  jobStarted_ = true;
  cancelled_ = false;
  publisher_->StartJob();
}

void TppProducer::RequestPages() { publisher_->RequestPages(); }

void TppProducer::EndJob() {
  // A cancelled screen run ends too: a device that had its pages before the
  // cancel came would wait for ever, and one cancelled learns that the run
  // has unwound.
  if (!cancelled_ || !IsNonScreenDevice()) publisher_->EndJob();
  // A screen run stops here: its after-print notices come from PreviewFormClose. A non-screen run
  // reports completion and closes its print job.
  if (!IsNonScreenDevice()) return;
  DoAfterPrint();
  DoOnPrintingComplete();
  EndPrintJob();
}

// cancelled_ is what PrintToDevices and EndJob check. The publisher cancels at once.
void TppProducer::Cancel() {
  cancelled_ = true;
  publisher_->CancelJob();
}

// The failure passed in is not used; only the publisher's job is cancelled.
void TppProducer::CancelJob(const std::exception_ptr&) { publisher_->CancelJob(); }

// Ignored while printing_ is set. Otherwise the next StartJob refreshes the publisher again.
void TppProducer::ResetJobState() {
  if (printing_) return;
  jobStarted_ = false;
  cancelled_ = false;
}

void TppProducer::PageRequest(cls::TObject*, TppPageRequest* aPageRequest) { DoOnPageRequest(aPageRequest); }

// Uses the printer device's page request when a run has one, else none. The file names and device
// type are the report's own.
void TppProducer::PrintInBackground() {
  InternalPrintInBackground(printerDevice_ ? printerDevice_->PageRequest() : nullptr, deviceType_, textFileName_,
                            archiveFileName_);
}

void TppProducer::InternalPrintInBackground(TppPageRequest* request, const std::string& deviceType,
                                            const std::string& textFileName, const std::string& archiveFileName) {
  ppBackgroundPrintManager()->Print(this, request, textFileName, archiveFileName, deviceType);
}

// Reaches the Template property through the scripting layer. If it is missing, not an object, or
// not a TppTemplate, nothing is loaded or saved.
void TppProducer::TransferTemplate(cls::TStream* stream, bool toStream) {
  TraValue value;
  if (!raGetPropValue(this, "Template", value) || !std::holds_alternative<cls::TObject*>(value)) return;
  auto* tmpl = cls::ObjectAs<TppTemplate>(std::get<cls::TObject*>(value));
  if (!tmpl) return;
  if (toStream) tmpl->SaveToStream(stream);
  else tmpl->LoadFromStream(stream);
}

// A second call while printing_ is set returns at once. printing_ stays set for the whole wait,
// which locks the guarded setters. Afterwards the call it interrupted resumes.
void TppProducer::ConvertBeforePrinting(bool continueWithStartJob) {
  if (printing_) return;
  ui::ShowMessage("This report will be converted to 4.0 format before printing.");
  printing_ = true;
  conversionWait_ = true;
  {
    cls::Owned<ui::TTimer> timer(new ui::TTimer(nullptr));
    timer->SetEnabled(false);
    timer->SetInterval(1000);
    ui::TTimer* t = timer.get();
    // The timer turns itself off, so it fires only once, about 1000 ms after it is enabled, and
    // that ends the pump loop.
    timer->OnTimer = [this, t](cls::TObject*) {
      t->SetEnabled(false);
      conversionWait_ = false;
    };
    timer->SetEnabled(true);
    try {
      // The application's own pump: the wait ends even without
      // EnableProcessMessages.
      while (conversionWait_) {
        ui::Application().ProcessMessages();
        // The 2 ms sleep keeps the wait from spinning a core between pumps.
        if (conversionWait_) std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    } catch (...) {
      // If the pump fails, both flags are cleared before the failure passes on. The conversion
      // flag stays set, so the next StartJob or Print tries again.
      conversionWait_ = false;
      printing_ = false;
      throw;
    }
  }
  convertedFromPre40_ = false;
  printing_ = false;
  if (continueWithStartJob) StartJob();
  else Print();
}

void TppProducer::Print() {
  // A handler of a printer run prints nothing more; an open preview, whose
  // run keeps Producing set, may print.
  if (printerRun_) return;
  if (convertedFromPre40_) {
    ConvertBeforePrinting(false);
    return;
  }
  // A printer run from an open preview leaves the preview's run producing.
  previewRun_ = producing_ && previewForm_;
  // Set for both kinds of run. PrintToPrinter, EndPrintJob or the preview's close give it back.
  producing_ = true;
  if (IsNonScreenDevice()) PrintToPrinter();
  else PrintToScreen();
}

// A non-screen run with background printing active is handed to the background manager. Otherwise
// it runs in place: StartJob, RequestPages, EndJob.
void TppProducer::PrintToDevices() {
  if (BackgroundActive() && IsNonScreenDevice()) {
    PrintInBackground();
    return;
  }
  try {
    StartJob();
    // A cancel while the job started (its status shown, messages run)
    // ends it before any page is made.
    if (!cancelled_) RequestPages();
    EndJob();
  } catch (...) {
    // A screen run's failure: its devices stop waiting, as on a cancel,
    // so the viewer is not left busy. A printer run ends in PrintToPrinter.
    if (!IsNonScreenDevice()) {
      try {
        publisher_->CancelJob();
      } catch (...) {
      }
    }
    throw;
  }
}

// ---- the printer run

void TppProducer::PrintToPrinter() {
  // A run that cannot start leaves Producing as it was before Print.
  if (cancelDialog_ || !GetDeviceClassForName(deviceType_)) {
    producing_ = previewRun_;
    return;
  }
  // printerRun_ is what Print checks to refuse nested prints. This scope covers the whole run, the
  // cancel dialog's modal loop included.
  cls::TFlagScope run(printerRun_);
  // CancelDialogStart fills runFailure_ when the run fails inside the modal loop. It is raised
  // here once the dialog is released.
  runFailure_ = nullptr;
  runOpen_ = true;
  try {
    setupChanged_ = false;
    // A copy of the setup taken before the run. EndPrintJob restores it unless SavePrinterSetup is
    // set, and step 7 compares the paper against it.
    cls::Owned<TppPrinterSetup> saved(new TppPrinterSetup(nullptr));
    saved->Assign(&printerSetup_);
    savedSetup_ = std::move(saved);
    RunPrinterJob();
  } catch (...) {
    std::exception_ptr failure = std::current_exception();
    // On failure the document is aborted and the job ended before the dialog is released. The
    // original failure is what passes on.
    AbandonPrintJob();
    ReleaseCancelDialog();
    std::rethrow_exception(failure);
  }
  ReleaseCancelDialog();
  if (std::exception_ptr failure = runFailure_) {
    runFailure_ = nullptr;
    std::rethrow_exception(failure);
  }
}

void TppProducer::RunPrinterJob() {
  // 2: the printer device.
  printerDevice_ = new TppPrinterDevice(this);
  printerDevice_->FreeNotification(this);
  printerDevice_->SetGrouped(true);
  if (TppPrinter* printer = printerDevice_->Printer()) printer->SetPrinterSetup(&printerSetup_);

  // 3, 4: the print dialog.
  std::string deviceType = deviceType_;
  if (CreatePrintDialog()) {
    int result = printDialog_->ShowModal();
    DoOnPrintDialogClose();
    // The dialog can be freed while it is showing, for instance with the producer. In that case
    // the run ends at once.
    if (!printDialog_) return EndPrintJob();
    if (auto* bps = cls::ObjectAs<TppBackgroundPrintSettings>(printDialog_->BackgroundPrintSettings()))
      backgroundPrintSettings_.SetActive(bps->Active());
    // Any result other than mrOk ends the run without printing. The background choice was still
    // taken from the dialog before this.
    if (result != ui::mrOk) return EndPrintJob();
    deviceType = printDialog_->DeviceType;
  }

  // 5: a file device, else a printer that can print.
  if (!BackgroundActive()) {
    // A file device is made when the chosen type is a file-device class. A printer run needs a
    // printer that opens its DC, and otherwise the warning is shown and the run ends.
    const bool toFile = CreateFileDevice(deviceType);
    if (!toFile && printerDevice_ && !printerDevice_->Printer()->OpenPrinterDC()) {
      ui::MessageDlg(LoadLanguageString(1020), ui::TMsgDlgType::mtWarning, ui::mbOK);
      return EndPrintJob();
    }
    // The pages chosen in the dialog, for a file as for the printer.
    TppDevice* chosen = toFile ? static_cast<TppDevice*>(fileDevice_) : printerDevice_;
    if (printDialog_ && chosen)
      if (auto* request = cls::ObjectAs<TppPageRequest>(printDialog_->PageRequest())) chosen->SetPageRequest(request);
  }

  // 6: the device that prints gets the pages.
  TppDevice* device = fileDevice_ ? static_cast<TppDevice*>(fileDevice_) : printerDevice_;
  if (device) {
    device->SetPublisher(publisher_.get());
    DeviceAssigned(device);
  }
  // The printer device's setup is taken back into the report, so the printer and paper chosen in
  // the dialog apply to the run.
  if (!fileDevice_ && printerDevice_) SetPrinterSetup(printerDevice_->Printer()->GetPrinterSetup());

  // 7: another printer or paper: the pages are made again.
  if (!printerSetup_.MatchesPaper(savedSetup_.get())) {
    setupChanged_ = true;
    Regenerate();
  }

  // 8, 9: the run, inside the cancel dialog's modal loop when there is one.
  CreateCancelDialog();
  // With a modal cancel dialog, the pages are made from CancelDialogStart inside its loop. A
  // modeless one is shown and the run goes on in place. A background run is queued and its job is
  // closed here.
  if (cancelDialog_ && modalCancelDialog_) {
    cancelDialog_->OnPrint = cls::TNotifyEvent(this, &TppProducer::CancelDialogStart);
    cancelDialog_->StartDialog();
  } else if (cancelDialog_) {
    cancelDialog_->Show();
    PrintToDevices();
  } else if (BackgroundActive()) {
    if (printDialog_)
      InternalPrintInBackground(cls::ObjectAs<TppPageRequest>(printDialog_->PageRequest()), deviceType,
                                printDialog_->TextFileName, printDialog_->ArchiveFileName);
    else
      PrintInBackground();
    EndPrintJob();
  } else {
    PrintToDevices();
  }
}

bool TppProducer::CreatePrintDialog() {
  // A dialog is made only when showPrintDialog_ or bit 4 of StateFlags is set. No registered form
  // class, or a form of the wrong class, means no dialog.
  if (!showPrintDialog_ && !(StateFlags() & 4)) return false;
  cls::TClass c = FindFormClass(&TppCustomPrintDialog::StaticClass());
  if (!c) return false;
  auto* dialog = cls::ObjectAs<TppCustomPrintDialog>(ui::NewFormOfClass(c, nullptr));
  if (!dialog) return false;
  printDialog_ = dialog;
  dialog->FreeNotification(this);
  dialog->SetReport(this);
  dialog->DeviceType = deviceType_;
  dialog->SetPrinter(printerDevice_ ? printerDevice_->Printer() : nullptr);
  dialog->SetLanguageIndex(languageIndex_);
  dialog->AllowPrintToArchive = allowPrintToArchive_;
  dialog->AllowPrintToFile = allowPrintToFile_;
  dialog->ArchiveFileName = archiveFileName_;
  dialog->SetBackgroundPrintSettings(&backgroundPrintSettings_);
  dialog->TextFileName = textFileName_;
  dialog->TextFileType = textFileType_;
  // The dialog's page request starts from the current page.
  if (auto* request = cls::ObjectAs<TppPageRequest>(dialog->PageRequest())) request->SetPageRequested(currentPage_);
  dialog->Designing = Owner() && Owner()->HasState(cls::csDesigning);
  if (dialog->Icon.Empty() && !icon_.Empty()) dialog->Icon.Assign(icon_);
  dialog->Init();
  DoOnPrintDialogCreate();
  return true;
}

// Answers false for an unknown class, one without Create, or one that is not a file device. An
// object made of the wrong class is freed. A second file device in one run is freed and raised as
// an error.
bool TppProducer::CreateFileDevice(const std::string& deviceType) {
  cls::TClass c = GetDeviceClassForName(deviceType);
  if (!c || !c->Create || !c->InheritsFrom(&TppFileDevice::StaticClass())) return false;
  cls::TComponent* made = c->Create(this);
  auto* device = cls::ObjectAs<TppFileDevice>(made);
  if (!device) {
    if (made) made->Free();
    return false;
  }
  if (fileDevice_) {
    device->Free();
    throw EPagewrightError("TppProducer.PrintToPrinter: The file device has already been created.");
  }
  fileDevice_ = device;
  device->FreeNotification(this);
  // The print dialog's choices, else the report's own.
  std::string textFileName = printDialog_ ? printDialog_->TextFileName : textFileName_;
  std::string archiveFileName = printDialog_ ? printDialog_->ArchiveFileName : archiveFileName_;
  TppFileType fileType = printDialog_ ? printDialog_->TextFileType : textFileType_;
  // An archive device gets the archive name. Every other file device gets the text name, and a
  // text-file device also gets the file type and a save-text hook that leads to OnSaveText.
  if (cls::ObjectAs<TppArchiveDevice>(device)) {
    device->SetFileName(archiveFileName);
  } else {
    device->SetFileName(textFileName);
    if (auto* text = cls::ObjectAs<TppTextFileDevice>(device)) {
      text->SetFileType(fileType);
      text->OnSaveText = TppSaveTextEvent(this, &TppProducer::FileDeviceSaveText);
    }
  }
  return true;
}

void TppProducer::FileDeviceSaveText(cls::TObject*, cls::TObject* aField, std::string& aText) { SaveText(aField, aText); }

void TppProducer::CreateCancelDialog() {
  // No cancel dialog while it is switched off, or for background printing.
  if (!showCancelDialog_ || BackgroundActive()) return;
  cls::TClass c = FindFormClass(&TppCustomCancelDialog::StaticClass());
  if (!c) return;
  auto* dialog = cls::ObjectAs<TppCustomCancelDialog>(ui::NewFormOfClass(c, nullptr));
  if (!dialog) return;
  cancelDialog_ = dialog;
  dialog->FreeNotification(this);
  dialog->SetReport(this);
  dialog->SetLanguageIndex(languageIndex_);
  dialog->OnCancel = cls::TNotifyEvent(this, &TppProducer::DialogCancel);
  dialog->OnFormCloseQuery = cls::TNotifyEvent(this, &TppProducer::CancelDialogClose);
  dialog->SetAllowPrintCancel(true);
  if (!icon_.Empty()) dialog->Icon.Assign(icon_);
  // The device that prints gets the dialog, so it can report progress there.
  if (TppDevice* device = fileDevice_ ? static_cast<TppDevice*>(fileDevice_) : printerDevice_)
    device->SetCancelDialog(dialog);
  DoOnCancelDialogCreate();
}

// The field is cleared first, so Notification and re-entrant calls find no dialog. The handlers
// are cut before Release, so hiding the dialog calls nothing back.
void TppProducer::ReleaseCancelDialog() {
  TppCustomCancelDialog* dialog = cancelDialog_;
  if (!dialog) return;
  cancelDialog_ = nullptr;
  dialog->RemoveFreeNotification(this);
  dialog->OnCancel.Clear();
  dialog->OnFormCloseQuery.Clear();
  dialog->OnPrint.Clear();
  dialog->SetReport(nullptr);
  if (dialog->Visible()) dialog->Hide();
  dialog->Release();
}

void TppProducer::DialogCancel(cls::TObject*) {
  Cancel();
  DoOnCancel();
}

// The dialog is detached from both devices as it closes, since they keep a pointer to it.
void TppProducer::CancelDialogClose(cls::TObject*) {
  DoOnCancelDialogClose();
  // The run's devices are gone once EndPrintJob has run.
  if (fileDevice_) fileDevice_->SetCancelDialog(nullptr);
  if (printerDevice_) printerDevice_->SetCancelDialog(nullptr);
}

// A failure must not leave the dialog's modal loop. It is stored, the job is abandoned, and the
// loop is ended with mrAbort. PrintToPrinter then raises it.
void TppProducer::CancelDialogStart(cls::TObject*) {
  try {
    PrintToDevices();
  } catch (...) {
    // The run ends here; Print raises the failure once the loop is done.
    runFailure_ = std::current_exception();
    AbandonPrintJob();
    if (cancelDialog_) cancelDialog_->ModalResult = ui::mrAbort;
  }
}

void TppProducer::Regenerate() {
  // producing_ is false while the publisher resets, then set again for the pages made next.
  producing_ = false;
  publisher_->Reset();
  ResetJobState();
  producing_ = true;
}

// Every cleanup step goes through TppSteps, so one failure does not skip the rest. The dialog
// closes before devices are freed, and the devices are freed under the global name-space write
// lock.
void TppProducer::EndPrintJob() {
  runOpen_ = false;
  // Unless the preview closed meanwhile, its run goes on producing.
  const bool previewRun = previewRun_ && producing_;
  TppSteps steps;
  if (TppCustomCancelDialog* dialog = cancelDialog_) {
    steps.Run([&] {
      if (modalCancelDialog_ && dialog->Modal()) dialog->ModalResult = ui::mrOk;
      else if (dialog->Visible()) dialog->Close();
    });
  }
  if (setupChanged_) steps.Run([&] { Regenerate(); });
  if (!savePrinterSetup_ && savedSetup_) steps.Run([&] { SetPrinterSetup(savedSetup_.get()); });
  {
    cls::TGlobalNameSpaceWrite lock;
    steps.Run([&] { cls::FreeAndNil(printDialog_); });
    savedSetup_.reset();
    steps.Run([&] { cls::FreeAndNil(fileDevice_); });
    steps.Run([&] { cls::FreeAndNil(printerDevice_); });
  }
  producing_ = previewRun;
  setupChanged_ = false;
  steps.Run([&] { SendEventNotify(this, ciProducerPrintJobEnd, nullptr); });
  steps.Finish();
}

// Runs only while runOpen_ is set, so a call after EndPrintJob does nothing. Each step swallows
// its own failure, and the caller's failure is the one that passes on.
void TppProducer::AbandonPrintJob() {
  if (!runOpen_) return;
  try {
    if (printerDevice_ && printerDevice_->Printer()) printerDevice_->Printer()->AbortDoc();
  } catch (...) {
  }
  try {
    EndPrintJob();
  } catch (...) {
  }
  try {
    ResetJobState();
  } catch (...) {
  }
}

// ---- the screen run

void TppProducer::PrintToScreen() {
  // Only one preview at a time: a second Print while one is open does nothing. A form that cannot
  // be made clears producing_.
  if (previewForm_) return;
  cls::TClass c = FindFormClass(&TppCustomPreviewer::StaticClass());
  auto* form = c ? cls::ObjectAs<TppCustomPreviewer>(ui::NewFormOfClass(c, nullptr)) : nullptr;
  if (!form) {
    producing_ = false;
    return;
  }
  previewForm_ = form;
  form->FreeNotification(this);
  form->SetReport(this);
  form->OnFormCloseQuery = cls::TNotifyEvent(this, &TppProducer::PreviewFormClose);
  form->OnFormDestroy = cls::TNotifyEvent(this, &TppProducer::PreviewFormDestroy);
  form->OnCancel = cls::TNotifyEvent(this, &TppProducer::DialogCancel);
  DoOnAssignPreviewFormSettings();
  ApplyPreviewFormSettings();
  DoOnPreviewFormCreate();
  // A modal preview starts its pages from a posted message once the loop runs. The message does
  // nothing if that form is no longer the current preview.
  if (modalPreview_) {
    // The pages are made from the loop once the form is up; a close
    // meanwhile frees the form once they have stopped.
    ui::Application().PostMessage([this, form] {
      if (previewForm_ != form) return;
      ui::TCustomForm::HandlerScope keep(form);
      PreviewFormStart();
    });
    try {
      form->ShowModal();
    } catch (...) {
      // The loop gave up (a stuck script, say): the run ends here, the
      // hidden form goes and the next Print starts afresh.
      if (previewForm_ == form) {
        previewForm_ = nullptr;
        CloseDialog(form);
      }
      producing_ = false;
      throw;
    }
  } else {
    form->Show();
    ui::TCustomForm::HandlerScope keep(form);
    PreviewFormStart();
  }
  // Gives a pending cancel request and queued messages a turn before Print returns.
  ProcessMessages();
}

void TppProducer::ApplyPreviewFormSettings() {
  if (!previewForm_) return;
  TppPreviewFormSettings* settings = previewFormSettings_.get();
  if (auto* viewer = cls::ObjectAs<TppViewer>(previewForm_->Viewer())) {
    viewer->SetZoomSetting(settings->ZoomSetting());
    // The zoom percentage applies only with the zsPercentage setting; other settings keep the
    // viewer's own.
    if (settings->ZoomSetting() == zsPercentage) viewer->SetZoomPercentage(settings->ZoomPercentage());
  }
  previewForm_->WindowState = settings->WindowState();
}

void TppProducer::PreviewFormStart() {
  // Does nothing if the device type has become non-screen by the time the form starts.
  if (IsNonScreenDevice()) return;
  try {
    PrintToDevices();
  } catch (...) {
    // A page that failed ends the job: the screen device is idle again and
    // the pages made so far stay reachable.
    try {
      // A failure in EndJob is swallowed here, so the page's own failure is the one raised.
      EndJob();
    } catch (...) {
    }
    throw;
  }
}

void TppProducer::PreviewFormClose(cls::TObject*) {
  // DoOnPreviewFormClose cancels a run still printing. After that the screen run ends and the
  // after-print notices go out.
  DoOnPreviewFormClose();
  producing_ = false;
  DoAfterPrint();
}

void TppProducer::PreviewFormDestroy(cls::TObject*) { previewForm_ = nullptr; }

// ---- registration

void ppRegisterProducerUnit() {
  // Registration runs once per process, even when several threads call it.
  static std::once_flag once;
  std::call_once(once, [] {
    GetResourceManager()->AddModule("kzPrint");
    cls::RegisterClass(&TppProducer::StaticClass());
    cls::RegisterClass(&TppPrinterSetup::StaticClass());
    cls::RegisterClass(&TppBackgroundPrintSettings::StaticClass());
    TppBackgroundPrintSettings::RegisterProperties();
  });
}

// ---- scripting ----

namespace {

// The icon is no class-library object: described, of no type, read-only.
TraMember IconMember() {
  TraMember icon;
  icon.Name = "Icon";
  // The getter answers an empty value, and there is no setter.
  icon.Get = [](cls::TObject*, TraValue& v) { v = std::monostate{}; };
  return icon;
}

}  // namespace

RA_IMPLEMENT_RTTI(TraTppProducerRTTI)

const TraMembers* TraTppProducerRTTI::Members() const {
  using C = TppProducer;
  // Built once: the inherited members first, then the producer's events, the Cancel method and its
  // properties.
  static const TraMembers members(
      inherited::Members(),
      {raEvent("AfterPrint", ciProducerAfterPrint), raEvent("BeforePrint", ciProducerBeforePrint),
       raEvent("OnCancel", ciProducerCancel), raEvent("OnCancelDialogCreate", ciProducerCancelDialogCreate),
       raEvent("OnCancelDialogClose", ciProducerCancelDialogClose),
       raEvent("OnAssignPreviewFormSettings", ciProducerAssignPreviewFormSettings),
       raEvent("OnPreviewFormCreate", ciProducerPreviewFormCreate),
       raEvent("OnPreviewFormClose", ciProducerPreviewFormClose),
       raEvent("OnPrintDialogCreate", ciProducerPrintDialogCreate),
       raEvent("OnPrintDialogClose", ciProducerPrintDialogClose),
       raEvent("OnSaveText", ciProducerSaveText, {raParam("Text", daString, nullptr, true)}),
       raMethod("Cancel", {},
                [](cls::TObject* o, TraParamList*, bool) {
                  // The Cancel method takes no parameters and always reports success.
                  static_cast<C*>(o)->Cancel();
                  return true;
                }),
       raProperty<C, daBoolean>("AllowPrintToArchive", &C::AllowPrintToArchive, &C::SetAllowPrintToArchive),
       raProperty<C, daBoolean>("AllowPrintToFile", &C::AllowPrintToFile, &C::SetAllowPrintToFile),
       raProperty<C, daString>("ArchiveFileName", &C::ArchiveFileName, &C::SetArchiveFileName),
       raObjectProperty<C, TppCustomCancelDialog>("CancelDialog", &C::CancelDialog),
       raProperty<C, daBoolean>("Converted", &C::Converted),
       raProperty<C, daBoolean>("ConvertedFromPre40", &C::ConvertedFromPre40),
       raProperty<C, daInteger>("CurrentPage", &C::CurrentPage),
       raProperty<C, daString>("DeviceType", &C::DeviceType, &C::SetDeviceType),
       raProperty<C, daBoolean>("EnableProcessMessages", &C::EnableProcessMessages),
       raObjectProperty<C, TppFileDevice>("FileDevice", &C::FileDevice), IconMember(),
       raEnumProperty<C, TppLanguageType>("Language", &C::Language, &C::SetLanguage),
       raProperty<C, daInteger>("LanguageIndex", &C::LanguageIndex),
       raProperty<C, daBoolean>("ModalCancelDialog", &C::ModalCancelDialog, &C::SetModalCancelDialog),
       raProperty<C, daBoolean>("ModalPreview", &C::ModalPreview, &C::SetModalPreview),
       raObjectProperty<C, TppCustomPreviewer>("PreviewForm", &C::PreviewForm),
       raObjectProperty<C, TppPreviewFormSettings>("PreviewFormSettings", &C::PreviewFormSettings,
                                                   &C::SetPreviewFormSettings),
       raObjectProperty<C, TppPrinterSetup>("PrinterSetup", &C::PrinterSetup),
       raObjectProperty<C, TppPrinter>("Printer", &C::GetPrinter),
       raObjectProperty<C, TppCustomPrintDialog>("PrintDialog", &C::PrintDialog),
       raProperty<C, daBoolean>("Printing", &C::Printing), raProperty<C, daBoolean>("Producing", &C::Producing),
       raObjectProperty<C, TppPrinterDevice>("PrinterDevice", &C::PrinterDevice),
       raObjectProperty<C, TppPublisher>("Publisher", &C::Publisher),
       raProperty<C, daBoolean>("SavePrinterSetup", &C::SavePrinterSetup, &C::SetSavePrinterSetup),
       raProperty<C, daBoolean>("ShowAutoSearchDialog", &C::ShowAutoSearchDialog, &C::SetShowAutoSearchDialog),
       raProperty<C, daBoolean>("ShowCancelDialog", &C::ShowCancelDialog, &C::SetShowCancelDialog),
       raProperty<C, daBoolean>("ShowPrintDialog", &C::ShowPrintDialog, &C::SetShowPrintDialog),
       raProperty<C, daString>("TextFileName", &C::TextFileName, &C::SetTextFileName),
       raEnumProperty<C, TppFileType>("TextFileType", &C::TextFileType, &C::SetTextFileType),
       raObjectProperty<C, TppTextSearchSettings>("TextSearchSettings", &C::TextSearchSettings,
                                                  &C::SetTextSearchSettings),
       raProperty<C, daString>("Version", &C::Version),
       raProperty<C, daInteger>("VersionNo", [](C* p) { return static_cast<int32_t>(p->VersionNo()); })});
  return &members;
}
