/*
 * Runs a report producer away from its owner's form. The adapter builds a new instance of the
 * request's owner class under the global name-space write lock, finds the producer in it by name,
 * and gives it the request's template, auto-search fields, page request, printer setup and output
 * settings, with no dialogs and no message processing. A private listener passes two producer
 * events to the adapter, which then sets the page request on every publisher device. The generator
 * makes the adapter, copies any setup error, fires OnContainerCreated, and prints with the
 * caller's cancel flag, keeping any exception as text.
 */
#include "report/engine/ppBackgroundReportGenerator.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "report/engine/ppCustRpt.h"
#include "report/engine/ppProd.h"
#include "report/output/ppDevice.h"
#include "report/output/ppPrintr.h"

// Rethrows E to name it. A library exception gives its class name and message. A standard one
// gives its demangled type name, or the raw name when demangling fails, and what(). Anything else
// gives a fixed text.
std::string ppExceptionText(const std::exception_ptr& e) {
  try {
    std::rethrow_exception(e);
  } catch (const cls::Exception& ex) {
    return std::string(ex.ClassName()) + ": " + ex.Message();
  } catch (const std::exception& ex) {
    int status = 0;
    // The demangled buffer comes from the C++ runtime, so it is released with free when name goes
    // out of scope.
    std::unique_ptr<char, void (*)(void*)> name(abi::__cxa_demangle(typeid(ex).name(), nullptr, nullptr, &status),
                                                std::free);
    return std::string(status == 0 && name ? name.get() : typeid(ex).name()) + ": " + ex.what();
  } catch (...) {
    return "Exception: unknown exception";
  }
}

namespace {

constexpr int kBeforePrint = ciProducerBeforePrint;
constexpr int kSetupAndRequest = 112;

// Hears the producer's events for its adapter.
class TppBackgroundListener : public TppCommunicator {
 public:
  explicit TppBackgroundListener(TppBackgroundContainerAdapter* adapter) : TppCommunicator(nullptr), adapter_(adapter) {
    EventMask().Include(kBeforePrint);
    EventMask().Include(kSetupAndRequest);
  }
  void EventNotify(TppCommunicator* sender, int eventId, TraParamList* params) override {
    TppCommunicator::EventNotify(sender, eventId, params);
    adapter_->ProducerEventNotify(sender, eventId);
  }

 private:
  TppBackgroundContainerAdapter* adapter_;
};

}  // namespace

// ---- container adapter

CLS_IMPLEMENT_CLASS(TppBackgroundContainerAdapter)

TppBackgroundContainerAdapter::TppBackgroundContainerAdapter(TppBackgroundPrintRequest* request)
    : pageRequest_(new TppPageRequest()),
      printerSetup_(new TppPrinterSetup(nullptr)),
      listener_(new TppBackgroundListener(this)) {
  // A construction failure is kept as error text instead of being thrown, so Generate can read it
  // through Error and ErrorText.
  try {
    CreateContainer(request);
  } catch (...) {
    SetError(ppExceptionText(std::current_exception()));
  }
}

TppBackgroundContainerAdapter::~TppBackgroundContainerAdapter() = default;

// Under the write lock the listener goes first, so no producer event reaches the adapter during
// teardown. The producer pointer is dropped before the container it was found in is freed. The
// printer setup and page request the producer was given go after the container.
void TppBackgroundContainerAdapter::BeforeDestruction() {
  cls::TGlobalNameSpaceWrite lock;
  listener_.reset();
  producer_ = nullptr;
  if (cls::TComponent* c = container_) {
    container_ = nullptr;
    c->Free();
  }
  printerSetup_.reset();
  pageRequest_.reset();
  inherited::BeforeDestruction();
}

void TppBackgroundContainerAdapter::SetError(const std::string& text) {
  error_ = true;
  errorText_ = text;
}

void TppBackgroundContainerAdapter::CreateContainer(TppBackgroundPrintRequest* request) {
  const std::string where = "TppBackgroundContainerAdapter.CreateContainer: ";
  if (!request) return SetError(where + "Request cannot be nil.");
  cls::TClass ownerClass = request->OwnerClass();
  if (!ownerClass) return SetError(where + "Request.OwnerClass cannot be nil.");
  {
    cls::TGlobalNameSpaceWrite lock;
    if (ownerClass->Create) {
      // A failed construction is caught here, on the worker: the
      // application's exception handler is not touched.
      try {
        container_ = ownerClass->Create(nullptr);
      } catch (...) {
        SetError(ppExceptionText(std::current_exception()));
        container_ = nullptr;
      }
    }
  }
  // error_ is set here only by a constructor that threw. A class without Create leaves container_
  // null, which the next check reports.
  if (error_) return;
  if (!container_) return SetError(where + "Cannot create container: " + ownerClass->Name);
  const std::string& name = request->ProducerName();
  cls::TComponent* found = container_->FindComponent(name);
  if (!found) return SetError(where + "Cannot find producer in owner: " + name);
  // ObjectAs gives null when the component is not a producer, and that case is reported with its
  // class name.
  producer_ = cls::ObjectAs<TppProducer>(found);
  if (!producer_)
    return SetError(where + "Component found for " + name + " is not a TppProducer: " + found->ClassName());
  PrepareProducer(request);
}

void TppBackgroundContainerAdapter::PrepareProducer(TppBackgroundPrintRequest* request) {
  TppProducer* p = producer_;
  // The template stream is rewound so the transfer reads it from the start. An empty template
  // leaves the producer as the container built it.
  request->Template()->SetPosition(0);
  // The report as it stood: its children are not read again from their files.
  if (request->Template()->Size() > 0) {
    TppTemplateAsWritten asWritten;
    p->TransferTemplate(request->Template(), false);
  }
  if (request->AutoSearchFields()) p->TransferAutoSearchFields(request->AutoSearchFields());
  pageRequest_->Assign(request->PageRequest());
  printerSetup_->Assign(request->PrinterSetup());
  p->AddEventNotify(listener_.get());
  p->SetArchiveFileName(request->ArchiveFileName());
  p->SetDeviceType(request->DeviceType());
  p->SetEnableProcessMessages(false);
  p->SetPrinterSetup(printerSetup_.get());
  p->SetShowAutoSearchDialog(false);
  p->SetShowCancelDialog(false);
  p->SetShowPrintDialog(false);
  p->SetTextFileName(request->TextFileName());
}

// Only the producer's own events count. At the setup-and-request event the report gets the
// adapter's printer setup; a producer that is not a report stops there. After that, and at
// before-print, every device gets the page request. Any other event does nothing.
void TppBackgroundContainerAdapter::ProducerEventNotify(TppCommunicator* sender, int eventId) {
  if (!producer_ || sender != producer_) return;
  if (eventId == kSetupAndRequest) {
    auto* report = cls::ObjectAs<TppCustomReport>(producer_);
    if (!report) return;
    report->SetPrinterSetup(printerSetup_.get());
  } else if (eventId != kBeforePrint) {
    return;
  }
  TppPublisher* publisher = producer_->Publisher();
  for (int i = 0; i < publisher->GetDeviceCount(); ++i) publisher->GetDevice(i)->SetPageRequest(pageRequest_.get());
}

// ---- generator

CLS_IMPLEMENT_CLASS(TppBackgroundReportGenerator)

TppBackgroundReportGenerator::TppBackgroundReportGenerator(cls::TComponent* owner) : TppCommunicator(owner) {}

void TppBackgroundReportGenerator::BeforeDestruction() {
  adapter_.reset();
  inherited::BeforeDestruction();
}

// A failed adapter is dropped once its error is copied, but OnContainerCreated still fires.
// Printing follows only when there is a producer.
void TppBackgroundReportGenerator::Generate(TppBackgroundPrintRequest* request, const std::atomic<bool>* cancel) {
  adapter_.reset(new TppBackgroundContainerAdapter(request));
  if (adapter_->Error()) {
    error_ = true;
    errorText_ = adapter_->ErrorText();
    adapter_.reset();
  }
  if (OnContainerCreated) OnContainerCreated(this);
  if (!adapter_ || !adapter_->Producer()) return;
  TppProducer* p = adapter_->Producer();
  p->BackgroundPrintSettings()->SetEnabled(false);
  p->BackgroundPrintSettings()->SetActive(false);
  p->SetCancelRequest(cancel);
  // A cancel that is already set stops before Print. An exception from Print becomes the
  // generator's error text and does not leave Generate.
  if (cancel && cancel->load()) return;
  try {
    p->Print();
  } catch (...) {
    error_ = true;
    errorText_ = ppExceptionText(std::current_exception());
  }
}
