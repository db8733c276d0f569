/*
 * Runs a detail band's passes through the engine's record stepping. Each pass first fires the
 * before-print event and clears object print state. After the objects, the record counter advances
 * and decides whether the engine steps to the next record. After generation, the band is marked
 * complete or out of space. recordCounter_ counts passes within one record, from 1 up to
 * BandsPerRecord, and InitGenerationDone resets it. noticesSent_ carries from StartGeneration to
 * AfterGeneration whether this pass sent traversal notices.
 */
#include "report/engine/ppDetailBandEngine.h"

#include "report/engine/ppClass.h"
#include "report/engine/ppCustRpt.h"
#include "report/engine/ppEngine.h"

CLS_IMPLEMENT_CLASS(TppDetailBandEngine)

TppDetailBandEngine::TppDetailBandEngine(TppDetailBand* band) : TppBandEngine(nullptr) {
  // Qualified call, so the detail-band type check runs during construction.
  TppDetailBandEngine::SetBand(band);
}

TppDetailBand* TppDetailBandEngine::DetailBand() const { return cls::ObjectAs<TppDetailBand>(Band()); }

void TppDetailBandEngine::SetBand(TppCustomBand* band) {
  // A null band passes and clears the engine's band.
  if (band && !cls::ObjectIs<TppDetailBand>(band))
    throw EPagewrightError("TppDetailBandEngine.SetBand: Band must be a TppDetailBand.");
  TppBandEngine::SetBand(band);
}

void TppDetailBandEngine::InitGenerationDone() { recordCounter_ = 1; }

void TppDetailBandEngine::CheckPrintPosition() {
  TppCustomEngine* engine = GenEngine();
  // The first detail on a page skips the base position check.
  if (engine && engine->FirstDetail()) return;
  TppBandEngine::CheckPrintPosition();
}

void TppDetailBandEngine::BeforePrintObjects() {
  FireBeforePrint();
  TppCustomEngine* engine = GenEngine();
  if (engine && !Band()->Visible()) engine->DeferredBreakStep();
  for (int i = 0; i < Band()->ObjectCount(); ++i) Band()->Objects(i)->ClearPrintState();
}

void TppDetailBandEngine::StartGeneration() {
  TppCustomEngine* engine = GenEngine();
  // The round changes only if the deferred step sent notices, so comparing it before and after the
  // step shows whether this pass sent them.
  int64_t round = engine ? engine->TraversalRound() : 0;
  if (engine) engine->DeferredBreakStep();
  noticesSent_ = engine && engine->TraversalRound() != round;
  TppBandEngine::StartGeneration();
}

void TppDetailBandEngine::AfterGeneration() {
  TppCustomEngine* engine = GenEngine();
  // A pass that ran out of space before drawing anything gives its notices back, so the next pass
  // resends them.
  if (noticesSent_ && GetOutOfSpace() && DrewNothing()) engine->TakeBackTraversal();
  noticesSent_ = false;
  if (!GetOverFlow() && engine->DataExhausted()) SetGenerationComplete(true);
  if (GetPrintingSection() && !engine->Flags().Contains(TppEngineFlag::efSectionFinished)) SetOutOfSpace(true);
  engine->SetFirstDetail(true);
  // The page now holds body bands.
  if (!engine->GetNewPageRequested()) engine->SetNewPageRequested(true);
  TppBandEngine::AfterGeneration();
}

void TppDetailBandEngine::AfterObjects() {
  TppBandEngine::AfterObjects();
  if (GetOverFlow() || GetOutOfSpace()) return;
  TppCustomEngine* engine = GenEngine();
  TppDetailBand* band = DetailBand();
  // With BandsPerRecord 3, the counter goes 1, 2, 3; at 3 the engine steps to the next record and
  // the counter returns to 1.
  if (band->BandsPerRecord() <= recordCounter_) {
    engine->RecordStep();
    recordCounter_ = 1;
  } else {
    ++recordCounter_;
  }
  if (engine->DataExhausted() || engine->State().Contains(TppBandKind::bkGroupFooter)) SetGenerationComplete(true);
  if (GetGenerationComplete()) return;
  TppCustomReport* report = Report();
  // Without data nothing else would end the run: one pass, as with AutoStop.
  if ((report->AutoStop() || !band->GetDataPipeline()) && GetCount() == 1) {
    SetGenerationComplete(true);
    report->Stop();
  } else if (band->PrintCountMode() == ppPrintCountTimes && GetCount() == band->PrintCount()) {
    SetOutOfSpace(true);
  }
}
