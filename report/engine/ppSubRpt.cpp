/*
 * Implements the subreport: a printable that owns a child report and, each time its band prints,
 * has the child's engine generate one page into the room it is given. CalcPrintExtent picks a path
 * by print behaviour. pbChild grows within the parent page; pbFixed fills a window of fixed size,
 * or acts like pbChild when TraverseAllData is set; pbSection makes the child's pages whole pages
 * of the parent, optionally on a printer job of its own. Each path asks for child page
 * childPageNo_ through RequestChildPage, keeps its progress in started_, generated_,
 * childOverflowState_ and the page counters, and stores that state in the main report's page cache
 * so any page can be built again. A drill-down component's clicks toggle per-instance expansion
 * keys and make the main report generate again.
 */
#include "report/engine/ppSubRpt.h"

#include <cstdio>
#include <cstring>
#include <exception>

#include "platform/classes/filer.h"
#include "report/engine/ppBands.h"
#include "report/engine/ppCustEng.h"
#include "report/engine/ppCustRpt.h"
#include "report/engine/ppDB.h"
#include "report/engine/ppGroup.h"
#include "report/engine/ppReport.h"
#include "report/model/ppForms.h"
#include "report/model/ppResMgr.h"
#include "report/output/ppDevice.h"
#include "report/output/ppDrwCmdProps.h"
#include "report/output/ppPrnDev.h"

CLS_IMPLEMENT_COMPONENT(TppSubReport)

TppBandTypes ppSubReportBandTypes(TppPrintBehaviorType behavior) {
  using T = TppBandType;
  // Only pbChild gets just title, detail and summary bands; pbFixed and pbSection get the default
  // set.
  if (behavior == pbChild) return {T::btTitle, T::btDetail, T::btSummary};
  return ppDefaultBandTypes;
}

TppSubReport::TppSubReport(cls::TComponent* owner) : TppStretchable(owner) {
  // The cache record holds what SaveToCache writes at offsets 0 to 27, so the size must cover at
  // least 28 bytes.
  SetCacheRecordSize(ppSubReportRecordSize);
  // These two events drive EventNotify's handling of a section's own print job.
  EventMask().Include(ciEngineGenerationEnd);
  EventMask().Include(ciProducerPrintJobEnd);
  SetParentWidth(true);
  SetspHeight(19);
  SetStretch(true);
}

void TppSubReport::BeforeDestruction() {
  // The section job is aborted first, then the subreport leaves the engine and main report it
  // subscribed to, unbinds drill-down, and frees the owned child.
  FreeSectionDevice(false);
  if (TppCustomEngine* engine = ParentEngine()) engine->RemoveEventNotify(this);
  if (TppCustomReport* main = GetMainReport()) main->RemoveEventNotify(this);
  if (drillDownComponent_) {
    BindDrillDownHandlers(false);
    RemoveNotify(drillDownComponent_);
    drillDownComponent_ = nullptr;
  }
  expansions_.Clear();
  commandKeys_.clear();
  if (TppChildReport* child = child_) {
    // child_ is cleared before the removal and the free, so a Notify reached from them finds
    // nothing to clear.
    child_ = nullptr;
    RemoveNotify(child);
    child->SetParentSubReport(nullptr);
    child->Free();
  }
  TppStretchable::BeforeDestruction();
}

// ---- relations ----

TppCustomReport* TppSubReport::BandReport() const { return GetReport(); }

TppCustomEngine* TppSubReport::ChildEngine() const { return child_ ? child_->Engine() : nullptr; }

TppCustomEngine* TppSubReport::ParentEngine() const {
  TppCustomReport* r = BandReport();
  return r ? r->Engine() : nullptr;
}

void TppSubReport::CreateChildReport(TppCustomReport* ownerReport) {
  // Does nothing when a child already exists or no report is given. The child is created in the
  // owning report's Owner, and takes that report's printer setup and designer, this subreport's
  // units and pipeline, and the band types of the current behaviour.
  if (child_ || !ownerReport) return;
  auto* child = new TppChildReport(ownerReport->Owner());
  child_ = child;
  AddNotify(child);
  child->SetParentSubReport(this);
  child->SetParentReport(ownerReport);
  child->SetPrinterSetup(ownerReport->PrinterSetup());
  child->SetReportDesigner(ownerReport->ReportDesigner());
  child->SetUnits(Units());
  child->SetDataPipeline(DataPipeline());
  child->SetDefaultBandTypes(ppSubReportBandTypes(printBehavior_));
}

void TppSubReport::AdoptChildReport(TppChildReport* child) {
  // Adopting the current child again, or nullptr, does nothing; a different child replaces and
  // frees the old one.
  if (!child || child == child_) return;
  if (TppChildReport* old = child_) {
    child_ = nullptr;
    RemoveNotify(old);
    old->SetParentSubReport(nullptr);
    old->Free();
  }
  child_ = child;
  AddNotify(child);
  child->SetParentSubReport(this);
  if (TppCustomReport* report = BandReport()) child->SetParentReport(report);
}

void TppSubReport::GetChildren(const std::function<void(cls::TComponent*)>& proc, cls::TComponent*) {
  // Only the child report is handed to PROC; the root argument is ignored.
  if (child_) proc(child_);
}

void TppSubReport::UpdateChildBandTypes() {
  if (child_) child_->SetDefaultBandTypes(ppSubReportBandTypes(printBehavior_));
}

void TppSubReport::GetCaption(std::string& text) {
  TppDataPipeline* p = DataPipeline();
  // For example, a subreport named "Sub1" on a pipeline named "Customers" gives "Sub1: Customers".
  text = UserName() + ": " + (p ? p->UserName() : std::string("No Data Pipeline Assigned"));
}

// ---- setters ----

void TppSubReport::SetPrintBehavior(TppPrintBehaviorType value) {
  // A subreport in a region can never be a section; the call is ignored without Changed.
  if (value == pbSection && InRegion()) return;
  printBehavior_ = value;
  SetStretch(value == pbChild);
  if (value == pbFixed) SetKeepTogether(false);
  // While streaming, only the behaviour, Stretch and KeepTogether change. Properties read later,
  // such as StopPosition, NewPrintJob, ResetPageNo, ParentWidth and ShiftRelativeTo, keep their
  // stored values.
  if (!Streaming()) {
    if (value == pbFixed) SetmmStopPosition(0);
    if (value == pbSection) SetDrillDownComponent(nullptr);
    // Leaving pbSection clears the section-only options. Entering it forces full width and no
    // shift target, which SetParentWidth and SetShiftRelativeTo then refuse to undo outside a
    // stream.
    if (value != pbSection) {
      newPrintJob_ = false;
      resetPageNo_ = false;
    } else {
      SetParentWidth(true);
      SetShiftRelativeTo(nullptr);
    }
    UpdateChildBandTypes();
  }
  InvalidateDesign();
  Changed();
}

void TppSubReport::SetNewPrintJob(bool value) {
  // Never inside a region: there is no section there.
  if (value && InRegion()) return;
  newPrintJob_ = value;
  // Switches the field directly, without the other changes SetPrintBehavior makes.
  if (value && printBehavior_ != pbSection) printBehavior_ = pbSection;
  InvalidateDesign();
  Changed();
}

void TppSubReport::SetResetPageNo(bool value) {
  // A stream gives back what was written, whatever the behaviour.
  if (printBehavior_ != pbSection && !Streaming()) return;
  resetPageNo_ = value;
  InvalidateDesign();
  Changed();
}

void TppSubReport::SetParentPrinterSetup(bool value) {
  // Setting true copies the parent's setup only when it differs; false leaves the child's setup as
  // it is.
  parentPrinterSetup_ = value;
  InvalidateDesign();
  TppCustomReport* parent = BandReport();
  if (value && child_ && parent && !child_->PrinterSetup()->IsEqual(parent->PrinterSetup()))
    child_->SetPrinterSetup(parent->PrinterSetup());
}

void TppSubReport::SetTraverseAllData(bool value) {
  traverseAllData_ = value;
  InvalidateDesign();
  Changed();
}

void TppSubReport::SetParentWidth(bool value) {
  // A section always keeps its parent's width; outside a stream, clearing it is ignored.
  if (!value && printBehavior_ == pbSection && !Streaming()) return;
  TppStretchable::SetParentWidth(value);
}

void TppSubReport::SetShiftRelativeTo(TppStretchable* target) {
  // A section shifts relative to nothing; outside a stream, a target is ignored.
  if (target && printBehavior_ == pbSection && !Streaming()) return;
  TppStretchable::SetShiftRelativeTo(target);
}

void TppSubReport::SetRegion(TppComponent* region) {
  TppStretchable::SetRegion(region);
  // Section is refused inside a region, so moving into one turns a section into pbFixed.
  if (Region() && printBehavior_ == pbSection) SetPrintBehavior(pbFixed);
}

void TppSubReport::SetBand(TppCustomBand* band) {
  TppStretchable::SetBand(band);
  TppCustomReport* report = BandReport();
  if (!report) return;
  // A stretching subreport makes its band grow with it.
  if (Stretch() && band->PrintHeight() != phDynamic && !Streaming()) band->SetPrintHeight(phDynamic);
  // The child is made on the first placement in a band of a report. Each later placement points it
  // at the band's report and the main report's designer.
  if (!child_) CreateChildReport(report);
  child_->SetParentReport(report);
  child_->SetReportDesigner(report->MainReport()->ReportDesigner());
}

void TppSubReport::SetDataPipeline(TppDataPipeline* value) {
  // An unchanged pipeline returns early, so no designer message is posted.
  if (value == DataPipeline()) return;
  TppStretchable::SetDataPipeline(value);
  PostDesignerMessage(1145, 5050, this);
  if (child_) child_->SetDataPipeline(value);
}

void TppSubReport::SetUserName(const std::string& name) {
  TppStretchable::SetUserName(name);
  PostDesignerMessage(1145, 5050, this);
}

void TppSubReport::UpdateDataFieldName(TppDataPipeline* pipeline, const std::string& oldName,
                                       const std::string& newName) {
  if (child_) child_->RenameDataField(pipeline, oldName, newName);
}

void TppSubReport::ReplaceDataPipeline(TppDataPipeline* pipeline, const std::string& name) {
  if (child_) child_->ReplaceDataPipeline(pipeline, name);
}

void TppSubReport::ResolveDataPipeline(const TppPipelineList& list) {
  // The own pipeline is resolved by name only when none is set; the child resolves its own names
  // either way.
  if (!DataPipeline())
    if (TppDataPipeline* p = ppPipelineNamed(list, DataPipelineName())) SetDataPipeline(p);
  if (child_) child_->ResolvePipelineNames(list);
}

void TppSubReport::AddDataPipelineToList(std::vector<TppDataPipeline*>& list) {
  TppStretchable::AddDataPipelineToList(list);
  if (!child_) return;
  // Every printable inside the child adds its pipelines, after this subreport's own.
  child_->IterateObjects([&](cls::TObject* o) {
    if (auto* p = cls::ObjectAs<TppPrintable>(o)) p->AddDataPipelineToList(list);
  });
}

void TppSubReport::Notify(TppCommunicator* communicator, uint8_t operation) {
  TppStretchable::Notify(communicator, operation);
  // When the drill-down component or the child report is removed, its pointer is cleared, so later
  // code never reaches a freed object.
  if (operation != ppopRemove || !communicator) return;
  if (communicator == drillDownComponent_) drillDownComponent_ = nullptr;
  if (communicator == child_) child_ = nullptr;
}

// ---- drill-down ----

TppComponent* TppSubReport::DrillDownComponent() {
  // The getter drops a drill-down component that is no longer on this subreport's band, or any
  // component when there is no band. It keeps the component while writing, so a stream in progress
  // sees a steady value.
  if (drillDownComponent_ && !HasState(cls::csWriting) &&
      (!Band() || Band()->IndexOfObject(drillDownComponent_) < 0))
    SetDrillDownComponent(nullptr);
  return drillDownComponent_;
}

void TppSubReport::BindDrillDownHandlers(bool bind) {
  TppComponent* c = drillDownComponent_;
  if (!c) return;
  if (bind) {
    c->OnDrawCommandCreate = TppDrawCommandEvent(this, &TppSubReport::DrillDownCommandCreate);
    c->OnDrawCommandClick = TppDrawCommandEvent(this, &TppSubReport::DrillDownCommandClick);
  } else {
    c->OnDrawCommandCreate.Clear();
    c->OnDrawCommandClick.Clear();
  }
}

void TppSubReport::SetDrillDownComponent(TppComponent* component) {
  // Sections have no drill-down, so a component is ignored for them; nullptr is still accepted.
  if (component && printBehavior_ == pbSection) return;
  if (component == drillDownComponent_) return;
  if (drillDownComponent_) {
    // The old component no longer answers for this subreport.
    BindDrillDownHandlers(false);
    RemoveNotify(drillDownComponent_);
  }
  drillDownComponent_ = component;
  if (component) {
    AddNotify(component);
    if (TppCustomBand* band = Band())
      for (int i = 0; i < band->ObjectCount(); ++i) {
        auto* other = cls::ObjectAs<TppSubReport>(band->Objects(i));
        // A component drives at most one subreport on a band: any sibling that used it loses it.
        if (other && other != this && other->drillDownComponent_ == component) {
          other->RemoveNotify(component);
          other->drillDownComponent_ = nullptr;
        }
      }
    // Handlers are bound only without ExpandAll; with ExpandAll everything shows and clicks do
    // nothing.
    BindDrillDownHandlers(!expandAll_);
  }
  InvalidateDesign();
  Changed();
}

void TppSubReport::SetExpandAll(bool value) {
  expandAll_ = value;
  if (!Streaming()) {
    // Changing ExpandAll outside a stream forgets every toggled key.
    expansions_.Clear();
    BindDrillDownHandlers(!value);
  }
  InvalidateDesign();
  Changed();
}

std::string TppSubReport::CurrentReportKey() const {
  // Empty for a subreport whose band report is not a child report inside a subreport. Otherwise it
  // is the enclosing subreport's current key, so keys of nested subreports chain.
  TppCustomReport* r = BandReport();
  auto* child = cls::ObjectAs<TppChildReport>(r);
  if (!child || !child->ParentSubReport()) return std::string();
  return child->ParentSubReport()->CurrentExpansionKey();
}

std::string TppSubReport::CurrentExpansionKey() const {
  char counter[16];
  // "%8d" pads to eight characters. For example, instance 3 of a subreport whose enclosing
  // subreport is at instance 12 has the key "      12       3".
  std::snprintf(counter, sizeof counter, "%8d", static_cast<int>(instanceCount_));
  return CurrentReportKey() + counter;
}

bool TppSubReport::DrillDownExpanded() const {
  // With ExpandAll everything is expanded; otherwise an instance is expanded only when its key is
  // in expansions_.
  return expandAll_ || expansions_.IndexOf(CurrentExpansionKey()) >= 0;
}

std::string TppSubReport::Expansions(int index) const {
  // An index out of range gives an empty string.
  return index >= 0 && index < expansions_.Count() ? expansions_[index] : std::string();
}

bool TppSubReport::Collapsed() const {
  // Sections never count as collapsed, and neither does a subreport without a drill-down
  // component.
  return drillDownComponent_ && printBehavior_ != pbSection && !DrillDownExpanded();
}

bool TppSubReport::IsDrillDown() { return DrillDownComponent() && printBehavior_ != pbSection; }

void TppSubReport::OutlineChildren(std::vector<cls::TObject*>& list) {
  if (child_) child_->GetOutlineChildren(list);
}

std::string TppSubReport::CommandExpansionKey(const TppDrawCommand* command) const {
  auto it = commandKeys_.find(command);
  return it == commandKeys_.end() ? std::string() : it->second;
}

void TppSubReport::DrillDownCommandCreate(cls::TObject*, cls::TObject* command) {
  if (auto* c = cls::ObjectAs<TppDrawCommand>(command)) {
    // Each draw command remembers the key of the instance current when it was made. A later click
    // then toggles that instance, although instanceCount_ has moved on.
    commandKeys_[c] = CurrentExpansionKey();
    c->SetClickable(true);
  }
}

void TppSubReport::DrillDownCommandClick(cls::TObject*, cls::TObject* command) {
  auto* c = cls::ObjectAs<TppDrawCommand>(command);
  TppCustomReport* main = GetMainReport();
  // Clicks are ignored without a main report or while it prints.
  if (!c || !main || main->Printing()) return;
  c->SetRedrawPage(true);
  // The clicked command's absolute page, or 1 when it has no page.
  int32_t pageNo = c->Page() ? c->Page()->AbsolutePageNo() : 1;
  ToggleExpansion(CommandExpansionKey(c));
  // Two-pass reports start their job state over. A one-pass TppReport drops cached pages from the
  // clicked page on and resets its publisher, so pages are made again from there.
  if (main->PassSetting() == TppPassSettingType::psTwoPass) {
    main->ResetJobState();
  } else if (auto* report = cls::ObjectAs<TppReport>(main)) {
    report->CacheManager()->TruncateFrom(pageNo);
    report->Publisher()->Reset();
  }
}

void TppSubReport::ToggleExpansion(const std::string& key) {
  // Toggles the key: present keys are removed, absent ones added.
  int at = expansions_.IndexOf(key);
  if (at >= 0) expansions_.Delete(at);
  else expansions_.Add(key);
}

// ---- per run ----

void TppSubReport::InitGeneration() {
  TppStretchable::InitGeneration();
  sectionFlag_ = false;
  childOverflowState_ = false;
  started_ = generated_ = false;
  savedPageNo_ = 0;
  recordedPageNo_ = 0;
  childPageNo_ = 1;
  instanceCount_ = 0;
  hasContent_ = false;
  restartDue_ = false;
  allSections_ = false;
  // allSections_ holds only when every object on the band is a section subreport, this one
  // included; GenerateSection uses it to decide whether the section must wait for a page of its
  // own.
  if (printBehavior_ == pbSection && Band()) {
    allSections_ = true;
    for (int i = 0; i < Band()->ObjectCount(); ++i) {
      auto* s = cls::ObjectAs<TppSubReport>(Band()->Objects(i));
      if (!s || s->printBehavior_ != pbSection) allSections_ = false;
    }
  }
  // The child engine starts each run from its beginning.
  if (TppCustomEngine* engine = ChildEngine()) engine->Reset(0);
}

// The main report's current report is the child while it generates, and
// is put back however the generation ends. A failure in the child is the
// main report's generation failure.
void TppSubReport::CalcPrintExtent() {
  TppCustomReport* main = GetMainReport();
  if (!child_ || !main) {
    SetSpaceUsed(0);
    SetOverFlow(false);
    return;
  }
  TppCustomReport* previous = main->CurrentReport();
  main->SetCurrentReport(child_);
  try {
    if (printBehavior_ == pbChild) GenerateAsChild();
    else if (printBehavior_ == pbFixed) traverseAllData_ ? GenerateAsChild() : GenerateFixed();
    else GenerateSection();
  } catch (...) {
    main->SetCurrentReport(previous);
    std::exception_ptr failure = std::current_exception();
    std::string prefix = ppLoadStr(1023) + "\r\n\r\n";
    // The child's own failure already says that no report was made.
    try {
      // The failure is rethrown inside a nested try only to test its type; other exceptions reach
      // CancelJob unchanged.
      throw;
    } catch (const EPrintError& e) {
      std::string message = e.Message();
      // A message that starts with the prefix (message 1023 and a blank line) loses it. For
      // example, prefix + "Bad field" becomes an EPrintError with "Bad field".
      if (message.rfind(prefix, 0) == 0) failure = std::make_exception_ptr(EPrintError(message.substr(prefix.size())));
    } catch (...) {
    }
    // The job is cancelled with the failure, then the original exception goes on to the caller.
    main->CancelJob(failure);
    throw;
  }
  main->SetCurrentReport(previous);
}

void TppSubReport::SetChildRoom(int32_t height, int32_t width) {
  // Needs a child engine. The child page takes the parent's setup, then its page definition
  // becomes exactly HEIGHT by WIDTH with zero margins, so the child's page rect equals the room.
  TppPage* page = ChildEngine()->Page();
  TppCustomReport* parent = BandReport();
  page->SetPrinterSetup(parent->PrinterSetup());
  TppPageDef* def = page->PageDef();
  if (!def) return;
  def->SetmmHeight(height);
  def->SetmmWidth(width);
  def->SetmmMarginLeft(0);
  def->SetmmMarginTop(0);
  def->SetmmMarginRight(0);
  def->SetmmMarginBottom(0);
}

void TppSubReport::RestartChild() {
  // Child page numbering and overflow start over, and the child engine starts from its first page.
  childPageNo_ = 1;
  savedPageNo_ = 0;
  recordedPageNo_ = 0;
  childOverflowState_ = false;
  generated_ = false;
  if (TppCustomEngine* engine = ChildEngine()) engine->Reset(0);
}

// Answers the child engine's page request with the child page last recorded by SavePageState, or 0
// when none was.
void TppSubReport::ChildPageRequest(cls::TObject*, int32_t& availablePage) { availablePage = recordedPageNo_; }

void TppSubReport::RequestChildPage() {
  TppCustomEngine* engine = ChildEngine();
  // The handler is swapped for one single-page generation of page childPageNo_. PutBack restores
  // the previous handler even when Generate throws.
  TppEnginePageRequestEvent saved = engine->OnPageRequest;
  engine->OnPageRequest = TppEnginePageRequestEvent(this, &TppSubReport::ChildPageRequest);
  struct PutBack {
    TppCustomEngine* engine;
    TppEnginePageRequestEvent handler;
    ~PutBack() { engine->OnPageRequest = handler; }
  } putBack{engine, saved};
  TppPageRequest request;
  request.SetPageSetting(TppPageSettingType::psSinglePage);
  request.SetPageRequested(childPageNo_);
  engine->Generate(&request);
}

void TppSubReport::SavePageState() {
  // For example, a first call with childPageNo_ 1 and space used 120 leaves childPageNo_ and
  // savedPageNo_ at 2 and recordedPageNo_ at the child's absolute page. With no space used,
  // recordedPageNo_ is 0.
  if (SpaceUsed() >= 1) {
    ++childPageNo_;
    recordedPageNo_ = ChildEngine()->AbsolutePageNo();
    savedPageNo_ = childPageNo_;
  } else {
    recordedPageNo_ = 0;
  }
}

void TppSubReport::GenerateAsChild() {
  TppCustomEngine* engine = ChildEngine();
  // A collapsed instance prints nothing but counts as generated, so UpdateDrawComponent still
  // moves on to the next instance key.
  if (Collapsed()) {
    engine->Reset(0);
    generated_ = true;
    generatedThisPass_ = true;
    SetOverFlow(false);
    SetSpaceUsed(0);
    return;
  }
  TppCustomReport* parent = BandReport();
  // The child follows the parent's printer setup each time it prints.
  if (!child_->PrinterSetup()->IsEqual(parent->PrinterSetup())) child_->SetPrinterSetup(parent->PrinterSetup());
  // A pbFixed subreport that traverses all its data has its own print top
  // plus its height as room on every page.
  bool fixedRoom = printBehavior_ == pbFixed;
  const TppRect& rect = PrintRect();
  // For example, a pbFixed subreport 500 high gets room 500 on every page, while pbChild gets what
  // remains of its print rect.
  int32_t roomHeight = fixedRoom ? mmHeight() : rect.Bottom - rect.Top;
  SetChildRoom(roomHeight, rect.Right - rect.Left);
  if (started_) {
    // Continuing an instance whose child data and report already ended: the engine is told so, and
    // the child ends instead of reading again.
    if (childOverflowState_) {
      engine->SetDataExhausted(true);
      engine->SetReportFinished(true);
    }
  } else {
    started_ = true;
    generated_ = false;
    childPageNo_ = 1;
    savedPageNo_ = 1;
    recordedPageNo_ = 0;
    engine->Reset(0);
  }
  // Checked before generating; pbFixed never keeps together.
  bool keep = CheckKeepTogether() && printBehavior_ != pbFixed;
  RequestChildPage();
  int32_t used = 0;
  // While stretching, or with fixed room, the child's finished state decides overflow, and the
  // space used is how far the child got down its page. Otherwise the whole height is taken at
  // once.
  if (IsStretching() || fixedRoom) {
    generated_ = engine->ReportFinished();
    SetOverFlow(!generated_);
    used = engine->PageRect().Top;
  } else {
    generated_ = true;
    SetOverFlow(false);
    used = mmHeight();
  }
  SetSpaceUsed(used);
  // An instance that would split while kept together prints nothing on this page. With started_
  // cleared, the next page starts the child from page 1.
  if (SpaceUsed() >= 1 && OverFlow() && keep) {
    SetKeptTogether(true);
    SetSpaceUsed(0);
    started_ = false;
  }
  SavePageState();
  childOverflowState_ = engine->DataExhausted() && engine->ReportFinished();
  // A finished instance lets the next call start the child over.
  if (generated_) started_ = false;
  if (!OverFlow() && KeepTogether()) SetKeptTogether(false);
  generatedThisPass_ = true;
  UpdateInstanceRecords();
}

// On the main report's last page the cached pages of this instance learn
// its final child page numbers. Their started flag and child overflow
// state stay: a page rebuilt from the cache goes on with the child from
// them, and the final ones would start it over or end it.
void TppSubReport::UpdateInstanceRecords() {
  TppCustomEngine* mainEngine = GetMainReport()->Engine();
  // Acts only once the main engine is on its last known page.
  if (mainEngine->AbsolutePageNo() < mainEngine->AbsolutePageCount()) return;
  TppCacheManager* pages = ppPageCache(GetMainReport());
  if (!pages) return;
  // Records of this instance get the final child page numbers at offsets 16 and 20, the same
  // places SaveToCache uses. The callback returns false for a record of another instance.
  pages->WalkRecordsBack(this, [this](uint8_t* record) {
    int32_t instance = 0;
    std::memcpy(&instance, record + 24, 4);
    if (instance != instanceCount_) return false;
    std::memcpy(record + 16, &recordedPageNo_, 4);
    std::memcpy(record + 20, &savedPageNo_, 4);
    return true;
  });
}

void TppSubReport::GenerateFixed() {
  if (Collapsed()) {
    ChildEngine()->Reset(0);
    generated_ = true;
    generatedThisPass_ = true;
    SetOverFlow(false);
    SetSpaceUsed(0);
    return;
  }
  const TppRect& rect = PrintRect();
  // All or nothing: for example, with 300 left and a height of 400, nothing prints and the
  // overflow moves the subreport to the next page.
  if (rect.Bottom - rect.Top < mmHeight()) {
    SetSpaceUsed(0);
    SetOverFlow(true);
    return;
  }
  // Each print generates the child again from page 1, into exactly the subreport's size.
  SetChildRoom(mmHeight(), mmWidth());
  childPageNo_ = 1;
  recordedPageNo_ = 0;
  ChildEngine()->Reset(0);
  RequestChildPage();
  generated_ = true;
  SetOverFlow(false);
  SetSpaceUsed(mmHeight());
  generatedThisPass_ = true;
}

// The first step of a section in the run.
void TppSubReport::StartSection() {
  sectionFlag_ = true;
  SetOverFlow(true);
  // The section starts on a page of its own: no NewPage group of the child
  // takes another for its first run.
  for (int i = 0; i < child_->GroupCount(); ++i)
    if (TppGroup* g = child_->Groups(i); g->NewPage() && g->HeaderBand()) g->HeaderBand()->SetAlreadyPageBreak(true);
  TppCustomEngine* mainEngine = GetMainReport()->Engine();
  // The child is restarted only when the main engine is making pages beyond those already counted.
  // A page rebuilt within the count goes on from the restored state.
  restartDue_ = mainEngine->AbsolutePageNo() == 0 || mainEngine->AbsolutePageNo() > mainEngine->AbsolutePageCount();
  generated_ = false;
  // The band's report marks the section as pending until GenerateSection starts it.
  BandReport()->IncludeFlags(TppEngineFlag::efSectionPending);
  Band()->SetPrintingSection(true);
}

void TppSubReport::GenerateSection() {
  SetSpaceUsed(0);
  TppCustomReport* report = BandReport();
  TppCustomEngine* parentEngine = ParentEngine();
  TppCustomEngine* mainEngine = GetMainReport()->Engine();
  TppCustomEngine* engine = ChildEngine();
  if (!sectionFlag_) {
    StartSection();
    // The section waits, with the overflow StartSection set, when something already used the band
    // or the parent page, or the band holds anything besides section subreports. It then starts on
    // the next page.
    bool waits = Band()->GetSpaceUsed() > 0 || parentEngine->UsedHeight() > 0 || !allSections_;
    if (mainEngine->AbsolutePageNo() == 1 && mainEngine->AbsolutePageCount() > 1) restartDue_ = false;
    if (waits) return;
  }
  // Either the child starts over, or a child whose data already ended is told it has finished.
  if (restartDue_) {
    RestartChild();
    restartDue_ = false;
  } else if (childOverflowState_) {
    engine->SetDataExhausted(true);
    engine->SetReportFinished(true);
  }
  report->ExcludeFlags(TppEngineFlag::efSectionPending);
  report->IncludeFlags(TppEngineFlag::efSectionGenerating);
  Band()->SetPrintingSection(true);
  TppPage* childPage = engine->Page();
  // A section prints whole pages, so the child page keeps the child's own printer setup.
  if (!childPage->PrinterSetup() || !childPage->PrinterSetup()->IsEqual(child_->PrinterSetup()))
    childPage->SetPrinterSetup(child_->PrinterSetup());
  RequestChildPage();
  hasContent_ = childPage->GetDrawCommandCount() > 0;
  SetOverFlow(!engine->ReportFinished());
  SetSpaceUsed(engine->PageRect().Top);
  // The section ends when the child report has finished.
  generated_ = !OverFlow();
  if (generated_) {
    report->ExcludeFlags(TppEngineFlag::efSectionGenerating);
    report->IncludeFlags(TppEngineFlag::efSectionFinished);
  }
  SavePageState();
  childOverflowState_ = engine->DataExhausted() && engine->ReportFinished();
  UpdateInstanceRecords();
  // Subscribes once, to the parent engine and the main report, for generation-end and job-end
  // events.
  if (!subscribed_) {
    parentEngine->AddEventNotify(this);
    GetMainReport()->AddEventNotify(this);
    subscribed_ = true;
  }
  TppPage* page = parentEngine->Page();
  if (hasContent_) {
    // The parent's page becomes a copy of the child's page; a section with NewPrintJob also gets
    // its printer job here.
    page->Assign(childPage);
    CreateSectionDevice();
  }
  // Without ResetPageNo, the page shows the parent's page number and count instead of the child's.
  if (!resetPageNo_) {
    page->SetPageNo(parentEngine->GetPageNo());
    page->SetPageCount(parentEngine->GetPageCount());
    page->UpdatePageValues(nullptr);
  }
  // A finished section moves to the next instance key and resets the child for its next run.
  if (generated_) {
    ++instanceCount_;
    sectionFlag_ = false;
    RestartChild();
  }
}

// ---- the section's own job ----

void TppSubReport::CreateSectionDevice() {
  TppCustomReport* main = GetMainReport();
  // Made only with NewPrintJob, when none exists yet and the main report prints to "Printer" on a
  // busy device.
  if (!newPrintJob_ || sectionDevice_ || !main || main->DeviceType() != "Printer") return;
  TppPrinterDevice* mainDevice = main->PrinterDevice();
  if (!mainDevice || !mainDevice->Busy()) return;
  auto* device = new TppPrinterDevice(nullptr);
  device->Printer()->SetPrinterSetup(child_->PrinterSetup());
  TppPageRequest all;
  all.SetPageSetting(TppPageSettingType::psAll);
  device->SetPageRequest(&all);
  // When StartJob fails, the device is freed and sectionDevice_ stays null.
  try {
    device->StartJob();
  } catch (...) {
    device->Free();
    throw;
  }
  sectionDevice_ = device;
  main->SetSectionDevice(device);
}

void TppSubReport::FreeSectionDevice(bool finished) {
  TppPrinterDevice* device = sectionDevice_;
  if (!device) return;
  sectionDevice_ = nullptr;
  // The device is detached from the main report first, then ended or aborted, and freed on both
  // success and failure.
  if (TppCustomReport* main = GetMainReport())
    if (main->SectionDevice() == device) main->SetSectionDevice(nullptr);
  try {
    if (finished) {
      device->EndJob();
    } else {
      if (device->Printer()) device->Printer()->AbortDoc();
      device->CancelJob();
    }
  } catch (...) {
    device->Free();
    throw;
  }
  device->Free();
}

void TppSubReport::EventNotify(TppCommunicator* sender, int eventId, TraParamList* params) {
  TppStretchable::EventNotify(sender, eventId, params);
  if (eventId == ciProducerPrintJobEnd && sender && sender == GetMainReport()) {
    // The main job ended first: the section's job is given up.
    FreeSectionDevice(false);
    return;
  }
  TppCustomEngine* parentEngine = ParentEngine();
  // After the parent engine's generation: a finished section ends its job normally. An unfinished
  // one keeps its job between pages unless the main engine is done or cancelled.
  if (eventId != ciEngineGenerationEnd || !sender || sender != parentEngine) return;
  bool finished = parentEngine->Flags().Contains(TppEngineFlag::efSectionFinished);
  if (finished) BandReport()->ExcludeFlags(TppEngineFlag::efSectionFinished);
  hasContent_ = false;
  TppCustomEngine* mainEngine = GetMainReport()->Engine();
  if (finished || mainEngine->Done() || mainEngine->Cancelled()) FreeSectionDevice(finished);
  TppCustomReport* report = BandReport();
  // The parent page gets the main report's setup back after a section replaced it.
  if (report == GetMainReport()) parentEngine->Page()->SetPrinterSetup(report->PrinterSetup());
}

// ---- pages ----

void TppSubReport::UpdateDrawComponent() {
  TppStretchable::UpdateDrawComponent();
  // One more instance printed: the next gets a key of its own.
  if (generatedThisPass_ && generated_ && printBehavior_ != pbSection) ++instanceCount_;
  generatedThisPass_ = false;
}

void TppSubReport::PrintToPage(TppPage* page) {
  if (!DrawComponent() || !Visible() || !page) return;
  // A section has already replaced the whole page, and a collapsed instance draws nothing.
  if (printBehavior_ == pbSection || Collapsed()) return;
  MoveChildDrawCommands(page);
}

void TppSubReport::MoveChildDrawCommands(TppPage* page) {
  TppCustomEngine* engine = ChildEngine();
  if (!engine) return;
  TppPage* childPage = engine->Page();
  TppPageDef* def = childPage->PageDef();
  const TppRect& rect = PrintRect();
  // pbFixed clips to its own width and height; the others use their print rect.
  int32_t right = printBehavior_ == pbFixed ? rect.Left + mmWidth() : rect.Right;
  int32_t bottom = printBehavior_ == pbFixed ? rect.Top + mmHeight() : rect.Bottom;
  TppRect pageRect = MakeRect(rect.Left + (def ? def->mmMarginLeft() : 0), rect.Top + (def ? def->mmMarginTop() : 0),
                              right - (def ? def->mmMarginRight() : 0), bottom - (def ? def->mmMarginBottom() : 0));
  // The loop always takes the first command, so it relies on SetPage taking each command off the
  // child page. Coordinates shift by the print rect's origin: a command at left 10 in a rect at
  // left 250 lands at 260.
  while (childPage->GetDrawCommandCount() > 0) {
    TppDrawCommand* c = childPage->GetDrawCommand(0);
    c->SetLeft(c->Left() + rect.Left);
    c->SetTop(c->Top() + rect.Top);
    c->SetPageRect(pageRect);
    c->SetPage(page);
  }
}

// ---- page cache ----

void TppSubReport::SaveToCache(int32_t pageIndex) {
  // Layout: byte 0 draw flag, 1 shifters started, 2–5 resume index, 6 overflow, 7 partial
  // generation, 8–11 started, generated, child overflow and section flags, then childPageNo_,
  // recordedPageNo_, savedPageNo_ and instanceCount_ at 12, 16, 20 and 24. The rest stays zero.
  uint8_t record[ppSubReportRecordSize] = {};
  record[0] = DrawComponent();
  record[1] = ShiftersStarted();
  int32_t resume = ShifterResumeIndex();
  std::memcpy(record + 2, &resume, 4);
  record[6] = OverFlow();
  record[7] = PartialGeneration();
  record[8] = started_;
  record[9] = generated_;
  record[10] = childOverflowState_;
  record[11] = sectionFlag_;
  std::memcpy(record + 12, &childPageNo_, 4);
  std::memcpy(record + 16, &recordedPageNo_, 4);
  std::memcpy(record + 20, &savedPageNo_, 4);
  std::memcpy(record + 24, &instanceCount_, 4);
  WriteCacheRecord(pageIndex, record);
}

void TppSubReport::RestoreFromCache(int32_t pageIndex) {
  uint8_t record[ppSubReportRecordSize];
  // Byte 0 is written as 0 or 1, so 0xFF left after the read means no record, and the state is
  // left untouched.
  std::memset(record, 0xFF, sizeof record);
  ReadCacheRecord(pageIndex, record);
  if (record[0] == 0xFF) return;  // no record of that page
  SetDrawComponent(record[0] != 0);
  SetShiftersStarted(record[1] != 0);
  int32_t resume = 0;
  std::memcpy(&resume, record + 2, 4);
  SetShifterResumeIndex(resume);
  SetOverFlow(record[6] != 0);
  SetPartialGeneration(record[7] != 0);
  started_ = record[8] != 0;
  generated_ = record[9] != 0;
  childOverflowState_ = record[10] != 0;
  sectionFlag_ = record[11] != 0;
  std::memcpy(&childPageNo_, record + 12, 4);
  std::memcpy(&recordedPageNo_, record + 16, 4);
  std::memcpy(&savedPageNo_, record + 20, 4);
  std::memcpy(&instanceCount_, record + 24, 4);
}

// ---- registration ----

namespace {

// A reference to another component of the report (streamed by name).
template <class T>
cls::TPropInfo Reference(const std::string& name, const char* typeName, T* (TppSubReport::*get)(),
                         void (TppSubReport::*set)(T*)) {
  cls::TPropInfo p;
  p.Name = name;
  p.Type = cls::MakeClassTypeInfo(typeName, &T::StaticClass());
  p.GetObj = [get](cls::TObject* o) -> cls::TObject* { return (static_cast<TppSubReport*>(o)->*get)(); };
  p.SetObj = [set](cls::TObject* o, cls::TObject* v) { (static_cast<TppSubReport*>(o)->*set)(cls::ObjectAs<T>(v)); };
  // Stored only when set, so an empty reference is not written.
  p.Stored = [get](cls::TObject* o) { return (static_cast<TppSubReport*>(o)->*get)() != nullptr; };
  return p;
}

}  // namespace

void TppSubReport::DefineProperties(cls::TFiler* filer) {
  inherited::DefineProperties(filer);
  // Older streams hold a caption; it is made from the names now.
  filer->DefineProperty("Caption", [](cls::TReader& r) { r.SkipValue(); }, nullptr, false);
}

void ppRegisterSubReportUnit() {
  using namespace ppDrwCmdProps;
  using S = TppSubReport;
  using T = TppStretchable;
  cls::TClassInfo& info = TppSubReport::StaticClass();
  cls::RegisterClass(&info);
  RegisterEnumType("TppPrintBehaviorType", ppEnumTypeInfo<TppPrintBehaviorType>());
  cls::PublishProperty(info, cls::FloatProperty<T, float>("BottomOffset", &T::BottomOffset, &T::SetBottomOffset));
  TppPrintable::PublishProperties(info, {"DataPipeline"});
  cls::PublishProperty(info, Reference<TppComponent>("DrillDownComponent", "TppComponent", &S::DrillDownComponent,
                                                     &S::SetDrillDownComponent));
  cls::PublishProperty(info, Bool<S>("ExpandAll", &S::ExpandAll, &S::SetExpandAll));
  cls::TPropInfo keep = cls::OrdProperty<TppStretchable, bool>("KeepTogether", cls::TypeInfoBoolean(),
                                                               &TppStretchable::KeepTogether,
                                                               &TppStretchable::SetKeepTogether);
  // KeepTogether is marked as having a default, so that value is not written.
  keep.HasDefault = true;
  cls::PublishProperty(info, keep);
  TppPrintable::PublishProperties(info, {"Height", "Left"});
  cls::PublishProperty(info, Bool<S>("NewPrintJob", &S::NewPrintJob, &S::SetNewPrintJob));
  cls::PublishProperty(info,
                       cls::FloatProperty<T, float>("OverFlowOffset", &T::OverFlowOffset, &T::SetOverFlowOffset));
  cls::PublishProperty(info, ppOutlineSettingsProperty<S, TppOutlineSettings>("TppOutlineSettings"));
  cls::TPropInfo parentSetup = Bool<S>("ParentPrinterSetup", &S::ParentPrinterSetup, &S::SetParentPrinterSetup);
  // True is the default and is not stored.
  parentSetup.Default = 1;
  cls::PublishProperty(info, parentSetup);
  TppPrintable::PublishProperties(info, {"ParentWidth"});
  // A subreport takes its parent's width unless told otherwise.
  info.Props->back().HasDefault = true;
  info.Props->back().Default = 1;
  cls::PublishProperty(info, Enum<S, TppPrintBehaviorType>("PrintBehavior", &S::PrintBehavior,
                                                           &S::SetPrintBehavior, pbChild));
  cls::TPropInfo resetPageNo = Bool<S>("ResetPageNo", &S::ResetPageNo, &S::SetResetPageNo);
  // True is the default and is not stored.
  resetPageNo.Default = 1;
  cls::PublishProperty(info, resetPageNo);
  cls::PublishProperty(info, Reference<TppStretchable>("ShiftRelativeTo", "TppStretchable", &T::ShiftRelativeTo,
                                                       &S::SetShiftRelativeTo));
  cls::PublishProperty(info, cls::FloatProperty<T, float>("StopPosition", &T::StopPosition, &T::SetStopPosition));
  cls::PublishProperty(info, Bool<S>("TraverseAllData", &S::TraverseAllData, &S::SetTraverseAllData));
  TppPrintable::PublishProperties(info, {"Top", "Visible", "Width"});
}

// ---- scripting ----

RA_IMPLEMENT_RTTI(TraTppSubReportRTTI)

const TraMembers* TraTppSubReportRTTI::Members() const {
  using C = TppSubReport;
  static const TraMembers members(
      inherited::Members(),
      {raProperty<C, daInteger>("Count", &C::Count),
       raProperty<C, daString>("CurrentExpansionKey", &C::CurrentExpansionKey),
       raProperty<C, daString>("CurrentReportKey", &C::CurrentReportKey),
       raObjectProperty<C, TppComponent>("DrillDownComponent", &C::DrillDownComponent, &C::SetDrillDownComponent),
       raProperty<C, daBoolean>("DrillDownExpanded", &C::DrillDownExpanded),
       raProperty<C, daBoolean>("ExpandAll", &C::ExpandAll, &C::SetExpandAll),
       raProperty<C, daInteger>("ExpansionCount", &C::ExpansionCount),
       raProperty<C, daBoolean>("NewPrintJob", &C::NewPrintJob, &C::SetNewPrintJob),
       raProperty<C, daBoolean>("ParentPrinterSetup", &C::ParentPrinterSetup, &C::SetParentPrinterSetup),
       raEnumProperty<C, TppPrintBehaviorType>("PrintBehavior", &C::PrintBehavior, &C::SetPrintBehavior),
       raObjectProperty<C, TppChildReport>("Report", &C::Report),
       raProperty<C, daBoolean>("ResetPageNo", &C::ResetPageNo, &C::SetResetPageNo),
       raProperty<C, daBoolean>("TraverseAllData", &C::TraverseAllData, &C::SetTraverseAllData),
       raMethod("CreateReport", {},
                [](cls::TObject* o, TraParamList*, bool) {
                  auto* s = static_cast<C*>(o);
                  // Does nothing when a child already exists.
                  s->CreateChildReport(s->GetReport());
                  return true;
                }),
       raMethod("Expansions", {raParam("Index", daInteger), raParam("Result", daString)},
                [](cls::TObject* o, TraParamList* params, bool) {
                  int32_t index = 0;
                  // A missing Index makes the call fail.
                  if (!params || !params->GetParam("Index", index)) return false;
                  return params->SetParamValue("Result", static_cast<C*>(o)->Expansions(index));
                })});
  return &members;
}

// ---- design time ----

void TppSubReport::CreatePopupMenu(TppPopupMenu*& menu) {
  TppStretchable::CreatePopupMenu(menu);
  // Each behaviour item goes through SetPrintBehavior, so its refusals and follow-on changes
  // apply.
  const auto behavior = [](TppPrintBehaviorType b) {
    return [b](TppSubReport& s) { s.SetPrintBehavior(b); };
  };
  menu->AddAction<TppSubReport>(10, "Child", 0, behavior(pbChild));
  menu->AddAction<TppSubReport>(11, "Section", 0, behavior(pbSection));
  menu->AddAction<TppSubReport>(12, "Fixed", 0, behavior(pbFixed));
  menu->AddItem(13, "PrintBehaviorLine1", 0, "-");
  menu->AddAction<TppSubReport>(14, "DrillDown", 0, [](TppSubReport& s) {
    ppShowDesignDialog(&TppCustomDrillDownDialog::StaticClass(), s.GetLanguageIndex(), s.Report());
  });
  // The toggle items are numbered from 15 in the listed order.
  int order = 15;
  for (const char* name : {"ExpandAll", "KeepTogether", "NewPrintJob", "ParentPrinterSetup", "ParentWidth",
                           "ResetPageNo", "TraverseAllData"})
    menu->AddAction<TppSubReport>(order++, name, 0);
}

void TppSubReport::UpdatePopupMenu(TppPopupMenu* menu) {
  TppStretchable::UpdatePopupMenu(menu);
  if (!menu) return;
  const auto item = [menu](const char* name, bool enabled) {
    ui::TMenuItem* i = menu->FindItem(name);
    if (i) i->Enabled = enabled;
    return i;
  };
  const TppPrintBehaviorType b = PrintBehavior();
  const bool drillDown = DrillDownComponent() != nullptr;
  // Stretch follows the print behaviour, so its item is hidden.
  if (ui::TMenuItem* i = menu->FindItem("Stretch")) i->Visible = false;
  const std::pair<const char*, TppPrintBehaviorType> behaviors[] = {
      {"Child", pbChild}, {"Section", pbSection}, {"Fixed", pbFixed}};
  for (const auto& [name, value] : behaviors)
    if (ui::TMenuItem* i = menu->FindItem(name)) i->Checked = b == value;
  // DrillDown is enabled only for pbChild, and checked when a component is set.
  if (ui::TMenuItem* i = item("DrillDown", b == pbChild)) i->Checked = drillDown;
  item("KeepTogether", b == pbChild);
  item("ExpandAll", drillDown);
  item("NewPrintJob", b == pbSection);
  item("ParentPrinterSetup", b == pbSection);
  item("ResetPageNo", b == pbSection);
  item("ParentWidth", b != pbSection);
  item("ShiftRelativeTo", !Region() && b != pbSection);
  item("TraverseAllData", b == pbFixed);
}
