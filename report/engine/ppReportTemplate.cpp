/*
 * Loads a report template into an existing report object, in place. BeginLoad transfers the
 * report's contents into a temporary report of the same class (saved_). It also records, for every
 * communicator under that copy, the names it gives up to what is read. While reading,
 * ComponentCreated checks each component against its parent and marks the top report. EndLoad then
 * transfers the read report, or on a failed read the saved copy, back into the report, frees
 * whatever is left, gives the names back after a failure and notifies the report of child reports
 * that loaded templates. BeginLoad must run before EndLoad; saved_ and givenUp_ carry the state
 * between them.
 */
#include "report/engine/ppReportTemplate.h"

#include <functional>

#include "report/engine/ppBands.h"
#include "report/engine/ppClass.h"
#include "report/engine/ppCustEng.h"
#include "report/engine/ppCustRpt.h"
#include "report/engine/ppGroup.h"
#include "report/engine/ppRegion.h"
#include "report/engine/ppReport.h"
#include "report/engine/ppSubRpt.h"
#include "report/model/ppParameter.h"
#include "report/model/ppResMgr.h"

CLS_IMPLEMENT_CLASS(TppReportTemplate)

TppReportTemplate::TppReportTemplate(TppCustomReport* report) : TppTemplate(report), report_(report) {}

cls::TComponent* TppReportTemplate::StoredComponent() { return report_; }

bool TppReportTemplate::BeginLoad() {
  // Returns false with the report, its flags and saved_ untouched.
  if (!report_ || (report_->Engine() && report_->Engine()->Generating())) return false;
  // The copy has the report's own class and owner, so the Transfer between them takes a subclass's
  // full path; for TppReport that includes parameters, outline settings and handlers.
  auto* saved = static_cast<TppCustomReport*>(report_->ClassType()->Create(report_->Owner()));
  saved->Transfer(report_);
  saved_ = saved;
  givenUp_.clear();
  // giveUp recurses through GetChildren, so communicators at any depth (bands, their components,
  // child reports and their contents) are recorded, parent before child.
  std::function<void(cls::TComponent*)> giveUp = [&](cls::TComponent* c) {
    if (auto* comm = cls::ObjectAs<TppCommunicator>(c)) givenUp_.emplace_back(comm, comm->GiveUpNames());
    c->GetChildren(giveUp, report_->Owner());
  };
  saved->GetChildren(giveUp, report_->Owner());
  // Set only after the copy and the names are complete.
  report_->SetStateFlags(pstReadingTemplate);
  return true;
}

namespace {

// Raises EReadError when CHILD cannot stand in PARENT: a report holds one
// band of each kind, groups and its own lists; a group holds its bands; a
// band or region holds components; a subreport holds its child report; a
// parameter list holds parameters; other components hold nothing.
void CheckPlace(cls::TComponent* child, cls::TComponent* parent) {
  auto refuse = [&](const std::string& why) {
    // The message names the child's class and the parent's Name.
    throw cls::EReadError("A " + child->ClassName() + " cannot stand in " + parent->Name() + ": " + why);
  };
  const bool component = cls::ObjectIs<TppComponent>(child);
  if (auto* report = cls::ObjectAs<TppCustomReport>(parent)) {
    // Tested before the plain band case because a group band is also a TppBand; in the other
    // order, a group band directly under a report would pass.
    if (cls::ObjectIs<TppGroupBand>(child)) refuse("a group band belongs to a group");
    if (cls::ObjectIs<TppBand>(child)) {
      // Compares exact classes against the bands already read. For example, a second title band
      // under the same report raises EReadError.
      for (int i = 0; i < report->BandCount(); ++i)
        if (report->Bands(i)->ClassType() == child->ClassType()) refuse("a report holds one of each band");
      return;
    }
    // Other kinds of child, such as groups or parameter lists, are accepted under a report.
    if (component || cls::ObjectIs<TppCustomReport>(child) || cls::ObjectIs<TppParameter>(child))
      refuse("a report holds bands, groups and lists");
    return;
  }
  if (cls::ObjectIs<TppGroup>(parent)) {
    if (!cls::ObjectIs<TppGroupBand>(child)) refuse("a group holds its header and footer bands");
    return;
  }
  if (cls::ObjectIs<TppSubReport>(parent)) {
    if (!cls::ObjectIs<TppChildReport>(child)) refuse("a subreport holds its child report");
    return;
  }
  if (cls::ObjectIs<TppBand>(parent) || cls::ObjectIs<TppCustomRegion>(parent)) {
    if (!component) refuse("bands and regions hold components");
    return;
  }
  // Bands and regions have already returned, so this refuses children under any other
  // TppComponent.
  if (cls::ObjectIs<TppComponent>(parent)) refuse("a component holds none");
  // Parents that none of these tests match accept any child.
  if (cls::ObjectIs<TppParameterList>(parent) && !cls::ObjectIs<TppParameter>(child))
    refuse("a parameter list holds parameters");
}

}  // namespace

void TppReportTemplate::ComponentCreated(cls::TComponent* component, cls::TComponent* parent) {
  // A component with a parent is only checked. The parentless top object must be a report, or
  // EInvalidTemplateError is raised with message 49.
  if (parent) return CheckPlace(component, parent);
  auto* report = cls::ObjectAs<TppCustomReport>(component);
  if (!report) throw EInvalidTemplateError(ppLoadStr(49));
  report->SetStateFlags(pstReadingTemplate);
}

bool TppReportTemplate::PassesChildren(cls::TComponent* component) {
  auto* report = cls::ObjectAs<TppCustomReport>(component);
  // Only reports other than the target, whose PassesInlineContents agrees, skip what they hold
  // inline; the target report never does.
  return report && report != report_ && report->PassesInlineContents();
}

void TppReportTemplate::FreeRead(cls::TComponent* read) {
  auto* readReport = cls::ObjectAs<TppCustomReport>(read);
  // A read report other than the target has its contents freed before the object itself.
  if (readReport && readReport != report_) readReport->FreeContents();
  read->Free();
}

void TppReportTemplate::EndLoad(cls::TComponent* read) {
  TppCustomReport* saved = saved_;
  saved_ = nullptr;
  auto* readReport = cls::ObjectAs<TppCustomReport>(read);
  // The link to this template is the owner's, whatever the file says.
  const bool link = report_->SaveAsTemplate();
  // Taken from the read report before it is transferred and freed.
  std::vector<TppCustomReport*> loaded;
  if (readReport) loaded = readReport->TakeLoadedChildren();
  // When nothing was read, the saved copy goes back, so the report has what it had before the
  // load.
  report_->Transfer(readReport ? readReport : saved);
  // On a link load, the SaveAsTemplate value the report had before wins over whatever the file
  // set.
  if (readReport && LinkLoad()) report_->SetSaveAsTemplate(link);
  // What the report did not take goes with its objects.
  if (read) FreeRead(read);
  // Back, the old contents take their names again.
  if (!readReport)
    for (auto& [comm, names] : givenUp_) comm->TakeBackNames(names);
  // Cleared in both cases, so the next BeginLoad starts with an empty list.
  givenUp_.clear();
  // The temporary report is freed whether the load succeeded or failed.
  if (saved) {
    saved->FreeContents();
    saved->Free();
  }
  // Cleared before the notices run, so their handlers see a report that is no longer reading.
  report_->ClearStateFlags(pstReadingTemplate);
  // A report just loaded counts as unmodified.
  report_->SetModified(false);
  // Those that loaded their templates, in place now, are heard of.
  if (readReport && LinkLoad()) loaded.push_back(report_);
  // Each child that loaded its template gets the notice, in order, and on a link load the report
  // itself comes last.
  for (TppCustomReport* child : loaded) report_->ChildTemplateLoadedNotice(child);
}

// Leaves the report empty and the template unnamed.
void TppReportTemplate::DoNew() {
  if (report_) report_->FreeContents();
  SetTemplateName(std::string());
}

// Without a report, the language index is 0.
int TppReportTemplate::LanguageIndex() const { return report_ ? report_->LanguageIndex() : 0; }

// ---- scripting ----

RA_IMPLEMENT_RTTI(TraTppReportTemplateRTTI)

const TraMembers* TraTppReportTemplateRTTI::Members() const {
  using C = TppReportTemplate;
  // A function-local static, built on the first call and shared by every later one.
  static const TraMembers members(inherited::Members(),
                                  {raProperty<C, daString>("Description", &C::Description),
                                   raProperty<C, daString>("FileExtension", &C::FileExtension),
                                   raProperty<C, daString>("FileFilter", &C::FileFilter),
                                   raObjectProperty<C, TppCustomReport>("Report", &C::Report)});
  return &members;
}
