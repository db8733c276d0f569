/*
 * Implements a report producer that owns lists of bands and groups, a generation engine, a report
 * template, one data pipeline link and a list of cache managers. The constructor creates the
 * engine from the registered engine class and routes its page-end and send-page callbacks back
 * here, so the page limit is checked after every page. Most setters end in ResetJobState, which
 * restarts the engine and publisher unless a print is running or the report is being destroyed.
 * Streaming runs through DefineProperties, then Convert for older definitions, then Loaded, which
 * checks column and band limits and links pipelines by name. BeforeDestruction tears down in a
 * fixed order: cache managers, pipeline link, running engine, bands and groups, engine, then
 * template.
 */
#include "report/engine/ppCustRpt.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <set>
#include <utility>

#include "platform/classes/datamodule.h"
#include "report/engine/ppBands.h"
#include "report/engine/ppClass.h"
#include "report/engine/ppCustEng.h"
#include "report/engine/ppDB.h"
#include "report/engine/ppGroup.h"
#include "report/engine/ppReport.h"
#include "report/engine/ppSubRpt.h"
#include "report/model/ppResMgr.h"

CLS_IMPLEMENT_COMPONENT(TppCustomReport)

TppCustomReport::TppCustomReport(cls::TComponent* owner) : TppProducer(owner) {
  IndexUserName();
  // Lets this report receive the pipeline-before-close event, which EventNotify turns into a cache
  // reset.
  EventMask().Include(ciPipelineBeforeClose);
  // With no engine class registered, engine_ stays null, and every engine accessor below then
  // returns 0 or false or does nothing.
  if (TppEngineCreator create = ppGetEngineClass()) {
    engine_.reset(create(this));
    // Each finished page goes through CheckPageLimit, which fires OnEndPage and then tests
    // PageLimit.
    engine_->OnEndPage = cls::TNotifyEvent(this, &TppCustomReport::CheckPageLimit);
    engine_->OnSendPage = cls::TNotifyEvent(this, &TppCustomReport::SendPage);
  }
  PrinterSetup()->SetDocumentName(UserName());
  template_.reset(new TppReportTemplate(this));
  // The template's table pipeline is linked, so its freeing clears it.
  template_->DatabaseSettings()->OnPipelineChanging = [this](TppCommunicator* pipeline) {
    // The notify link follows the template's pipeline: it is dropped from the old one before it is
    // added to the new one, and a null pipeline only drops it.
    if (TppCommunicator* old = template_->DatabaseSettings()->DataPipeline()) RemoveNotify(old);
    if (pipeline) AddNotify(pipeline);
  };
}

void TppCustomReport::BeforeDestruction() {
  // From here on RemoveBand, RemoveGroup and ResetJobState skip re-sorting and resets while the
  // bands and groups are freed.
  destroying_ = true;
  // Cache managers first: they must not reach bands, groups or the engine
  // while those go.
  while (cacheManagers_.Count() > 0) {
    // Each manager is taken from the end and removed from the list before it is cleared and told
    // the report is going, so each one is handled once.
    TppCacheManager* manager = cacheManagers_.Last();
    cacheManagers_.Remove(manager);
    manager->Clear();
    manager->Notify(this, ppopRemove);
    RemoveNotify(manager);
  }
  // The pipeline is unhooked from both the event and the notify lists, so it no longer calls back
  // into this report.
  if (dataPipeline_) {
    dataPipeline_->RemoveEventNotify(this);
    RemoveNotify(dataPipeline_);
    dataPipeline_ = nullptr;
  }
  // A generation still running is marked cancelled before its bands and groups are freed.
  if (engine_ && engine_->Generating()) engine_->SetCancelled(true);
  ClearBandsAndGroups();
  engine_.reset();
  // Clearing the template's pipeline runs its OnPipelineChanging handler, which drops this
  // report's notify link to that pipeline.
  template_->DatabaseSettings()->SetDataPipeline(nullptr);
  TppProducer::BeforeDestruction();
  // The template is freed only after the producer's own teardown.
  template_.reset();
}

// Repeatedly takes the last object of the last band that still has objects and frees it, until
// every band is empty. A subreport first empties its own report.
void TppCustomReport::FreeContents() {
  for (;;) {
    TppComponent* last = nullptr;
    for (TppBand* b : bands_)
      if (b->ObjectCount() > 0) last = b->Objects(b->ObjectCount() - 1);
    if (!last) break;
    auto* sub = cls::ObjectAs<TppSubReport>(last);
    if (sub && sub->Report()) sub->Report()->FreeContents();
    // The loop ends only if freeing takes the object out of its band; otherwise the same object
    // would be found again.
    last->Free();
  }
  ClearBandsAndGroups();
}

// Frees from the end of each list, and each loop ends only when freeing takes the item off its
// list. Groups go first.
void TppCustomReport::ClearBandsAndGroups() {
  // Group bands go with their groups.
  while (groups_.Count() > 0) groups_.Last()->Free();
  while (bands_.Count() > 0) bands_.Last()->Free();
}

// ---- page geometry ----

int32_t TppCustomReport::PrintableWidth() const {
  // Returns the width in the same thousandths-of-a-millimetre scale as mmColumnWidth_, since
  // SetColumnWidth compares the two directly.
  return const_cast<TppCustomReport*>(this)->PrinterSetup()->PageDef()->GetPrintableWidth();
}
int32_t TppCustomReport::PrintableHeight() const {
  return const_cast<TppCustomReport*>(this)->PrinterSetup()->PageDef()->GetPrintableHeight();
}

// ---- engine values ----

int32_t TppCustomReport::AbsolutePageNo() const { return engine_ ? engine_->AbsolutePageNo() : 0; }
int32_t TppCustomReport::AbsolutePageCount() const { return engine_ ? engine_->AbsolutePageCount() : 0; }
int32_t TppCustomReport::PageNo() const { return engine_ ? engine_->GetPageNo() : 0; }
int32_t TppCustomReport::PageCount() const { return engine_ ? engine_->GetPageCount() : 0; }
int32_t TppCustomReport::CurrentColumn() const { return engine_ ? engine_->CurrentColumn() : 0; }
bool TppCustomReport::FirstPass() const { return engine_ && engine_->Flags().Contains(TppEngineFlag::efFirstPass); }
bool TppCustomReport::SecondPass() const {
  return engine_ && engine_->Flags().Contains(TppEngineFlag::efSecondPass);
}

// ---- settings ----

void TppCustomReport::SetColumns(int value) {
  int oldCount = columns_;
  int32_t oldWidth = mmColumnWidth_;
  // Any value below 1 becomes 1, so 0 or -3 gives one column.
  columns_ = std::max(value, 1);
  // While loading, only the count is kept. Width and bands are left to Convert and Loaded.
  if (LoadingOrReading()) return;
  if (columns_ >= 2) {
    // The width splits the printable width evenly, for example 200000 / 3 = 66666 thousandths of a
    // millimetre per column.
    mmColumnWidth_ = PrintableWidth() / columns_;
    // Column bands are made once, only where missing.
    if (!Designing() && oldCount == 1 && bands_.Count() > 0) {
      if (!GetBand(TppBandType::btColumnHeader, 0)) NewBandOfClass(&TppColumnHeaderBand::StaticClass());
      if (!GetBand(TppBandType::btColumnFooter, 0)) NewBandOfClass(&TppColumnFooterBand::StaticClass());
    }
  } else if (ReportDesigner()) {
    // Going back to one column gives that column the whole printable width, but only when a
    // designer is attached. Otherwise the old width stays.
    mmColumnWidth_ = PrintableWidth();
  }
  (void)oldWidth;
  // ApplyPageLayout only resets the job state.
  ApplyPageLayout();
}

// Creates a band owned by the report's owner and attaches it through SetReport. It is named only
// when there is an owner.
TppBand* TppCustomReport::NewBandOfClass(cls::TClass c) {
  cls::TComponent* owner = Owner();
  auto* band = static_cast<TppBand*>(c->Create(owner));
  if (owner) {
    // The name is unique under the owner and built from the class name without its leading T.
    std::string name = GetUniqueName(owner, ClassNameWithoutT(band), band);
    band->SetName(name);
  }
  band->SetReport(this);
  return band;
}

float TppCustomReport::ColumnWidth() const {
  // The stored width is in thousandths of a millimetre and is returned in the report's current
  // Units.
  return ConvertFromMMThousandths(mmColumnWidth_, units_, ppHorizontal, const_cast<TppCustomReport*>(this)->GetPrinter());
}

void TppCustomReport::SetColumnWidth(float value) {
  // Read only from older definitions (streams carry mmColumnWidth): kept
  // for the conversion, which knows the units.
  if (HasState(cls::csReading)) {
    oldColumnWidth_ = value;
    return;
  }
  int32_t oldWidth = mmColumnWidth_;
  mmColumnWidth_ = ConvertToMMThousandths(value, units_, ppHorizontal, GetPrinter());
  if (!LoadingOrReading()) {
    int32_t printable = PrintableWidth();
    // A width wider than the page is cut to the printable width.
    if (mmColumnWidth_ > printable) mmColumnWidth_ = printable;
    // A zero or negative width with several columns falls back to one column of width 0.
    if (mmColumnWidth_ <= 0 && columns_ >= 2) {
      mmColumnWidth_ = 0;
      columns_ = 1;
    } else if (columns_ > 1 && mmColumnWidth_ > 0 && columns_ > printable / mmColumnWidth_) {
      columns_ = printable / mmColumnWidth_;
    }
  }
  (void)oldWidth;
  ApplyPageLayout();
}

void TppCustomReport::GetColumnPositions(cls::TStringList& lines) const {
  // Copies the stored thousandths and converts the copy in place into the report's Units.
  lines.Assign(const_cast<cls::TStringList*>(&storedColumnPositions_));
  ListFromMMThousandths(&lines, units_, ppHorizontal, const_cast<TppCustomReport*>(this)->GetPrinter());
}

void TppCustomReport::SetColumnPositions(const cls::TStringList& lines) {
  // Read only from older definitions: numbers in Units, converted by the
  // version conversion.
  if (HasState(cls::csReading)) {
    storedColumnPositions_.Assign(const_cast<cls::TStringList*>(&lines));
    return;
  }
  // A copy is converted, so a failed conversion leaves the stored positions untouched.
  cls::TStringList converted;
  converted.Assign(const_cast<cls::TStringList*>(&lines));
  // Raises EConvertError on a line that is no number; nothing is stored then.
  ListToMMThousandths(&converted, units_, ppHorizontal, GetPrinter());
  storedColumnPositions_.Assign(&converted);
  ResetJobState();
}

cls::TStringList* TppCustomReport::ColumnPositionsView() const {
  // Refills one member list on every call. The returned pointer stays valid, but its contents are
  // replaced by the next call.
  GetColumnPositions(columnPositionsView_);
  return &columnPositionsView_;
}

// Moves the notify and event links from the old pipeline to the new one and records the new
// pipeline's name. With a null pipeline the stored name is kept, and SetDataPipeline clears it.
void TppCustomReport::LinkDataPipeline(TppDataPipeline* pipeline) {
  if (TppDataPipeline* old = dataPipeline_) {
    old->RemoveEventNotify(this);
    RemoveNotify(old);
  }
  dataPipeline_ = pipeline;
  if (dataPipeline_) {
    AddNotify(dataPipeline_);
    dataPipeline_->AddEventNotify(this);
    dataPipelineName_ = dataPipeline_->Name();
  }
}

TppPipelineList TppCustomReport::OwnersPipelines() const { return TppPipelineList::OwnedBy(Owner()); }

// Links pipelines by stored name for the report, its detail bands, every band object and every
// group.
void TppCustomReport::ResolvePipelineNames(const TppPipelineList& pipelines) {
  ResolveDataPipelineName(pipelines);
  for (TppBand* b : bands_) {
    if (auto* detail = cls::ObjectAs<TppDetailBand>(b)) detail->ResolveDataPipeline(pipelines);
    for (int i = 0; i < b->ObjectCount(); ++i) b->Objects(i)->ResolveDataPipeline(pipelines);
  }
  for (TppGroup* g : groups_) g->ResolveDataPipeline(pipelines);
}

void TppCustomReport::ResolveDataPipelineName(const TppPipelineList& pipelines) {
  // An already linked pipeline wins. A name with no match leaves the report unlinked.
  if (dataPipeline_) return;
  if (TppDataPipeline* p = ppPipelineNamed(pipelines, dataPipelineName_)) LinkDataPipeline(p);
}

void TppCustomReport::SetDataPipeline(TppDataPipeline* pipeline) {
  // Setting the same pipeline again does nothing.
  if (pipeline == dataPipeline_) return;
  TppDataPipeline* old = dataPipeline_;
  LinkDataPipeline(pipeline);
  if (!pipeline) dataPipelineName_.clear();
  // While loading or reading a template, only the link changes. Bands are rebound only outside
  // those states.
  if (!LoadingOrReading() && StateFlags() < pstReadingTemplate) {
    for (TppBand* b : bands_) {
      auto* detail = cls::ObjectAs<TppDetailBand>(b);
      // A detail band with its own pipeline keeps it. All other bands move from the old pipeline
      // to the new one.
      if (detail && detail->DataPipeline()) continue;
      b->RebindDataPipeline(old, dataPipeline_);
    }
    // AutoStop follows the pipeline: it is on when the pipeline is cleared and off when one is
    // set.
    autoStop_ = dataPipeline_ == nullptr;
    ResetJobState();
  }
}

void TppCustomReport::EventNotify(TppCommunicator* sender, int eventId, TraParamList* params) {
  TppProducer::EventNotify(sender, eventId, params);
  // Only the before-close event of this report's own pipeline is handled.
  if (eventId != ciPipelineBeforeClose || !sender || sender != dataPipeline_) return;
  TppCustomReport* main = MainReport();
  // Caches are kept while the main report, or this report if there is no main report, is printing.
  if (!(main ? main : this)->Printing()) ResetCaches();
}

void TppCustomReport::SetNoDataBehaviors(TppNoDataBehaviors value) {
  // Blank page and blank report exclude each other, and the newly added one wins. For example, old
  // {BlankPage} and new {BlankPage, BlankReport} gives {BlankReport}.
  if (noDataBehaviors_.Contains(ndBlankPage) && value.Contains(ndBlankReport)) value.Exclude(ndBlankPage);
  // When the old value had neither, a new value with both keeps both.
  if (noDataBehaviors_.Contains(ndBlankReport) && value.Contains(ndBlankPage)) value.Exclude(ndBlankReport);
  noDataBehaviors_ = value;
  // An empty choice becomes {BlankPage}.
  if (!noDataBehaviors_.Contains(ndBlankPage) && !noDataBehaviors_.Contains(ndBlankReport))
    noDataBehaviors_.Include(ndBlankPage);
  // A message on the page is dropped whenever a blank page is chosen.
  if (noDataBehaviors_.Contains(ndBlankPage) && noDataBehaviors_.Contains(ndMessageOnPage))
    noDataBehaviors_.Exclude(ndMessageOnPage);
  ResetJobState();
}

void TppCustomReport::SetPageLimit(int v) {
  pageLimit_ = v;
  ResetJobState();
}

void TppCustomReport::SetPassSetting(TppPassSettingType v) {
  passSetting_ = v;
  // Of these three setters, only the pass setting marks the report modified.
  SetModified(true);
  ResetJobState();
}

// Units are pushed to the printer setup, every group and every band. The job state is not reset.
void TppCustomReport::SetUnits(TppUnitType value) {
  units_ = value;
  PrinterSetup()->SetUnits(value);
  for (TppGroup* g : groups_) g->SetUnits(value);
  for (TppBand* b : bands_) b->SetUnits(value);
}

void TppCustomReport::SetModified(bool value) { modified_ = value; }

void TppCustomReport::ApplyPageLayout() { ResetJobState(); }

// ---- bands and groups ----

TppBand* TppCustomReport::GetBand(TppBandType bandType, int groupIndex) const {
  // Group bands are looked up by group index, and an index out of range gives null.
  if (bandType == TppBandType::btGroupHeader || bandType == TppBandType::btGroupFooter) {
    if (groupIndex < 0 || groupIndex >= groups_.Count()) return nullptr;
    TppGroup* g = groups_[groupIndex];
    if (bandType == TppBandType::btGroupHeader) return g->HeaderBand();
    return g->FooterBand();
  }
  cls::TClass c = ppBandClassOfType(bandType);
  // Other types match the first band of exactly that type's class that is also a basic band.
  for (TppBand* b : bands_)
    if (b->ClassType() == c && b->InheritsFrom(&TppBasicBand::StaticClass())) return b;
  return nullptr;
}

TppBand* TppCustomReport::LastBand() const {
  // Prefers the last summary band, then the last group footer, then the last detail band.
  for (TppBandType type : {TppBandType::btSummary, TppBandType::btGroupFooter, TppBandType::btDetail})
    for (int i = bands_.Count() - 1; i >= 0; --i)
      if (bands_[i]->BandType() == type) return bands_[i];
  return nullptr;
}

void TppCustomReport::AddBand(TppBand* band) {
  // Null and duplicate bands are ignored.
  if (!band || bands_.Contains(band)) return;
  bands_.Add(band);
  // The band moves to the report's owner so it is streamed and freed with the report.
  if (Owner() && band->Owner() != Owner()) band->ChangeOwner(Owner());
  SortBands();
  ResetJobState();
}

void TppCustomReport::RemoveBand(TppBand* band) {
  // A band not in the list leaves everything unchanged.
  if (bands_.Remove(band) < 0) return;
  SortBands();
  if (!destroying_) ResetJobState();
}

void TppCustomReport::AddGroup(TppGroup* group) {
  if (!group || groups_.Contains(group)) return;
  groups_.Add(group);
  // Groups are not sorted here. Their bands are placed through SortBands.
  if (Owner() && group->Owner() != Owner()) group->ChangeOwner(Owner());
  ResetJobState();
}

void TppCustomReport::RemoveGroup(TppGroup* group) {
  if (groups_.Remove(group) < 0) return;
  if (destroying_) return;
  // The remaining groups refresh their bands before the bands are sorted again.
  for (TppGroup* g : groups_) g->RefreshBands();
  SortBands();
  ResetJobState();
}

void TppCustomReport::SortBands() {
  std::vector<std::pair<std::string, TppBand*>> keyed;
  for (TppBand* b : bands_) keyed.emplace_back(b->GetSortKey(), b);
  // The keys are compared as strings, and the stable sort keeps equal keys in insertion order.
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  bands_.Clear();
  for (auto& k : keyed) bands_.Add(k.second);
}

void TppCustomReport::CreateDefaultBands() {
  // Runs only on a report with no bands at all.
  if (bands_.Count() > 0) return;
  // Column header and footer are defaults only for more than one column.
  if (columns_ > 1) {
    defaultBandTypes_.Include(TppBandType::btColumnHeader);
    defaultBandTypes_.Include(TppBandType::btColumnFooter);
  } else {
    defaultBandTypes_.Exclude(TppBandType::btColumnHeader);
    defaultBandTypes_.Exclude(TppBandType::btColumnFooter);
  }
  for (int t = 0; t < ppBandTypeCount; ++t) {
    auto type = static_cast<TppBandType>(t);
    // Group bands are skipped, since they belong to groups.
    if (type == TppBandType::btGroupHeader || type == TppBandType::btGroupFooter) continue;
    // A type is created only if it is a default and no band of it exists yet.
    if (defaultBandTypes_.Contains(type) && !GetBand(type, 0)) NewBandOfClass(ppBandClassOfType(type));
  }
  SetModified(true);
}

// ---- generation ----

void TppCustomReport::Stop() {
  if (engine_) engine_->Stop();
}

void TppCustomReport::PageLimitReached() {
  if (engine_) engine_->PageLimitReached();
}

void TppCustomReport::CheckPageLimit(cls::TObject*) {
  DoOnEndPage();
  // A limit of 0 or less means no limit. With a limit of 5, the end of page 5 stops generation.
  if (pageLimit_ >= 1 && AbsolutePageNo() >= pageLimit_) PageLimitReached();
}

void TppCustomReport::FailGeneration(const std::string& cause) {
  // CancelJob normally throws, so the throw below is reached only when the engine's error flag is
  // set.
  CancelJob(std::make_exception_ptr(EPrintError(cause)));
  // Only an engine error flag keeps CancelJob from raising.
  throw EPrintError(cause);
}

void TppCustomReport::CancelJob(const std::exception_ptr& failure) {
  TppProducer::CancelJob(failure);
  // A running generation is marked cancelled before the error is raised.
  if (engine_ && engine_->Generating()) engine_->SetCancelled(true);
  // With the engine's error flag set, nothing is raised here.
  if (engine_ && engine_->ErrorFlag()) return;
  std::string message;
  try {
    // Rethrowing only serves to read the failure's message. Failures that are not std::exception,
    // or no failure at all, give an empty message.
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    message = e.what();
  } catch (...) {
  }
  // The raised error is resource string 1023, a blank line, then the failure's message.
  throw EPrintError(ppLoadStr(1023) + "\r\n\r\n" + message);
}

void TppCustomReport::StartJob() {
  // Pipelines named by a template that were not there when it loaded.
  ResolvePipelineNames(OwnersPipelines());
  // The engine is reset before the producer starts the job.
  if (engine_) engine_->ResetState();
  TppProducer::StartJob();
}

void TppCustomReport::ResetJobState() {
  // The producer always resets. The engine and publisher reset only outside printing and
  // destruction.
  TppProducer::ResetJobState();
  if (Printing() || destroying_) return;
  if (engine_) engine_->ResetState();
  Publisher()->Reset();
}

void TppCustomReport::ResetCaches() {
  TppCustomReport* main = MainReport();
  // A child report passes the reset to its main report first, then clears its own managers.
  if (main && main != this) main->ResetCaches();
  for (TppCacheManager* m : cacheManagers_) m->Clear();
}

void TppCustomReport::NotifyBandsBeforeGeneration() {
  for (TppBand* b : bands_) b->NotifyObjectsBeforeGeneration();
}

void TppCustomReport::IncludeFlags(TppEngineFlags flags) {
  if (engine_) engine_->IncludeFlags(flags);
}

void TppCustomReport::ExcludeFlags(TppEngineFlags flags) {
  if (engine_) engine_->ExcludeFlags(flags);
}

void TppCustomReport::PrepareBandsAndGroups() {
  for (TppBand* b : bands_) b->PrepareObjects();
}

void TppCustomReport::FinishBandsAndGroups() {
  for (TppBand* b : bands_) b->FinishObjects();
}

// ---- events ----

namespace {
// The native handler runs first, then the report-wide event notification with no parameters.
void Fire(TppCustomReport* report, const cls::TNotifyEvent& handler, int eventId) {
  if (handler) handler(report);
  report->SendEventNotify(report, eventId, nullptr);
}
}  // namespace

void TppCustomReport::DoOnEndColumn() { Fire(this, OnEndColumn, ciReportEndColumn); }
void TppCustomReport::DoOnEndFirstPass() { Fire(this, OnEndFirstPass, ciReportEndFirstPass); }
void TppCustomReport::DoOnEndPage() { Fire(this, OnEndPage, ciReportEndPage); }
void TppCustomReport::DoOnEndSecondPass() { Fire(this, OnEndSecondPass, ciReportEndSecondPass); }
void TppCustomReport::DoOnStartColumn() { Fire(this, OnStartColumn, ciReportStartColumn); }
void TppCustomReport::DoOnStartFirstPass() { Fire(this, OnStartFirstPass, ciReportStartFirstPass); }
void TppCustomReport::DoOnStartPage() { Fire(this, OnStartPage, ciReportStartPage); }
void TppCustomReport::DoOnStartSecondPass() { Fire(this, OnStartSecondPass, ciReportStartSecondPass); }

void TppCustomReport::DoOnNoData(cls::TObject* dialog, bool& showDialog, cls::TObject* drawCommand,
                                 bool& addDrawCommand) {
  // The native handler always runs first. Script listeners are reached only if any are registered.
  if (OnNoData) OnNoData(this, dialog, showDialog, drawCommand, addDrawCommand);
  if (!HasEventNotify(ciReportNoData)) return;
  cls::Owned<TraParamList> params(raGetParams(this, "OnNoData"));
  // Listeners write into local copies, which are read back after the notification.
  bool show = showDialog, add = addDrawCommand;
  // With no parameter list the event is still sent, and both outcomes stay unchanged.
  if (params) {
    params->SetParamAddress("aDialog", &dialog);
    params->SetParamAddress("aShowDialog", &show);
    params->SetParamAddress("aDrawCommand", &drawCommand);
    params->SetParamAddress("aAddDrawCommand", &add);
  }
  // Parameter addresses point at locals, so they are valid only during this call.
  SendEventNotify(this, ciReportNoData, params.get());
  if (!params) return;
  params->GetParam("aShowDialog", showDialog);
  params->GetParam("aAddDrawCommand", addDrawCommand);
}

void TppCustomReport::NotifyGenerationStart() { SendEventNotify(this, ciReportGenerationStart, nullptr); }

// ---- caches ----

void TppCustomReport::AddCacheManager(TppCacheManager* manager) {
  // Null and duplicate managers are ignored.
  if (manager && !cacheManagers_.Contains(manager)) cacheManagers_.Add(manager);
}

void TppCustomReport::RemoveCacheManager(TppCacheManager* manager) { cacheManagers_.Remove(manager); }

// Null when no engine was created.
IppCacheEngine* TppCustomReport::CacheEngine() { return engine_.get(); }

// Child reports are generated page by page inside their subreports: their
// state goes into the same page records.
void TppCustomReport::ForEachCacheObject(const std::function<void(cls::TObject*)>& proc) { IterateObjects(proc); }

// ---- subreports ----

void TppCustomReport::IterateObjects(const std::function<void(cls::TObject*)>& callback) {
  // Visits the engine, then the groups, then each band followed by its objects. Child reports are
  // visited after all bands, each in the same order.
  if (engine_) callback(engine_.get());
  for (TppGroup* g : groups_) callback(g);
  std::vector<TppChildReport*> children;
  for (TppBand* b : bands_) {
    callback(b);
    for (int i = 0; i < b->ObjectCount(); ++i) {
      TppComponent* c = b->Objects(i);
      callback(c);
      if (auto* s = cls::ObjectAs<TppSubReport>(c); s && s->Report()) children.push_back(s->Report());
    }
  }
  for (TppChildReport* child : children) child->IterateObjects(callback);
}

void TppCustomReport::GetSubReports(TppSubReportList& list) {
  // Lists direct subreports only, each with its UserName. Subreports without a report are left
  // out.
  for (TppBand* b : bands_)
    for (int i = 0; i < b->ObjectCount(); ++i)
      if (auto* s = cls::ObjectAs<TppSubReport>(b->Objects(i)); s && s->Report())
        list.emplace_back(s->UserName(), s->Report());
}

void TppCustomReport::GetAllSubReports(TppSubReportList& list) {
  TppSubReportList own;
  GetSubReports(own);
  for (auto& entry : own) {
    // Each subreport is listed before its own subreports, depth first.
    list.push_back(entry);
    entry.second->GetAllSubReports(list);
  }
}

void TppCustomReport::GetOutlineChildren(std::vector<cls::TObject*>& list) {
  // Unlike GetSubReports, this lists subreports even when they have no report.
  auto subReportsOf = [&](TppBand* b) {
    for (int i = 0; i < b->ObjectCount(); ++i)
      if (auto* s = cls::ObjectAs<TppSubReport>(b->Objects(i))) list.push_back(s);
  };
  TppBand* detail = GetBand(TppBandType::btDetail, 0);
  // With no detail band, every band counts as coming before it, and the loop after it does not
  // run.
  int at = detail ? bands_.IndexOf(detail) : bands_.Count();
  for (int i = 0; i < at; ++i)
    if (bands_[i]->BandType() != TppBandType::btGroupHeader) subReportsOf(bands_[i]);
  // With groups, the first group stands in for the detail section and the detail band's subreports
  // are not listed here.
  if (groups_.Count() > 0) list.push_back(groups_[0]);
  else if (detail) subReportsOf(detail);
  for (int i = at + 1; i < bands_.Count(); ++i)
    if (bands_[i]->BandType() != TppBandType::btGroupFooter) subReportsOf(bands_[i]);
}

void TppCustomReport::RenameDataField(TppDataPipeline* pipeline, const std::string& oldName,
                                      const std::string& newName) {
  for (TppBand* b : bands_)
    for (int i = 0; i < b->ObjectCount(); ++i) b->Objects(i)->UpdateDataFieldName(pipeline, oldName, newName);
}

void TppCustomReport::ReplaceDataPipeline(TppDataPipeline* pipeline, const std::string& name) {
  // The report's own pipeline is replaced only if its UserName matches. Each band then handles its
  // own.
  if (dataPipeline_ && dataPipeline_->UserName() == name) SetDataPipeline(pipeline);
  for (TppBand* b : bands_) b->ReplaceDataPipeline(pipeline, name);
}

void TppCustomReport::NotifyBeforePrint() {
  TppProducer::NotifyBeforePrint();
  TppSubReportList children;
  GetSubReports(children);
  // Subreports are told after the report before printing, and before it after printing, in mirror
  // order.
  for (auto& entry : children) entry.second->NotifyBeforePrint();
}

void TppCustomReport::NotifyAfterPrint() {
  TppSubReportList children;
  GetSubReports(children);
  for (auto& entry : children) entry.second->NotifyAfterPrint();
  TppProducer::NotifyAfterPrint();
}

void TppCustomReport::PrinterSetupChanged() {
  TppProducer::PrinterSetupChanged();
  // The report's Units are applied again after a printer setup change.
  PrinterSetup()->SetUnits(units_);
  for (TppBand* b : bands_)
    for (int i = 0; i < b->ObjectCount(); ++i) {
      auto* s = cls::ObjectAs<TppSubReport>(b->Objects(i));
      // Only subreports that follow their parent's printer setup get a copy, and only when theirs
      // differs.
      if (s && s->ParentPrinterSetup() && s->Report() && !s->Report()->PrinterSetup()->IsEqual(PrinterSetup()))
        s->Report()->SetPrinterSetup(PrinterSetup());
    }
}

void TppCustomReport::PageDefChanged() {
  TppProducer::PageDefChanged();
  ApplyPageLayout();
}

TppCommunicator* TppCustomReport::FindUserName(const std::string& name) {
  // Names are compared without case: the report first, then each band and its objects, then the
  // groups.
  if (SameTextNoCase(UserName(), name)) return this;
  for (TppBand* b : bands_) {
    if (SameTextNoCase(b->UserName(), name)) return b;
    for (int i = 0; i < b->ObjectCount(); ++i)
      if (SameTextNoCase(b->Objects(i)->UserName(), name)) return b->Objects(i);
  }
  for (TppGroup* g : groups_)
    if (SameTextNoCase(g->UserName(), name)) return g;
  TppCommunicator* found = TppProducer::FindUserName(name);
  // Bands, objects and groups from the producer's search are rejected, so only this report's own
  // ones are returned.
  if (cls::ObjectIs<TppBand>(found) || cls::ObjectIs<TppComponent>(found) || cls::ObjectIs<TppGroup>(found))
    return nullptr;
  return found;
}

namespace {
// The numbers after BASE that objects of class C use in REPORT's bands.
void CollectUsedNumbers(TppCustomReport* report, cls::TClass c, const std::string& base, cls::TComponent* self,
                        std::set<int64_t>& used) {
  for (int b = 0; b < report->BandCount(); ++b) {
    TppBand* band = report->Bands(b);
    for (int i = 0; i < band->ObjectCount(); ++i) {
      TppComponent* o = band->Objects(i);
      int64_t n = 0;
      if (o != self && o->ClassType() == c && ppNumberAfterBase(base, o->UserName(), n)) used.insert(n);
    }
  }
}
}  // namespace

void TppCustomReport::MakeUniqueUserName(cls::TComponent* component, std::string& name) {
  // Null components and bands use the producer's naming.
  if (!component || cls::ObjectIs<TppBand>(component)) {
    TppProducer::MakeUniqueUserName(component, name);
    return;
  }
  const std::string& cn = component->ClassName();
  // The base drops the first three characters of the class name, for example TppLabel gives Label.
  std::string base = cn.size() > 3 ? cn.substr(3) : cn;
  std::set<int64_t> used;
  // Subreport numbers are unique across the main report and all its subreports. Other objects are
  // numbered only within this report.
  if (cls::ObjectIs<TppSubReport>(component)) {
    TppCustomReport* main = MainReport();
    CollectUsedNumbers(main, component->ClassType(), base, component, used);
    TppSubReportList children;
    main->GetAllSubReports(children);
    for (auto& entry : children) CollectUsedNumbers(entry.second, component->ClassType(), base, component, used);
  } else {
    CollectUsedNumbers(this, component->ClassType(), base, component, used);
  }
  // The first gap: the numbers come in order.
  int64_t n = 1;
  // For example, used {1, 2, 4} gives 3, and used {2, 3} gives 1.
  for (auto it = used.begin(); it != used.end() && *it == n; ++it) ++n;
  name = base + cls::IntToStr(n);
}

void TppCustomReport::Notify(TppCommunicator* communicator, uint8_t operation) {
  TppProducer::Notify(communicator, operation);
  // A data change in the linked pipeline invalidates the job.
  if (operation == ppopDataChange && communicator && communicator == dataPipeline_) ResetJobState();
  if (operation != ppopRemove || !communicator) return;
  // A removed pipeline unlinks like clearing it, but the bands are not rebound, caches are cleared
  // and AutoStop goes on.
  if (communicator == dataPipeline_) {
    ResetCaches();
    dataPipeline_ = nullptr;
    dataPipelineName_.clear();
    autoStop_ = true;
    ResetJobState();
  }
  if (auto* m = cls::ObjectAs<TppCacheManager>(communicator)) cacheManagers_.Remove(m);
  // The template's pipeline is cleared when that pipeline is removed.
  if (template_ && communicator == template_->DatabaseSettings()->DataPipeline())
    template_->DatabaseSettings()->SetDataPipeline(nullptr);
}

// ---- scripting ----

namespace {

template <class B>
int32_t CountBands(const TppCustomReport* r) {
  int32_t n = 0;
  // Each matching band adds 1.
  for (int i = 0; i < r->BandCount(); ++i) n += cls::ObjectIs<B>(r->Bands(i));
  return n;
}

std::string ColumnPositionsText(const TppCustomReport* r) {
  cls::TStringList lines;
  r->GetColumnPositions(lines);
  return lines.Text();
}

// The text goes through SetColumnPositions, so a line that is not a number raises there.
void SetColumnPositionsText(TppCustomReport* r, const std::string& text) {
  cls::TStringList lines;
  lines.SetText(text);
  r->SetColumnPositions(lines);
}

}  // namespace

RA_IMPLEMENT_RTTI(TraTppCustomReportRTTI)

const TraMembers* TraTppCustomReportRTTI::Members() const {
  using C = TppCustomReport;
  // Built once, on first use, and shared by every report.
  static const TraMembers members(
      inherited::Members(),
      {raEvent("OnEndColumn", ciReportEndColumn), raEvent("OnEndFirstPass", ciReportEndFirstPass),
       raEvent("OnEndPage", ciReportEndPage), raEvent("OnEndSecondPass", ciReportEndSecondPass),
       raEvent("OnNoData", ciReportNoData,
               {raParam("aDialog", daObject), raParam("aShowDialog", daBoolean, nullptr, true),
                raParam("aDrawCommand", daObject), raParam("aAddDrawCommand", daBoolean, nullptr, true)}),
       raEvent("OnStartColumn", ciReportStartColumn), raEvent("OnStartFirstPass", ciReportStartFirstPass),
       raEvent("OnStartPage", ciReportStartPage), raEvent("OnStartSecondPass", ciReportStartSecondPass),
       raProperty<C, daInteger>("AbsolutePage", &C::AbsolutePageNo),
       raProperty<C, daInteger>("AbsolutePageNo", &C::AbsolutePageNo),
       raProperty<C, daInteger>("AbsolutePageCount", &C::AbsolutePageCount),
       raProperty<C, daInteger>("BandCount", &C::BandCount),
       raIndexed(
           "Bands", daObject, &TppBand::StaticClass(), [](cls::TObject* o) { return static_cast<C*>(o)->BandCount(); },
           [](cls::TObject* o, int i) { return TraValue(static_cast<cls::TObject*>(static_cast<C*>(o)->Bands(i))); }),
       raProperty<C, daInteger>("CurrentColumn", &C::CurrentColumn),
       raProperty<C, daBoolean>("DonePrinting", [](C* r) { return r->Engine() && r->Engine()->Done(); }),
       raObjectProperty<C, TppCustomEngine>("Engine", &C::Engine),
       raProperty<C, daBoolean>("FirstPass", &C::FirstPass),
       raMethod("GetBand",
                {raEnumParam("BandType", "TppBandType"), raParam("GroupIndex", daInteger),
                 raParam("Result", daObject, &TppBand::StaticClass())},
                [](cls::TObject* o, TraParamList* params, bool) {
                  TraEnumValue type;
                  int32_t group = 0;
                  // A missing or out-of-range band type makes the call fail. GroupIndex is
                  // optional and defaults to 0.
                  if (!params || !params->GetParam("BandType", type) || type.Ordinal < 0 ||
                      type.Ordinal >= ppBandTypeCount)
                    return false;
                  params->GetParam("GroupIndex", group);
                  TppBand* band = static_cast<C*>(o)->GetBand(static_cast<TppBandType>(type.Ordinal), group);
                  // The result is null when no such band exists.
                  return params->SetParamValue("Result", static_cast<cls::TObject*>(band));
                }),
       raProperty<C, daInteger>("GroupCount", &C::GroupCount),
       raIndexed(
           "Groups", daObject, &TppGroup::StaticClass(),
           [](cls::TObject* o) { return static_cast<C*>(o)->GroupCount(); },
           [](cls::TObject* o, int i) { return TraValue(static_cast<cls::TObject*>(static_cast<C*>(o)->Groups(i))); }),
       raObjectProperty<C, TppCustomReport>("MainReport", &C::MainReport),
       raProperty<C, daInteger>("mmColumnWidth", &C::mmColumnWidth),
       raProperty<C, daBoolean>("Modified", &C::Modified),
       raObjectProperty<C, TppPage>("Page", [](C* r) { return r->Engine() ? r->Engine()->Page() : nullptr; }),
       raProperty<C, daInteger>("PageNo", &C::PageNo),
       raProperty<C, daInteger>("PageBandCount", [](C* r) { return CountBands<TppPageBand>(r); }),
       raProperty<C, daInteger>("PageCount", &C::PageCount),
       raMethod("PageLimitReached", {},
                [](cls::TObject* o, TraParamList*, bool) {
                  static_cast<C*>(o)->PageLimitReached();
                  return true;
                }),
       raObjectProperty<C, TppCustomReport>("ParentReport",
                                            [](C* r) -> TppCustomReport* {
                                              // Only child reports have a parent report. Others
                                              // give null.
                                              auto* child = cls::ObjectAs<TppChildReport>(r);
                                              return child ? child->ParentReport() : nullptr;
                                            }),
       raObjectProperty<C, cls::TObject>("ReportDesigner", &C::ReportDesigner),
       raProperty<C, daDateTime>("PrintDateTime",
                                 [](C* r) { return r->Engine() ? r->Engine()->PrintDateTime() : 0.0; }),
       raProperty<C, daBoolean>("PrintingAsSubReport",
                                [](C* r) {
                                  TppCustomReport* main = r->MainReport();
                                  // True only when a different main report is printing.
                                  return main && main != r && main->Printing();
                                }),
       raProperty<C, daInteger>("ReportBandCount", [](C* r) { return CountBands<TppReportBand>(r); }),
       raProperty<C, daBoolean>("SecondPass", &C::SecondPass),
       raProperty<C, daInteger>("spColumnWidth",
                                [](C* r) {
                                  // Converts the stored thousandths to screen pixels, whatever the
                                  // report's Units are.
                                  return ConvertToScreenPixels(static_cast<float>(r->mmColumnWidth()),
                                                               utMMThousandths, ppHorizontal);
                                }),
       raMethod("Stop", {},
                [](cls::TObject* o, TraParamList*, bool) {
                  static_cast<C*>(o)->Stop();
                  return true;
                }),
       raProperty<C, daBoolean>("AutoStop", &C::AutoStop, &C::SetAutoStop),
       raProperty<C, daInteger>("Columns", &C::Columns, &C::SetColumns),
       raProperty<C, daString>("ColumnPositions", &ColumnPositionsText, &SetColumnPositionsText),
       raProperty<C, daSingle>("ColumnWidth", &C::ColumnWidth, &C::SetColumnWidth),
       raObjectProperty<C, TppDataPipeline>("DataPipeline", &C::DataPipeline, &C::SetDataPipeline),
       raProperty<C, daInteger>("PageLimit", &C::PageLimit, &C::SetPageLimit),
       raEnumProperty<C, TppPassSettingType>("PassSetting", &C::PassSetting, &C::SetPassSetting),
       raProperty<C, daBoolean>("SaveAsTemplate", &C::SaveAsTemplate, &C::SetSaveAsTemplate),
       raEnumProperty<C, TppUnitType>("Units", &C::Units, &C::SetUnits)});
  return &members;
}

// ---- streams ----

void TppCustomReport::Transfer(TppCommunicator* other) {
  TppProducer::Transfer(other);
  auto* s = cls::ObjectAs<TppCustomReport>(other);
  // A source that is not a report, or that is this report itself, copies only the producer's part.
  if (!s || s == this) return;
  columns_ = s->columns_;
  storedColumnPositions_.Assign(&s->storedColumnPositions_);
  mmColumnWidth_ = s->mmColumnWidth_;
  // The stored name is then overwritten with the source's name, even when no pipeline is linked.
  SetDataPipeline(s->dataPipeline_);
  dataPipelineName_ = s->dataPipelineName_;
  autoStop_ = s->autoStop_;
  noDataBehaviors_ = s->noDataBehaviors_;
  pageLimit_ = s->pageLimit_;
  passSetting_ = s->passSetting_;
  saveAsTemplate_ = s->saveAsTemplate_;
  OnEndColumn = s->OnEndColumn;
  OnEndFirstPass = s->OnEndFirstPass;
  OnEndPage = s->OnEndPage;
  OnEndSecondPass = s->OnEndSecondPass;
  OnNoData = s->OnNoData;
  OnStartColumn = s->OnStartColumn;
  OnStartFirstPass = s->OnStartFirstPass;
  OnStartPage = s->OnStartPage;
  OnStartSecondPass = s->OnStartSecondPass;
  // This report's own objects, bands and groups are freed before the source's are taken over.
  FreeContents();
  // The items are iterated over copies, so the loops do not depend on the source lists staying
  // unchanged while items move.
  std::vector<TppGroup*> groups(s->groups_.begin(), s->groups_.end());
  for (TppGroup* g : groups) g->SetReport(this);
  std::vector<TppBand*> bands(s->bands_.begin(), s->bands_.end());
  // Group bands are skipped here, since they move with their groups.
  for (TppBand* b : bands)
    if (!cls::ObjectIs<TppGroupBand>(b)) b->SetReport(this);
  // Subreports that came with the bands report to this report now.
  for (TppBand* b : bands_)
    for (int i = 0; i < b->ObjectCount(); ++i)
      if (auto* sub = cls::ObjectAs<TppSubReport>(b->Objects(i)); sub && sub->Report())
        sub->Report()->SetParentReport(this);
  // Units are set after the move so the moved groups and bands take them.
  SetUnits(s->units_);
  ResetJobState();
}

void TppCustomReport::Loaded() {
  // At least a whole millimetre a column.
  if (columns_ > std::max(1, PrintableWidth() / 1000))
    throw cls::EReadError("Invalid property value: Columns = " + std::to_string(columns_));
  // And no more bands a record than millimetre strips in a page's columns.
  const int64_t strips = std::max<int64_t>(1, int64_t{PrintableHeight() / 1000} * columns_);
  for (TppBand* b : bands_)
    if (auto* detail = cls::ObjectAs<TppDetailBand>(b); detail && detail->BandsPerRecord() > strips)
      throw cls::EReadError("Invalid property value: BandsPerRecord = " + std::to_string(detail->BandsPerRecord()));
  // Pipelines named by the stream are the owner's.
  ResolvePipelineNames(OwnersPipelines());
  TppProducer::Loaded();
  // std::exchange reads and clears the inline flag. When the flag was set, the template always
  // loads.
  if (!std::exchange(passedInline_, false)) {
    // Otherwise the template loads only if it is saved as one, outside template reading, and not
    // for a main report in design.
    if (!saveAsTemplate_ || StateFlags() >= pstReadingTemplate) return;
    if (MainReport() == this && HasState(cls::csDesigning)) return;
  }
  template_->LoadWhenRead();
}

bool TppCustomReport::PassesInlineContents() {
  // True only for a child report saved as a template, outside template reading and design, when
  // links load and the template is readable. Loaded consumes the flag.
  passedInline_ = saveAsTemplate_ && StateFlags() < pstReadingTemplate && cls::ObjectIs<TppChildReport>(this) &&
                  !HasState(cls::csDesigning) && TppTemplate::LinksLoad() && template_->Readable();
  return passedInline_;
}

void TppCustomReport::ChildTemplateLoadedNotice(TppCustomReport* child) {
  TppCustomReport* main = MainReport();
  if (!main) return;
  // While the main report reads a template, children are queued. Otherwise the main report handles
  // them at once, unless the child is the main report itself.
  if (main->StateFlags() >= pstReadingTemplate) main->loadedChildren_.push_back(child);
  else if (child != main) main->ChildTemplateLoaded(child);
}

void TppCustomReport::DefineProperties(cls::TFiler* filer) {
  TppProducer::DefineProperties(filer);
  filer->DefineProperty(
      "mmColumnWidth",
      [this](cls::TReader& r) {
        int64_t v = r.ReadInteger();
        // Values outside the 32-bit range fail the read. A width of 0 is not written.
        if (v < INT32_MIN || v > INT32_MAX) throw cls::EReadError("Invalid property value");
        mmColumnWidth_ = static_cast<int32_t>(v);
      },
      [this](cls::TWriter& w) { w.WriteInteger(mmColumnWidth_); }, mmColumnWidth_ != 0);
  // The stored positions, whole thousandths of a millimetre, one a line.
  filer->DefineProperty(
      "mmColumnPositions",
      [this](cls::TReader& r) {
        cls::TStringList lines;
        lines.SetText(r.ReadString());
        for (int i = 0; i < lines.Count(); ++i) {
          int64_t v = 0;
          // Each line is trimmed and must be an integer in 32-bit range. It is stored normalised,
          // so " 12 " becomes "12".
          if (!cls::TryStrToInt(cls::Trim(lines.Strings(i)), v) || v < INT32_MIN || v > INT32_MAX)
            throw cls::EReadError("Invalid property value");
          lines.Put(i, std::to_string(v));
        }
        // A single bad line fails the read and keeps the old positions.
        storedColumnPositions_.Assign(&lines);
      },
      [this](cls::TWriter& w) { w.WriteString(storedColumnPositions_.Text()); }, storedColumnPositions_.Count() > 0);
  filer->DefineProperty(
      "DataPipelineName", [this](cls::TReader& r) { dataPipelineName_ = r.ReadString(); },
      [this](cls::TWriter& w) { w.WriteString(dataPipeline_ ? dataPipeline_->Name() : dataPipelineName_); },
      dataPipeline_ || !dataPipelineName_.empty());
  filer->DefineProperty(
      "DataPipeline",
      [this](cls::TReader& r) {
        std::string name = r.ReadIdent();
        // The identifier "nil", in any case, clears the name.
        dataPipelineName_ = cls::SameText(name, "nil") ? std::string() : name;
      },
      nullptr, false);
  // Older definitions'.
  if (!cls::GetPropInfo(ClassType(), "UserName"))
    filer->DefineProperty("UserName", [](cls::TReader& r) { r.SkipValue(); }, nullptr, false);
  filer->DefineProperty(
      "RulerUnits",
      [this](cls::TReader& r) {
        std::string ident = r.ReadIdent();
        // Other identifiers leave Units unchanged.
        if (ident == "utPixels") units_ = utScreenPixels;
        else if (ident == "utInches") units_ = utInches;
        else if (ident == "utMillimeters") units_ = utMillimeters;
      },
      nullptr, false);
  filer->DefineProperty(
      "RowSpacing",
      [this](cls::TReader& r) {
        double v = r.ReadFloat();
        // Only finite values of size at most 1e6 are kept.
        if (!std::isfinite(v) || std::fabs(v) > 1e6) throw cls::EReadError("Invalid property value: RowSpacing");
        oldRowSpacing_ = static_cast<float>(v);
      },
      nullptr, false);
}

void TppCustomReport::Convert(int64_t versionNo) {
  TppProducer::Convert(versionNo);
  // Definitions before 4100 turn AutoStop off.
  if (versionNo < 4100) autoStop_ = false;
  if (versionNo < 3000) {
    PrinterSetup()->SetUnits(units_);
    // Column positions and width were numbers in Units.
    cls::TObject* printer = GetPrinter();
    for (int i = 0; i < storedColumnPositions_.Count(); ++i) {
      double v = 0;
      // A line that is not a number becomes 0.
      if (!cls::TryStrToFloat(cls::Trim(storedColumnPositions_.Strings(i)), v)) v = 0;
      storedColumnPositions_.Put(
          i, std::to_string(ConvertToMMThousandths(static_cast<float>(v), units_, ppHorizontal, printer)));
    }
    // A width of 0 means none was read, and the current width stays.
    if (oldColumnWidth_ != 0) mmColumnWidth_ = ConvertToMMThousandths(oldColumnWidth_, units_, ppHorizontal, printer);
    const int32_t printable = PrintableWidth();
    // Without positions, columns that overflow the page are resized. For example, 3 columns of
    // 80000 on a printable 200000 become 66666 each.
    if (storedColumnPositions_.Count() == 0 && columns_ >= 2 &&
        printable < static_cast<int64_t>(mmColumnWidth_) * columns_)
      mmColumnWidth_ = printable / columns_;
    // Definitions before 3000 are switched to two passes.
    passSetting_ = TppPassSettingType::psTwoPass;
  }
  for (TppBand* b : bands_) b->Convert(versionNo);
  for (TppGroup* g : groups_) g->Convert(versionNo);
  // Every conversion marks the report modified.
  modified_ = true;
}

void TppCustomReport::GetChildren(const std::function<void(cls::TComponent*)>& proc, cls::TComponent* root) {
  // Walks copies of the lists. Group bands are left out, since they come with their groups.
  std::vector<TppBand*> bands(bands_.begin(), bands_.end());
  for (TppBand* b : bands)
    if (!cls::ObjectIs<TppGroupBand>(b)) proc(b);
  std::vector<TppGroup*> groups(groups_.begin(), groups_.end());
  for (TppGroup* g : groups) proc(g);
  TppProducer::GetChildren(proc, root);
}

void TppCustomReport::RegisterProperties() {
  using C = TppCustomReport;
  auto& c = StaticClass();
  // Publishes a boolean property with its default value.
  auto boolean = [&](const char* name, bool (C::*get)() const, void (C::*set)(bool), bool def) {
    cls::TPropInfo p = cls::OrdProperty<C, bool>(name, cls::TypeInfoBoolean(), get, set);
    p.HasDefault = true;
    p.Default = def;
    cls::PublishProperty(c, p);
  };
  boolean("AutoStop", &C::AutoStop, &C::SetAutoStop, true);
  cls::TPropInfo columns = cls::OrdProperty<C, int>("Columns", cls::TypeInfoInteger(), &C::Columns, &C::SetColumns);
  columns.HasDefault = true;
  columns.Default = 1;
  cls::PublishProperty(c, columns);
  cls::TPropInfo positions;
  positions.Name = "ColumnPositions";
  // ColumnPositions is published as a string list in Units, filled through ColumnPositionsView.
  positions.Type = cls::MakeClassTypeInfo("TStringList", &cls::TStringList::StaticClass());
  positions.GetObj = [](cls::TObject* o) -> cls::TObject* { return static_cast<C*>(o)->ColumnPositionsView(); };
  positions.SetObj = [](cls::TObject* o, cls::TObject* v) {
    // Values that are not string lists are ignored.
    if (auto* lines = cls::ObjectAs<cls::TStringList>(v)) static_cast<C*>(o)->SetColumnPositions(*lines);
  };
  positions.Stored = [](cls::TObject*) { return false; };  // streamed as mmColumnPositions
  cls::PublishProperty(c, positions);
  cls::PublishProperty(c, cls::FloatProperty<C>("ColumnWidth", &C::ColumnWidth, &C::SetColumnWidth)).Stored =
      [](cls::TObject*) { return false; };  // streamed as mmColumnWidth
  cls::PublishProperty(c, ppDataPipelineProperty<C>(&C::DataPipeline, &C::SetDataPipeline));
  static const cls::TTypeInfo* behaviors =
      cls::MakeSetTypeInfo("TppNoDataBehaviors", cls::EnumTypeInfo<TppNoDataBehaviorType>());
  cls::TPropInfo noData;
  noData.Name = "NoDataBehaviors";
  noData.Type = behaviors;
  noData.GetOrd = [](cls::TObject* o) { return static_cast<int64_t>(static_cast<C*>(o)->NoDataBehaviors().Bits()); };
  // The set's bits pass through SetNoDataBehaviors, so its exclusions apply to streamed values
  // too.
  noData.SetOrd = [](cls::TObject* o, int64_t v) {
    static_cast<C*>(o)->SetNoDataBehaviors(TppNoDataBehaviors::FromBits(static_cast<uint64_t>(v)));
  };
  noData.HasDefault = true;
  // The default is {BlankPage}.
  noData.Default = static_cast<int64_t>(TppNoDataBehaviors{ndBlankPage}.Bits());
  cls::PublishProperty(c, noData);
  using Events = std::initializer_list<std::pair<const char*, cls::TNotifyEvent C::*>>;
  auto notices = [&](Events events) {
    for (auto [name, field] : events) cls::PublishProperty(c, cls::MethodProperty<C>(name, field));
  };
  notices({{"OnEndColumn", &C::OnEndColumn}, {"OnEndFirstPass", &C::OnEndFirstPass}, {"OnEndPage", &C::OnEndPage},
           {"OnEndSecondPass", &C::OnEndSecondPass}});
  cls::PublishProperty(c, cls::MethodProperty<C>("OnNoData", &C::OnNoData));
  notices({{"OnPrintingComplete", &C::OnPrintingComplete}});
  cls::PublishProperty(c, cls::MethodProperty<TppProducer>("OnSaveText", &TppProducer::OnSaveText));
  notices({{"OnStartColumn", &C::OnStartColumn}, {"OnStartFirstPass", &C::OnStartFirstPass},
           {"OnStartPage", &C::OnStartPage}, {"OnStartSecondPass", &C::OnStartSecondPass}});
  cls::TPropInfo limit = cls::OrdProperty<C, int>("PageLimit", cls::TypeInfoInteger(), &C::PageLimit, &C::SetPageLimit);
  limit.HasDefault = true;
  cls::PublishProperty(c, limit);
  cls::TPropInfo pass = cls::OrdProperty<C, TppPassSettingType>(
      "PassSetting", cls::EnumTypeInfo<TppPassSettingType>(), &C::PassSetting, &C::SetPassSetting);
  pass.HasDefault = true;
  cls::PublishProperty(c, pass);
  cls::TPropInfo setup;
  setup.Name = "PrinterSetup";
  setup.Type = cls::MakeClassTypeInfo("TppPrinterSetup", &TppPrinterSetup::StaticClass());
  // PrinterSetup has only a getter.
  setup.GetObj = [](cls::TObject* o) -> cls::TObject* { return static_cast<C*>(o)->PrinterSetup(); };
  cls::PublishProperty(c, setup);
  boolean("SaveAsTemplate", &C::SaveAsTemplate, &C::SetSaveAsTemplate, false);
  cls::TPropInfo tmpl;
  tmpl.Name = "Template";
  tmpl.Type = cls::MakeClassTypeInfo("TppReportTemplate", &TppReportTemplate::StaticClass());
  tmpl.GetObj = [](cls::TObject* o) -> cls::TObject* { return static_cast<C*>(o)->Template(); };
  tmpl.SetObj = [](cls::TObject* o, cls::TObject* v) {
    // Values that are not report templates are ignored.
    if (auto* t = cls::ObjectAs<TppReportTemplate>(v)) static_cast<C*>(o)->SetTemplate(t);
  };
  cls::PublishProperty(c, tmpl);
  cls::TPropInfo units =
      cls::OrdProperty<C, TppUnitType>("Units", cls::EnumTypeInfo<TppUnitType>(), &C::Units, &C::SetUnits);
  units.HasDefault = true;
  // Units default to inches.
  units.Default = utInches;
  cls::PublishProperty(c, units);
}
