// The pictures' store: the terminal's pictures of forms under the system
// root, Platform/Screens. Each process keeps a folder of its own there,
// "<pid>-XXXXXX", whose file "lock" it holds locked while it lives (a fork
// makes a folder of its own), with one picture a window, its latest
// screen, removed with the window. A folder is made under a hidden name and
// shown locked, so that a folder whose lock another process can take is
// one whose process has ended: a process that makes its folder sweeps
// those, and the loose pictures earlier versions wrote, one a prompt.
//
// The store is the program's own folder or nothing: a Platform or Screens
// that is a link, not a folder or not the user's is refused (no pictures
// then), and the sweep removes only names the program makes, never
// following a link. Pictures are written and removed only in the
// process's folder, held open from its making: a path swapped meanwhile
// for a link leads nowhere else.
#pragma once
#include <string>

namespace ui {

class TCustomForm;

// FORM's picture written anew; its host path, or empty when it could not be
// written.
std::string WriteScreenPicture(TCustomForm* form);
// FORM is going: its picture goes with it.
void ForgetScreenPicture(const TCustomForm* form);

}  // namespace ui
