// A line typed at the terminal, read as an entry on a form with a control
// of each kind: the key parser, the entry's reading and the terminal's text.
// The key parser takes any line; an entry is done or refused with a
// reason, never both, and doing it must not break the form; the text shown
// for the line holds no control byte but a line feed or a tab.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/ui/comctrls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/forms.h"
#include "platform/ui/input.h"
#include "platform/ui/terminal.h"

namespace {

template <class T>
T* Make(ui::TForm* form, const char* name, int top) {
  auto* c = new T(form);
  c->SetName(name);
  c->SetParent(form);
  c->SetBounds(4, top, 120, 21);
  return c;
}

ui::TForm* NewEntryForm() {
  auto* f = ui::NewForm<ui::TForm>(nullptr);
  f->Caption = "Entries";
  Make<ui::TButton>(f, "btnGo", 0)->Caption = "&Go";
  Make<ui::TEdit>(f, "edtName", 24);
  auto* mask = Make<ui::TMaskEdit>(f, "edtPageNo", 48);
  mask->SetEditMask("99999;0; ");
  Make<ui::TCheckBox>(f, "chkFlag", 72)->Caption = "Flag";
  auto* combo = Make<ui::TComboBox>(f, "cbxKind", 96);
  combo->Items.Add("Comma");
  combo->Items.Add("Tab");
  auto* group = Make<ui::TRadioGroup>(f, "rgpKind", 120);
  group->Items.Add("One");
  group->Items.Add("Two");
  auto* list = Make<ui::TListBox>(f, "lbxNames", 144);
  list->Items.Add("Chen");
  auto* tree = Make<ui::TTreeView>(f, "tvOutline", 168);
  tree->Items().AddObject(nullptr, "Alpha", 1);
  Make<ui::TUpDown>(f, "udnCopies", 192);
  return f;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz_support::Init();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string line(reinterpret_cast<const char*>(data), size);
  unsigned short key = 0;
  ui::TShiftState shift = 0;
  ui::ParseKeyEntry(line, key, shift);
  for (const unsigned char c : ui::ForTerminal(line))
    if ((c < 0x20 && c != '\n' && c != '\t') || c == 0x7F) std::abort();
  ui::TForm* form = NewEntryForm();
  std::string why;
  bool refused = false;
  if (std::function<void()> act = ui::EntryAction(form, ui::TrimmedEntry(line), why, refused)) {
    if (refused || !why.empty()) std::abort();
    act();
  } else if (why.empty()) {
    std::abort();
  }
  ui::Application().Shutdown();
  return 0;
}
