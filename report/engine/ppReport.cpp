/*
 * Implements banded reports, the top-level TppReport and the child reports nested under
 * subreports. TppBandedReport creates bands on demand and fills in the detail and group bands
 * before a job starts. TppReport routes its engine's generation and page events to its page cache
 * manager, runs the auto-search dialog before printing, and generates pages on each page request.
 * It also keeps its auto-search fields and its single parameter list among its children.
 * TppChildReport passes modified state, job resets, cancels and engine flags up its parent chain.
 * The file also publishes the report's streamed properties, reads older streamed properties, and
 * lists bands and auto-search members for scripting.
 */
#include "report/engine/ppReport.h"

#include "report/engine/ppBands.h"
#include "report/engine/ppCustEng.h"
#include "report/engine/ppGroup.h"
#include "report/engine/ppSubRpt.h"
#include "platform/ui/dialogs.h"
#include "report/model/ppForms.h"
#include "report/model/ppUtils.h"

CLS_IMPLEMENT_CLASS(TppBandedReport)
CLS_IMPLEMENT_COMPONENT(TppReport)
CLS_IMPLEMENT_COMPONENT(TppChildReport)

// ---- TppBandedReport ----

TppBand* TppBandedReport::CreateBand(TppBandType type, int groupIndex) {
  // Returns nullptr when a band of this type and group already exists, so callers such as
  // CreateMissingBands can ask for bands repeatedly without making duplicates.
  if (GetBand(type, groupIndex)) return nullptr;
  bool groupBand = type == TppBandType::btGroupHeader || type == TppBandType::btGroupFooter;
  // A group band needs an existing group: with GroupCount() == 2, index 2 or -1 returns nullptr.
  if (groupBand && (groupIndex < 0 || groupIndex >= GroupCount())) return nullptr;
  cls::TComponent* owner = Owner();
  // The band class is looked up from the type, and the band is created with the report's owner as
  // its owner.
  auto* band = static_cast<TppBand*>(ppBandClassOfType(type)->Create(owner));
  // A name is given only when there is an owner, made unique among that owner's components from
  // the class name without its T.
  if (owner) band->SetName(GetUniqueName(owner, ClassNameWithoutT(band), band));
  // Group bands attach to their group; every other band attaches directly to this report.
  if (groupBand) static_cast<TppGroupBand*>(band)->SetGroup(Groups(groupIndex));
  else band->SetReport(this);
  return band;
}

TppBand* TppBandedReport::DetailBand() {
  // The detail band is always looked up and created under group index 0.
  if (TppBand* band = GetBand(TppBandType::btDetail, 0)) return band;
  return CreateBand(TppBandType::btDetail, 0);
}

void TppBandedReport::CreateMissingBands() {
  // Only a report with no bands at all gets the default set. The detail band and each group's
  // header and footer are then ensured, and bands that already exist are skipped.
  if (BandCount() == 0) CreateDefaultBands();
  DetailBand();
  for (int i = 0; i < GroupCount(); ++i) {
    CreateBand(TppBandType::btGroupHeader, i);
    CreateBand(TppBandType::btGroupFooter, i);
  }
}

void TppBandedReport::StartJob() {
  // Bands are completed before the inherited StartJob, so the job starts with a full layout.
  CreateMissingBands();
  TppCustomReport::StartJob();
}

// ---- TppReport ----

TppReport::TppReport(cls::TComponent* owner) : TppBandedReport(owner), cacheManager_(new TppCacheManager(this)) {
  // Engine events are routed to the cache handlers only if an engine exists when the report is
  // constructed.
  if (TppCustomEngine* engine = Engine()) {
    engine->OnStartGeneration = cls::TNotifyEvent(this, &TppReport::CacheStartGeneration);
    engine->OnStartPage = cls::TNotifyEvent(this, &TppReport::CacheStartPage);
    engine->OnPagePositionSaved = cls::TNotifyEvent(this, &TppReport::CachePagePositionSaved);
    engine->OnPageRequest = TppEnginePageRequestEvent(this, &TppReport::CachePageRequest);
  }
}

void TppReport::BeforeDestruction() {
  // The outline and dialog go first. The engine's handlers are then cleared so the engine cannot
  // call back into a report that is being destroyed.
  outline_.reset();
  FreeAutoSearchDialog();
  if (TppCustomEngine* engine = Engine()) {
    engine->OnStartGeneration.Clear();
    engine->OnStartPage.Clear();
    engine->OnPagePositionSaved.Clear();
    engine->OnPageRequest.Clear();
  }
  // The custom report lets its cache managers go first; this one is ours.
  TppCacheManager* manager = cacheManager_.release();
  TppBandedReport::BeforeDestruction();
  // Because of the release above, cacheManager_ is null while the inherited teardown runs, and
  // this manager is freed only after that teardown.
  if (manager) manager->Free();
}

void TppReport::CacheStartGeneration(cls::TObject*) { cacheManager_->Reset(); }

// A page starts from what was saved for the page before it: AbsolutePageNo() 5 restores the entry
// kept for page 4.
void TppReport::CacheStartPage(cls::TObject*) { cacheManager_->RestorePage(AbsolutePageNo() - 1); }

// The entry is saved under the current page number, which is the number CacheStartPage of the next
// page asks for.
void TppReport::CachePagePositionSaved(cls::TObject*) { cacheManager_->SavePage(AbsolutePageNo()); }

void TppReport::CachePageRequest(cls::TObject*, int32_t& availablePage) {
  // The highest cached page is reported to the engine as the page that can be served.
  availablePage = cacheManager_->HighWaterPage();
}

void TppReport::SetCachePages(bool v) {
  // Ignored while printing or when unchanged. A change marks the report modified and resets the
  // job so no run mixes the two settings.
  if (Printing() || v == cachePages_) return;
  cachePages_ = v;
  SetModified(true);
  ResetJobState();
}

void TppReport::ChildTemplateLoaded(TppCustomReport* child) {
  // The handler is called only when one is assigned.
  if (OnChildTemplateLoaded) OnChildTemplateLoaded(child);
}

void TppReport::Print() {
  // Printing goes ahead only when PrePrint returns true, which happens when no dialog is shown or
  // the dialog is accepted.
  if (PrePrint()) TppBandedReport::Print();
}

bool TppReport::PrePrint() {
  // prePrinting_ stays set for this scope. ExecuteAutoSearchDialog reads it to leave the values
  // event and the freeing of the dialog to this method.
  cls::TFlagScope busy(prePrinting_);
  bool go = true;
  try {
    // With the dialog turned off, go stays true.
    go = ShowAutoSearchDialog() ? ExecuteAutoSearchDialog() : true;
    TppCustomEngine* engine = Engine();
    bool initialised = engine && engine->Flags().Contains(TppEngineFlag::efInitialised);
    // Values are requested only for an accepted dialog, an engine not yet initialised, and at
    // least one auto-search field.
    if (go && !initialised && autoSearchFields_.Count() > 0) DoOnGetAutoSearchValues();
  } catch (...) {
    // The dialog is freed on both the error path and the normal path, so a failed run does not
    // leave it behind.
    FreeAutoSearchDialog();
    throw;
  }
  FreeAutoSearchDialog();
  return go;
}

void TppReport::PrintToDevices() {
  TppCustomEngine* engine = Engine();
  // Only a fresh run that is not cancelled passes the cache setting to the publisher and resets
  // every subreport's engine (mode 0).
  if (engine && !engine->Flags().Contains(TppEngineFlag::efInitialised) && !engine->Cancelled()) {
    Publisher()->SetCachePages(cachePages_);
    ExpandSubReports(0);
  }
  TppBandedReport::PrintToDevices();
}

void TppReport::PageRequest(cls::TObject* Sender, TppPageRequest* aPageRequest) {
  TppBandedReport::PageRequest(Sender, aPageRequest);
  TppCustomEngine* engine = Engine();
  if (!engine) return;
  // The outline is prepared and Printing() is set to true before the engine generates the
  // requested page.
  PrepareOutline();
  SetPrinting(true);
  TppPage* page = engine->Page();
  // A reset happens only when the page already had a setup that differs from the report's. A page
  // with no setup takes the report's setup without a reset.
  bool setupChanged = page->PrinterSetup() && !page->PrinterSetup()->IsEqual(PrinterSetup());
  page->SetPrinterSetup(PrinterSetup());
  if (setupChanged) {
    // The publisher and engine state are reset so pages made under the old printer setup are
    // produced again.
    Publisher()->Reset();
    engine->ResetState();
  }
  try {
    engine->Generate(aPageRequest);
  } catch (...) {
    // On failure, Printing() is cleared and the engine state is reset before the exception is
    // rethrown, so the next request starts clean.
    SetPrinting(false);
    engine->ResetState();
    throw;
  }
  SetPrinting(false);
  // Read before a cancel's reset empties the count: a run cancelled after
  // its last page made pages, and they stay.
  const bool noPage = engine->Done() && AbsolutePageCount() == 0;
  // A cancelled run starts over, unless its page count is known: every page
  // then starts from what was kept for the page before it, so no pass is
  // made again.
  if (engine->Cancelled()) {
    if (engine->CountKnown()) engine->SetCancelled(false);
    else engine->ResetState();
  }
  // When the run finished with no pages and NoDataBehaviors contains ndBlankPage, the report is
  // cancelled and its job state reset.
  if (noPage && NoDataBehaviors().Contains(ndBlankPage)) {
    Cancel();
    ResetJobState();
    // No page is no job: a print run tells its caller.
    if (IsNonScreenDevice()) throw EPrintError("The report has no data: nothing was printed.");
  }
}

void TppReport::SendPage(cls::TObject*) {
  TppCustomEngine* engine = Engine();
  if (!engine) return;
  // With a section device, pages go straight to that device and never to the publisher.
  if (TppDevice* device = SectionDevice()) {
    // Calculation passes are not handed to the device.
    if (!engine->Page()->Calculation()) device->ReceivePage(engine->Page());
    return;
  }
  Publisher()->PublishPage(engine->Page());
}

void TppReport::ExpandSubReports(int mode) {
  // Only subreports are acted on. Mode 0 resets the engine of each subreport's report, mode 1
  // turns expand-all on, mode 2 turns it off, and any other mode does nothing.
  IterateObjects([mode](cls::TObject* o) {
    auto* s = cls::ObjectAs<TppSubReport>(o);
    if (!s) return;
    if (mode == 0) {
      if (s->Report() && s->Report()->Engine()) s->Report()->Engine()->Reset(0);
    } else if (mode == 1 || mode == 2) {
      s->SetExpandAll(mode == 1);
    }
  });
}

void TppReport::Cancel() {
  TppBandedReport::Cancel();
  // Marking the engine cancelled is what PageRequest checks after generation to decide between
  // starting over and keeping pages.
  if (TppCustomEngine* engine = Engine()) engine->SetCancelled(true);
}

// ---- TppChildReport ----

void TppChildReport::SetParentComponent(cls::TComponent* parent) {
  // Only a subreport parent adopts the child; any other parent is ignored.
  if (auto* sub = cls::ObjectAs<TppSubReport>(parent)) sub->AdoptChildReport(this);
}

TppCustomReport* TppChildReport::MainReport() {
  // Climbs parentReport_ links; a child with no parent report is its own main report.
  if (!parentReport_) return this;
  return parentReport_->MainReport();
}

void TppChildReport::SetModified(bool value) {
  TppBandedReport::SetModified(value);
  // Changes reach the main report unless this child is saved as a template of its own.
  if (!SaveAsTemplate() && parentReport_) parentReport_->MainReport()->SetModified(value);
}

void TppChildReport::ResetJobState() {
  // Only the main report's job state is reset; a child with no parent report does nothing.
  if (parentReport_) parentReport_->MainReport()->ResetJobState();
}

void TppChildReport::Cancel() {
  TppBandedReport::Cancel();
  if (TppCustomEngine* engine = Engine()) engine->SetCancelled(true);
  // The cancel climbs through child-report parents and stops before a TppReport parent, which is
  // not cancelled from here.
  if (parentReport_ && !cls::ObjectIs<TppReport>(parentReport_)) parentReport_->Cancel();
}

void TppChildReport::IncludeFlags(TppEngineFlags flags) {
  TppBandedReport::IncludeFlags(flags);
  // Added flags are mirrored on the parent and, through its own override, further up the chain.
  if (parentReport_) parentReport_->IncludeFlags(flags);
}

void TppChildReport::ExcludeFlags(TppEngineFlags flags) {
  TppBandedReport::ExcludeFlags(flags);
  // Removed flags are mirrored up the chain in the same way.
  if (parentReport_) parentReport_->ExcludeFlags(flags);
}

bool TppChildReport::JudgesPageProgress() {
  // With no parent subreport the child judges page progress itself; otherwise the subreport's
  // ChildPagesArePages decides.
  return !parentSubReport_ || parentSubReport_->ChildPagesArePages();
}

void TppChildReport::PrinterSetupChanged() {
  TppBandedReport::PrinterSetupChanged();
  TppCustomReport* main = parentReport_ ? parentReport_->MainReport() : nullptr;
  // When this child's setup no longer matches the main report's, the subreport stops using the
  // parent's printer setup.
  if (parentSubReport_ && main && parentSubReport_->ParentPrinterSetup() &&
      !PrinterSetup()->IsEqual(main->PrinterSetup()))
    parentSubReport_->SetParentPrinterSetup(false);
}

TppCacheManager* ppPageCache(TppCustomReport* report) {
  // A null report, or a main report that is not a TppReport, yields nullptr.
  auto* main = report ? cls::ObjectAs<TppReport>(report->MainReport()) : nullptr;
  return main ? main->CacheManager() : nullptr;
}

void ppRegisterReportUnit() {
  // The auto-search field unit is registered before the report classes that hold its fields.
  ppRegisterAutoSearchFieldUnit();
  using R = TppReport;
  const std::pair<const char*, cls::TNotifyEvent R::*> events[] = {
      {"AfterAutoSearchDialogCreate", &R::AfterAutoSearchDialogCreate},
      {"BeforeAutoSearchDialogCreate", &R::BeforeAutoSearchDialogCreate},
      {"OnAutoSearchDialogClose", &R::OnAutoSearchDialogClose},
      {"OnGetAutoSearchValues", &R::OnGetAutoSearchValues}};
  // The four auto-search events are published as method properties of TppReport.
  for (const auto& [name, field] : events) cls::PublishProperty(R::StaticClass(), cls::MethodProperty<R>(name, field));
  cls::RegisterClass(&TppReport::StaticClass());
  cls::RegisterClass(&TppChildReport::StaticClass());
  cls::RegisterClass(&TppReportTemplate::StaticClass());
  TppCustomReport::RegisterProperties();
  // The producer's print settings, published on the report.
  using R = TppReport;
  auto& c = R::StaticClass();
  // Publishes a producer boolean property and records its default with the property information.
  auto boolean = [&](const char* name, bool (TppProducer::*get)() const, void (TppProducer::*set)(bool), bool def) {
    cls::TPropInfo p = cls::OrdProperty<TppProducer, bool>(name, cls::TypeInfoBoolean(), get, set);
    p.HasDefault = true;
    p.Default = def;
    cls::PublishProperty(c, p);
  };
  boolean("AllowPrintToArchive", &R::AllowPrintToArchive, &R::SetAllowPrintToArchive, false);
  boolean("AllowPrintToFile", &R::AllowPrintToFile, &R::SetAllowPrintToFile, false);
  cls::PublishProperty(c, cls::StrProperty<TppProducer>("ArchiveFileName", &R::ArchiveFileName, &R::SetArchiveFileName));
  // CachePages uses the report's own getter and setter, so setting it goes through SetCachePages
  // and its printing guard.
  cls::TPropInfo cache = cls::OrdProperty<R, bool>("CachePages", cls::TypeInfoBoolean(), &R::CachePages, &R::SetCachePages);
  cache.HasDefault = true;
  cls::PublishProperty(c, cache);
  cls::TPropInfo device;
  device.Name = "DeviceType";
  device.Type = cls::TypeInfoString();
  device.GetStr = [](cls::TObject* o) { return static_cast<R*>(o)->DeviceType(); };
  device.SetStr = [](cls::TObject* o, const std::string& v) { static_cast<R*>(o)->SetDeviceType(v); };
  // DeviceType is streamed only when it is not "Screen".
  device.Stored = [](cls::TObject* o) { return static_cast<R*>(o)->DeviceType() != "Screen"; };
  cls::PublishProperty(c, device);
  boolean("ModalCancelDialog", &R::ModalCancelDialog, &R::SetModalCancelDialog, true);
  boolean("ModalPreview", &R::ModalPreview, &R::SetModalPreview, true);
  boolean("SavePrinterSetup", &R::SavePrinterSetup, &R::SetSavePrinterSetup, false);
  boolean("ShowAutoSearchDialog", &R::ShowAutoSearchDialog, &R::SetShowAutoSearchDialog, false);
  boolean("ShowCancelDialog", &R::ShowCancelDialog, &R::SetShowCancelDialog, true);
  boolean("ShowPrintDialog", &R::ShowPrintDialog, &R::SetShowPrintDialog, true);
  cls::PublishProperty(c, cls::StrProperty<TppProducer>("TextFileName", &R::TextFileName, &R::SetTextFileName));
  R::RegisterOutlineProperties();
  // Publishes a read-only object property: only GetObj is set, through the given accessor.
  auto settings = [&](const char* name, cls::TClass type, cls::TObject* (*get)(R*)) {
    cls::TPropInfo p;
    p.Name = name;
    p.Type = cls::MakeClassTypeInfo(type->Name, type);
    p.GetObj = [get](cls::TObject* o) { return get(static_cast<R*>(o)); };
    cls::PublishProperty(c, p);
  };
  settings("PreviewFormSettings", &TppPreviewFormSettings::StaticClass(),
           [](R* r) -> cls::TObject* { return r->PreviewFormSettings(); });
  settings("TextSearchSettings", &TppTextSearchSettings::StaticClass(),
           [](R* r) -> cls::TObject* { return r->TextSearchSettings(); });
}

// ---- TppReport: parameters ----

TppParameterList* TppReport::Parameters() {
  // The list is created lazily. SetParent goes through InsertChild, which is what assigns
  // parameters_.
  if (!parameters_) {
    auto* list = new TppParameterList(Owner());
    list->SetParent(this);
    if (parameters_ != list) list->Free();  // refused as a child: cannot happen
  }
  // Returns the list that InsertChild adopted.
  return parameters_;
}

void TppReport::InsertChild(int index, TppRelative* child) {
  // An auto-search field is listed only once. It is also registered for notification and resets
  // the job, since it changes the search.
  if (auto* field = cls::ObjectAs<TppAutoSearchField>(child)) {
    TppBandedReport::InsertChild(index, field);
    // The field is listed only if the inherited insert actually made this report its parent.
    if (field->Parent() == this && !autoSearchFields_.Contains(field)) {
      autoSearchFields_.Add(field);
      AddNotify(field);
      ResetJobState();
    }
    return;
  }
  if (auto* list = cls::ObjectAs<TppParameterList>(child); list && list != parameters_) {
    // A stream holds one list: a second is refused before anything changes.
    if (parameters_ && (HasState(cls::csReading) || list->HasState(cls::csReading)))
      throw cls::EReadError("A report holds one parameter list");
    // parameters_ is cleared before the old list is freed, so it never points at the list being
    // freed.
    TppParameterList* old = parameters_;
    parameters_ = nullptr;
    if (old) old->Free();
    TppBandedReport::InsertChild(index, list);
    // The new list becomes parameters_ only if the inherited insert accepted it.
    if (list->Parent() == this) parameters_ = list;
    return;
  }
  TppBandedReport::InsertChild(index, child);
}

void TppReport::RemoveChild(TppRelative* child) {
  // Removing the parameter list leaves the report with none until Parameters() or an insert
  // supplies one.
  if (child && child == parameters_) parameters_ = nullptr;
  // Only a field found in the list is unregistered and resets the job; any other child takes the
  // plain inherited path.
  if (auto* field = cls::ObjectAs<TppAutoSearchField>(child); field && autoSearchFields_.Remove(field) >= 0) {
    RemoveNotify(field);
    TppBandedReport::RemoveChild(child);
    ResetJobState();
    return;
  }
  TppBandedReport::RemoveChild(child);
}

TppReport::TDetachedParameters TppReport::DetachParameters() {
  // Position is -1 when there is no list; TransferParameters uses that to append instead of
  // insert.
  TDetachedParameters d{parameters_, parameters_ ? parameters_->Position() : -1};
  if (d.List) d.List->SetParent(nullptr);
  return d;
}

void TppReport::TransferParameters(TppReport* from, const std::function<void()>& transfer) {
  // Each report keeps its own list object; the parameters move.
  TDetachedParameters mine = DetachParameters();
  TDetachedParameters theirs = from->DetachParameters();
  auto reattach = [](TppReport* report, const TDetachedParameters& d, int position) {
    // A negative position appends at ChildCount(). Reinserting goes through InsertChild, which
    // makes the list parameters_ again.
    if (d.List) report->InsertChild(position < 0 ? report->ChildCount() : position, d.List);
  };
  try {
    // Both lists are detached while transfer runs. On failure each list is put back at its old
    // position before rethrowing.
    transfer();
  } catch (...) {
    reattach(from, theirs, theirs.Position);
    reattach(this, mine, mine.Position);
    throw;
  }
  // A report with no list gets a new one only when the other report has parameters to move.
  if (!mine.List && theirs.List && theirs.List->Count() > 0) mine.List = new TppParameterList(Owner());
  if (mine.List) {
    // This list is emptied, then receives each parameter by reparenting item 0 of the other list
    // until that list is empty.
    mine.List->Clear();
    while (theirs.List && theirs.List->Count() > 0) theirs.List->Items(0)->SetParent(mine.List);
  }
  reattach(from, theirs, theirs.Position);
  // This list takes the other list's position when there was one. For example, with this list at 3
  // and the other at 1, this list is reinserted at 1.
  reattach(this, mine, theirs.List ? theirs.Position : mine.Position);
}

// ---- TppReport: older definitions ----

void TppReport::DefineProperties(cls::TFiler* filer) {
  TppBandedReport::DefineProperties(filer);
  // The dropped properties are read and discarded, and are never written back (no writer, and the
  // stored flag is false).
  for (const char* dropped : {"AllowPrintCancel", "PreviewPages", "SuppressFormFeed", "Viewer"})
    filer->DefineProperty(dropped, [](cls::TReader& r) { r.SkipValue(); }, nullptr, false);
  // The data source name is only kept here.
  filer->DefineProperty("DataSource", [this](cls::TReader& r) { oldDataSourceName_ = r.ReadIdent(); }, nullptr, false);
  filer->DefineProperty(
      "Orientation",
      [this](cls::TReader& r) {
        // Any ident other than poLandscape reads as portrait, and the flag records that an
        // orientation was read at all.
        oldLandscape_ = r.ReadIdent() == "poLandscape";
        oldOrientationRead_ = true;
      },
      nullptr, false);
  filer->DefineProperty(
      "NoDataPages",
      [this](cls::TReader& r) {
        int64_t v = r.ReadInteger();
        // Values outside the 32-bit range are rejected before the narrowing cast.
        if (v < INT32_MIN || v > INT32_MAX) throw cls::EReadError("Invalid property value: NoDataPages");
        SetPageLimit(static_cast<int>(v));
      },
      nullptr, false);
  // A handler's name; nil clears it.
  auto handlerName = [](cls::TReader& r, std::string& name) {
    if (r.NextValue() == cls::vkNil) {
      r.SkipValue();
      name.clear();
    } else {
      name = r.ReadIdent();
    }
  };
  // These names are only stored here. Loaded binds them to methods once the owner is fully read.
  filer->DefineProperty(
      "OnPrintingComplete", [this, handlerName](cls::TReader& r) { handlerName(r, oldPrintingComplete_); }, nullptr,
      false);
  filer->DefineProperty(
      "OnAutoSearchDialogCreate",
      [this, handlerName](cls::TReader& r) { handlerName(r, oldAutoSearchDialogCreate_); }, nullptr, false);
}

void TppReport::Loaded() {
  // An empty name, or a name the owner has no method for, leaves the event as it was.
  auto bind = [this](const std::string& name, cls::TNotifyEvent& event) {
    cls::TMethod m = name.empty() ? cls::TMethod() : GetMethodByName(Owner(), name);
    if (m.Assigned()) event = cls::TNotifyEvent::FromMethod(m);
  };
  // Old handler names are bound before the inherited Loaded runs.
  bind(oldPrintingComplete_, OnPrintingComplete);
  bind(oldAutoSearchDialogCreate_, BeforeAutoSearchDialogCreate);
  TppBandedReport::Loaded();
}

// ---- TppReport: auto search ----

void TppReport::Notify(TppCommunicator* communicator, uint8_t operation) {
  TppBandedReport::Notify(communicator, operation);
  // A field that is being removed is dropped from the list so the report holds no freed field.
  if (operation == ppopRemove && communicator)
    if (auto* field = cls::ObjectAs<TppAutoSearchField>(communicator)) autoSearchFields_.Remove(field);
}

void TppReport::EventNotify(TppCommunicator* sender, int eventId, TraParamList* params) {
  TppBandedReport::EventNotify(sender, eventId, params);
  // Scripted notifications of these two events are routed back to the report's own handlers.
  if (eventId == ciReportGetAutoSearchValues && OnGetAutoSearchValues) OnGetAutoSearchValues(this);
  else if (eventId == ciReportBeforeAutoSearchDialogCreate && BeforeAutoSearchDialogCreate)
    BeforeAutoSearchDialogCreate(this);
}

void TppReport::DoBeforeAutoSearchDialogCreate() {
  // Each Do method calls the assigned handler first, then broadcasts the matching event
  // notification.
  if (BeforeAutoSearchDialogCreate) BeforeAutoSearchDialogCreate(this);
  SendEventNotify(this, ciReportBeforeAutoSearchDialogCreate, nullptr);
}

void TppReport::DoAfterAutoSearchDialogCreate() {
  if (AfterAutoSearchDialogCreate) AfterAutoSearchDialogCreate(this);
  SendEventNotify(this, ciReportAfterAutoSearchDialogCreate, nullptr);
}

void TppReport::DoOnAutoSearchDialogClose() {
  if (OnAutoSearchDialogClose) OnAutoSearchDialogClose(this);
  SendEventNotify(this, ciReportAutoSearchDialogClose, nullptr);
}

void TppReport::DoOnGetAutoSearchValues() {
  if (OnGetAutoSearchValues) OnGetAutoSearchValues(this);
  SendEventNotify(this, ciReportGetAutoSearchValues, nullptr);
}

void TppReport::FreeAutoSearchDialog() {
  if (TppCustomAutoSearchDialog* dialog = autoSearchDialog_) {
    // The field and OnClose are cleared before Free, so closing during the free does not raise the
    // close event and the field never holds a freed dialog.
    autoSearchDialog_ = nullptr;
    dialog->OnClose = nullptr;
    dialog->Free();
  }
}

bool TppReport::ExecuteAutoSearchDialog() {
  DoBeforeAutoSearchDialogCreate();
  // Checked after the Before event, so a handler that changes ShowAutoSearchDialog decides whether
  // the dialog appears.
  if (!ShowAutoSearchDialog()) return true;
  cls::TClass c = FindFormClass(&TppCustomAutoSearchDialog::StaticClass());
  // Nothing to ask: the report prints.
  if (!c) return true;
  // Any earlier dialog is freed before a new one is made.
  FreeAutoSearchDialog();
  auto* dialog = cls::ObjectAs<TppCustomAutoSearchDialog>(ui::NewFormOfClass(c, nullptr));
  if (!dialog) return true;
  autoSearchDialog_ = dialog;
  bool ok = true;
  try {
    dialog->SetReport(this);
    dialog->SetLanguageIndex(LanguageIndex());
    DoAfterAutoSearchDialogCreate();
    // The dialog is shown only if there are fields and the After handler did not free or replace
    // it; otherwise ok stays true.
    if (autoSearchFields_.Count() > 0 && autoSearchDialog_ == dialog) {
      std::vector<cls::TComponent*> fields(autoSearchFields_.begin(), autoSearchFields_.end());
      dialog->SetAutoSearchFields(fields);
      dialog->Init();
      dialog->OnClose = [this](cls::TObject*, ui::TCloseAction&) { DoOnAutoSearchDialogClose(); };
      // Only mrOk counts as accepted; any other result stops the print.
      ok = dialog->ShowModal() == ui::mrOk;
      if (ok) {
        ResetJobState();
        // The engine is reset only when not printing, so a run in progress keeps its state.
        if (TppCustomEngine* engine = Engine(); engine && !Printing()) engine->ResetState();
        // Under PrePrint, the values event is left to PrePrint.
        if (!prePrinting_) DoOnGetAutoSearchValues();
      }
    }
  } catch (...) {
    FreeAutoSearchDialog();
    throw;
  }
  // Under PrePrint the dialog is kept, and PrePrint frees it.
  if (!prePrinting_) FreeAutoSearchDialog();
  return ok;
}

TppAutoSearchField* TppReport::CreateAutoSearchCriteria(const std::string& dataPipelineName,
                                                        const std::string& fieldName, TppSearchOperatorType op,
                                                        const std::string& expression, bool mandatory) {
  // Owned frees the field if any setter throws before SetParent has adopted it.
  cls::Owned<TppAutoSearchField> field(new TppAutoSearchField(this));
  field->SetName(GetUniqueName(this, ClassNameWithoutT(field.get()), field.get()));
  field->SetDataPipelineName(dataPipelineName);
  field->SetFieldName(fieldName);
  field->SetSearchOperator(op);
  field->SetSearchExpression(expression);
  field->SetMandatory(mandatory);
  // SetParent goes through InsertChild, which lists the field and resets the job.
  field->SetParent(this);
  TppAutoSearchField* made = field.release();
  if (HasEventNotify(ciReportAutoSearchFieldChange)) {
    TraParamList params;
    params.AddParam("aAutoSearchField", daObject, false, false, {}, &TppAutoSearchField::StaticClass());
    // The parameter points at made, so listeners see the new field.
    params.SetParamAddress(0, &made);
    SendEventNotify(this, ciReportAutoSearchFieldChange, &params);
  }
  return made;
}

cls::TObject* TppReport::CopyAutoSearchFields() {
  // Returns nullptr when there are no fields. Otherwise the caller owns the copy, which has no
  // owner.
  if (AutoSearchFieldCount() == 0) return nullptr;
  cls::Owned<TppAutoSearchGroups> copy(new TppAutoSearchGroups(nullptr));
  copy->AddFields(AutoSearchFieldList());
  return copy.release();
}

void TppReport::TransferAutoSearchFields(cls::TObject* fields) {
  auto* groups = cls::ObjectAs<TppAutoSearchGroups>(fields);
  if (!groups) return;
  std::vector<TppAutoSearchField*> sources = groups->FieldList();
  // A report with no fields recreates each source field, then copies its settings and search
  // values.
  if (AutoSearchFieldCount() == 0) {
    for (TppAutoSearchField* source : sources) {
      TppAutoSearchField* made =
          CreateAutoSearchCriteria(source->DataPipelineName(), source->FieldName(), source->SearchOperator(),
                                   source->SearchExpression(), source->Mandatory());
      made->Assign(source);
      made->AssignSearchValues(source);
    }
    return;
  }
  // Otherwise counts must match: 2 fields against 3 sources throws. When they match, values are
  // copied by index.
  if (static_cast<size_t>(AutoSearchFieldCount()) != sources.size())
    throw EBackgroundPrintError(
        "TppAutoSearchRTTI.CopyAutoSearchFields: The report in the background thread has different autosearch "
        "fields than the request.");
  for (int i = 0; i < AutoSearchFieldCount(); ++i) AutoSearchFields(i)->AssignSearchValues(sources[static_cast<size_t>(i)]);
}

TppAutoSearchField* TppReport::AutoSearchCriteriaByName(const std::string& dataPipelineName,
                                                        const std::string& fieldName) const {
  // Names compare case-insensitively, and the first match in list order wins.
  for (TppAutoSearchField* f : autoSearchFields_)
    if (cls::SameText(f->DataPipelineName(), dataPipelineName) && cls::SameText(f->FieldName(), fieldName))
      return f;
  return nullptr;
}

TppAutoSearchField* TppReport::AutoSearchFields(int index) const {
  // An out-of-range index returns nullptr instead of failing.
  return index >= 0 && index < autoSearchFields_.Count() ? autoSearchFields_[index] : nullptr;
}

std::vector<TppAutoSearchField*> TppReport::AutoSearchFieldList() const {
  return std::vector<TppAutoSearchField*>(autoSearchFields_.begin(), autoSearchFields_.end());
}

std::string TppReport::AutoSearchDescription() {
  std::string text;
  for (int i = 0; i < autoSearchFields_.Count(); ++i) {
    TppAutoSearchField* f = autoSearchFields_[i];
    // Each field is told whether it is first before its description is taken; descriptions are
    // joined by one space.
    f->SetFirstCriterion(i == 0);
    if (i > 0) text += " ";
    text += f->Description();
  }
  return text;
}

void TppReport::GetAutoSearchDescriptionLines(cls::TStringList* lines) {
  // A null list does nothing; empty descriptions are skipped.
  if (!lines) return;
  for (int i = 0; i < autoSearchFields_.Count(); ++i) {
    TppAutoSearchField* f = autoSearchFields_[i];
    f->SetFirstCriterion(i == 0);
    if (std::string d = f->Description(); !d.empty()) lines->Add(d);
  }
}

// ---- scripting ----

namespace {

TraMember BandOfType(const std::string& name, TppBandType type) {
  // Plain bands are always looked up under group index 0, so the property is null when that band
  // does not exist.
  return raObjectProperty<TppBandedReport, TppBand>(name,
                                                     [type](TppBandedReport* r) { return r->GetBand(type, 0); });
}

// GroupHeader (Index) and the like: the band of group Index in "Result".
TraMember GroupBand(const std::string& name, TppBandType type) {
  return raMethod(name, {raParam("Index", daInteger), raParam("Result", daObject, &TppBand::StaticClass())},
                  [type](cls::TObject* o, TraParamList* params, bool) {
                    int32_t index = 0;
                    // A missing Index fails the call; a missing band yields a null Result.
                    if (!params || !params->GetParam("Index", index)) return false;
                    TppBand* band = static_cast<TppBandedReport*>(o)->GetBand(type, index);
                    return params->SetParamValue("Result", static_cast<cls::TObject*>(band));
                  });
}

}  // namespace

RA_IMPLEMENT_RTTI(TraTppBandedReportRTTI)

const TraMembers* TraTppBandedReportRTTI::Members() const {
  using T = TppBandType;
  // Each band is reachable under both its short name and its "Band" name. The table is built once
  // and shared.
  static const TraMembers members(
      inherited::Members(),
      {BandOfType("Title", T::btTitle), BandOfType("TitleBand", T::btTitle), BandOfType("Header", T::btHeader),
       BandOfType("HeaderBand", T::btHeader), BandOfType("ColumnHeader", T::btColumnHeader),
       BandOfType("ColumnHeaderBand", T::btColumnHeader), BandOfType("Detail", T::btDetail),
       BandOfType("DetailBand", T::btDetail), BandOfType("ColumnFooter", T::btColumnFooter),
       BandOfType("ColumnFooterBand", T::btColumnFooter), BandOfType("Footer", T::btFooter),
       BandOfType("FooterBand", T::btFooter), BandOfType("Summary", T::btSummary),
       BandOfType("SummaryBand", T::btSummary), GroupBand("GroupHeader", T::btGroupHeader),
       GroupBand("GroupHeaderBand", T::btGroupHeader), GroupBand("GroupFooter", T::btGroupFooter),
       GroupBand("GroupFooterBand", T::btGroupFooter)});
  return &members;
}

RA_IMPLEMENT_RTTI(TraTppReportRTTI)

const TraMembers* TraTppReportRTTI::Members() const {
  using C = TppReport;
  static const TraMembers members(
      inherited::Members(),
      {raObjectProperty<C, TppCacheManager>("CacheManager", &C::CacheManager),
       raProperty<C, daBoolean>("CachePages", &C::CachePages, &C::SetCachePages),
       // Another list is copied into the report's own.
       raObjectProperty<C, TppParameterList>("Parameters", &C::Parameters, &C::SetParameters),
       raObjectProperty<C, TppCustomAutoSearchDialog>("AutoSearchDialog", &C::AutoSearchDialog),
       raIndexed(
           "AutoSearchFields", daObject, &TppAutoSearchField::StaticClass(),
           [](cls::TObject* o) { return static_cast<C*>(o)->AutoSearchFieldCount(); },
           [](cls::TObject* o, int i) {
             // An out-of-range index yields a null object.
             return TraValue(static_cast<cls::TObject*>(static_cast<C*>(o)->AutoSearchFields(i)));
           }),
       raProperty<C, daInteger>("AutoSearchFieldCount", [](C* r) { return r->AutoSearchFieldCount(); }),
       raProperty<C, daString>("AutoSearchDescription", [](C* r) { return r->AutoSearchDescription(); }),
       raMethod("AutoSearchCriteriaByName",
                {raParam("aDataPipelineName", daString), raParam("aFieldName", daString),
                 raParam("Result", daObject, &TppAutoSearchField::StaticClass())},
                [](cls::TObject* o, TraParamList* list, bool) {
                  std::string pipeline, field;
                  // Any missing parameter fails the call.
                  if (!list || !list->GetParam("aDataPipelineName", pipeline) || !list->GetParam("aFieldName", field))
                    return false;
                  cls::TObject* found = static_cast<C*>(o)->AutoSearchCriteriaByName(pipeline, field);
                  return list->SetParamValue("Result", found);
                }),
       raMethod("CreateAutoSearchCriteria",
                {raParam("aDataPipelineName", daString), raParam("aFieldName", daString),
                 raEnumParam("aOperator", "TppSearchOperatorType"), raParam("aExpression", daString),
                 raParam("aMandatory", daBoolean), raParam("Result", daObject, &TppAutoSearchField::StaticClass())},
                [](cls::TObject* o, TraParamList* list, bool) {
                  std::string pipeline, field, expression;
                  TraEnumValue op;
                  bool mandatory = false;
                  if (!list || !list->GetParam("aDataPipelineName", pipeline) ||
                      !list->GetParam("aFieldName", field) || !list->GetParam("aOperator", op) ||
                      !list->GetParam("aExpression", expression) || !list->GetParam("aMandatory", mandatory))
                    return false;
                  // Ordinals outside the enum are rejected before the cast.
                  if (op.Ordinal < 0 || op.Ordinal >= cls::EnumCount<TppSearchOperatorType>()) return false;
                  cls::TObject* made = static_cast<C*>(o)->CreateAutoSearchCriteria(
                      pipeline, field, static_cast<TppSearchOperatorType>(op.Ordinal), expression, mandatory);
                  return list->SetParamValue("Result", made);
                }),
       raMethod("GetAutoSearchDescriptionLines", {raParam("aLines", daObject, &cls::TStringList::StaticClass())},
                [](cls::TObject* o, TraParamList* list, bool) {
                  cls::TObject* lines = nullptr;
                  if (!list || !list->GetParam("aLines", lines)) return false;
                  // An object that is not a string list becomes nullptr, which adds nothing.
                  static_cast<C*>(o)->GetAutoSearchDescriptionLines(cls::ObjectAs<cls::TStringList>(lines));
                  return true;
                }),
       raMethod("GetAutoSearchDescriptionAsString", {raParam("Result", daString)},
                [](cls::TObject* o, TraParamList* list, bool) {
                  // A null list fails the call.
                  return list && list->SetParamValue("Result", static_cast<C*>(o)->AutoSearchDescription());
                }),
       raEvent("AfterAutoSearchDialogCreate", ciReportAfterAutoSearchDialogCreate),
       raEvent("BeforeAutoSearchDialogCreate", ciReportBeforeAutoSearchDialogCreate),
       raEvent("OnAutoSearchDialogClose", ciReportAutoSearchDialogClose),
       raEvent("OnGetAutoSearchValues", ciReportGetAutoSearchValues),
       raEvent("OnOutlineNodeCreate", ciReportOutlineNodeCreate,
               {raParam("Node", daObject, &TppOutlineNode::StaticClass()), raParam("Accept", daBoolean, nullptr, true)})});
  return &members;
}
