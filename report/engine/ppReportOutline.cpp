// TppReport's outline: made on demand, reset when a generation starts,
// updated at each page end and freed with the job state.
#include "report/engine/ppReport.h"
#include "report/engine/ppDB.h"
#include "report/engine/ppSubRpt.h"
#include "report/model/ppResMgr.h"

// Creates the outline only once; later calls return the same object until PrepareOutline or
// ResetJobState frees it. The outline gets this report, and its node-create hook goes through
// OutlineNodeCreate, so script subscribers and OnOutlineNodeCreate both see every node.
TppOutline* TppReport::CreateOutline() {
  if (!outline_) {
    outline_.reset(new TppOutline(nullptr));
    outline_->SetReport(this);
    outline_->OnNodeCreate = [this](cls::TComponent* component, TppOutlineNode* node, bool& accept) {
      OutlineNodeCreate(component, node, accept);
    };
  }
  return outline_.get();
}

void TppReport::PrepareOutline() {
  TppCustomEngine* engine = Engine();
  // Acts only before the engine is initialised, which is the start of a generation. A call made
  // after that leaves the outline, and the nodes built on earlier pages, as they are.
  if (!engine || engine->Flags().Contains(TppEngineFlag::efInitialised)) return;
  // Disabled, the outline makes no nodes.
  if (!outlineSettings_.Enabled()) {
    // With outline_ null, UpdateOutline does nothing for this run.
    outline_.reset();
    return;
  }
  // An existing outline is initialised again instead of being made anew, so the hook set in
  // CreateOutline stays bound.
  CreateOutline()->Initialize();
}

void TppReport::UpdateOutline() {
  if (outline_ && outlineSettings_.Enabled()) outline_->CreateOutlineDrawCommand();
}

void TppReport::OutlineNodeCreate(cls::TComponent*, TppOutlineNode* node, bool& accept) {
  // Script subscribers get the node and the accept flag by address: slot 0 points at a local copy
  // of the node, and slot 1 at the caller's accept. A script that clears accept therefore refuses
  // the node, and OnOutlineNodeCreate, which runs after it, sees and may change that value.
  if (HasEventNotify(ciReportOutlineNodeCreate)) {
    cls::Owned<TraParamList> params(raGetParams(this, "OnOutlineNodeCreate"));
    TppOutlineNode* nodeVariable = node;
    // raGetParams may give nothing; the event is then sent without parameters.
    if (params) {
      params->SetParamAddress(0, &nodeVariable);
      params->SetParamAddress(1, &accept);
    }
    SendEventNotify(this, ciReportOutlineNodeCreate, params.get());
  }
  if (OnOutlineNodeCreate) OnOutlineNodeCreate(this, node, accept);
}

void TppReport::ResetJobState() {
  TppBandedReport::ResetJobState();
  // While printing, the outline stays, so the running job keeps the nodes already made; otherwise
  // it is freed and made again on demand.
  if (!Printing()) outline_.reset();
}

void TppReport::Convert(int64_t versionNo) {
  TppBandedReport::Convert(versionNo);
  if (versionNo < 6100) outlineSettings_.SetEnabled(false);
  // Only streams older than 1270 that actually carried the old Landscape value move it into the
  // printer setup; other streams keep the setup's own orientation.
  if (versionNo < 1270 && oldOrientationRead_) PrinterSetup()->SetOrientation(oldLandscape_ ? poLandscape : poPortrait);
}

void TppReport::Transfer(TppCommunicator* other) {
  auto* r = cls::ObjectAs<TppReport>(other);
  // A source that is not a TppReport, or is this report, gets only the base transfer. Parameters,
  // outline settings and handlers are left as they are.
  if (!r || r == this) {
    TppBandedReport::Transfer(other);
    return;
  }
  // The base transfer runs inside TransferParameters, so both parameter lists stay out of the
  // relative children while those move.
  TransferParameters(r, [&] { TppBandedReport::Transfer(other); });
  outlineSettings_.Assign(&r->outlineSettings_);
  oldDataSourceName_ = r->oldDataSourceName_;
  // The rest of what the report publishes.
  SetCachePages(r->CachePages());
  SetSavePrinterSetup(r->SavePrinterSetup());
  SetShowAutoSearchDialog(r->ShowAutoSearchDialog());
  AfterAutoSearchDialogCreate = r->AfterAutoSearchDialogCreate;
  BeforeAutoSearchDialogCreate = r->BeforeAutoSearchDialogCreate;
  OnAutoSearchDialogClose = r->OnAutoSearchDialogClose;
  OnGetAutoSearchValues = r->OnGetAutoSearchValues;
  OnOutlineNodeCreate = r->OnOutlineNodeCreate;
  // Set only in code: a template read never carries it.
  if (StateFlags() < pstReadingTemplate) OnChildTemplateLoaded = r->OnChildTemplateLoaded;
}

std::string TppReport::GetDescriptionText() {
  TppDataPipeline* p = DataPipeline();
  // Gives message 374, ": " and the pipeline's UserName; with no pipeline the fixed "No Data
  // Pipeline Assigned" text takes its place.
  return ppLoadStr(374) + ": " + (p ? p->UserName() : std::string("No Data Pipeline Assigned"));
}

void TppReport::RegisterOutlineProperties() {
  using R = TppReport;
  auto& c = R::StaticClass();
  cls::PublishProperty(c, cls::MethodProperty<R>("OnOutlineNodeCreate", &R::OnOutlineNodeCreate));
  cls::PublishProperty(c, ppOutlineSettingsProperty<R, TppOutlineReportSettings>("TppOutlineReportSettings"));
}

cls::TClass TppReport::OutlineNodeCreatorClass() { return &TppOutlineReportNodeCreator::StaticClass(); }

std::string TppChildReport::GetDescriptionText() {
  if (!parentSubReport_) return TppBandedReport::GetDescriptionText();
  std::string caption;
  parentSubReport_->GetCaption(caption);
  return caption;
}
