/*
 * Keeps a process-wide list of live data modules behind one mutex: each constructor appends
 * itself, BeforeDestruction and the destructor remove it, and GlobalComponents copies the list
 * under the lock, so entries stay in creation order.
 */
#include "platform/classes/datamodule.h"

#include <algorithm>
#include <mutex>

namespace cls {

CLS_IMPLEMENT_COMPONENT(TDataModule)

namespace {

// Function-local statics are built on first use, so modules constructed during static
// initialisation still find the list and lock.
std::mutex& ModulesLock() {
  static std::mutex lock;
  return lock;
}

std::vector<TComponent*>& Modules() {
  static std::vector<TComponent*> modules;
  return modules;
}

}  // namespace

TDataModule::TDataModule(TComponent* owner) : TComponent(owner) {
  std::lock_guard<std::mutex> hold(ModulesLock());
  Modules().push_back(this);
}

namespace {
void Unlist(TComponent* c) {
  std::lock_guard<std::mutex> hold(ModulesLock());
  auto& modules = Modules();
  // Removes every matching entry; the destructor's second call after BeforeDestruction finds
  // nothing and changes nothing.
  modules.erase(std::remove(modules.begin(), modules.end(), c), modules.end());
}
}  // namespace

// Unlisted before its teardown, and (a stack object) when deleted.
void TDataModule::BeforeDestruction() {
  Unlist(this);
  TComponent::BeforeDestruction();
}

TDataModule::~TDataModule() { Unlist(this); }

std::vector<TComponent*> GlobalComponents() {
  std::lock_guard<std::mutex> hold(ModulesLock());
  // Returns a copy made while locked, so callers read it without the lock.
  return Modules();
}

}  // namespace cls
