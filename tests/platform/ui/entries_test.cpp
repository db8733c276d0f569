// Entries as scripts and the terminal give them: keys with their
// characters, masked edits, tree items, and one line typed at a real
// pseudo-terminal read the same way as a scripted entry.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <iostream>

#include "platform/ui/comctrls.h"
#include "platform/ui/dialogs.h"
#include "platform/ui/extctrls.h"
#include "platform/ui/forms.h"
#include "platform/ui/input.h"
#include "platform/ui/menus.h"
#include "platform/ui/screens.h"
#include "platform/classes/sysutils.h"
#include "tests/support/testroot.h"

using namespace ui;

namespace {

const bool kNoTerminal = std::freopen("/dev/null", "r", stdin) != nullptr;

// A form with one control of each kind an entry can work.
class EntryForm : public TForm {
  CLS_DECLARE_CLASS(EntryForm, TForm)

 public:
  explicit EntryForm(TComponent* owner) : TForm(owner) {
    Caption = "Entries";
    SetBounds(0, 0, 360, 240);
    btnGo = Make<TButton>("btnGo", 4, 4, 75, 23);
    btnGo->Caption = "Go";
    btnGo->Default = true;
    btnNext = Make<TSpeedButton>("btnNext", 84, 4, 23, 22);
    btnNext->Hint = "Next page";
    btnNext->ModalResult = mrOk;
    edtName = Make<TEdit>("edtName", 4, 32, 100, 21);
    edtPageNo = Make<TMaskEdit>("edtPageNo", 110, 32, 40, 21);
    edtPageNo->SetEditMask("99999;0; ");
    edtPageNo->MaxLength = 5;
    chkFlag = Make<TCheckBox>("chkFlag", 4, 60, 100, 17);
    cbxKind = Make<TComboBox>("cbxKind", 110, 60, 100, 21);
    cbxKind->Items.Add("Comma");
    cbxKind->Items.Add("Tab");
    tvOutline = Make<TTreeView>("tvOutline", 4, 90, 150, 100);
    TTreeNode* a = tvOutline->Items().AddObject(nullptr, "Alpha", 1);
    tvOutline->Items().AddChildObject(a, "Beta", 2);
    for (int i = 0; i < 20; ++i) tvOutline->Items().AddObject(nullptr, "Row " + std::to_string(i), 10 + i);
    Make<TEdit>("edtKeySink", 0, 0, 0, 0);
    sbStatus = Make<TStatusBar>("sbStatus", 0, 0, 360, 19);
    sbStatus->Panels.Add().Text = "Page 1";
    sbStatus->Panels.Add().Text = "Ready";
  }
  template <class T>
  T* Make(const char* name, int l, int t, int w, int h) {
    T* c = new T(this);
    c->SetName(name);
    c->SetParent(this);
    c->SetBounds(l, t, w, h);
    return c;
  }
  TButton* btnGo;
  TSpeedButton* btnNext;
  TEdit* edtName;
  TMaskEdit* edtPageNo;
  TCheckBox* chkFlag;
  TComboBox* cbxKind;
  TTreeView* tvOutline;
  TStatusBar* sbStatus;
};
CLS_IMPLEMENT_CLASS(EntryForm)

class EntriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(kNoTerminal);
    SetEchoDialogs(false);
    ClearScriptedClicks();
    form = NewForm<EntryForm>(nullptr);
  }
  void TearDown() override {
    Application().Shutdown();
    ClearScriptedClicks();
    SetEchoDialogs(true);
  }
  testing_support::TempRoot root;
  EntryForm* form = nullptr;
};

TEST_F(EntriesTest, EnterAndEscReachTheKeyPressBeforeTheDefaultButton) {
  std::vector<int> pressed;
  int go = 0;
  form->btnGo->OnClick = [&](TObject*) { ++go; };
  form->btnNext->Cancel = true;
  bool takeIt = true;
  form->edtPageNo->OnKeyPress = [&](TObject*, char& key) {
    pressed.push_back(static_cast<unsigned char>(key));
    if (takeIt && (key == '\r' || key == '\x1b')) key = 0;
  };
  form->Show();
  form->edtPageNo->SetFocus();
  SendFormKey(form, VK_RETURN);
  SendFormKey(form, VK_ESCAPE);
  EXPECT_EQ(pressed, (std::vector<int>{13, 27}));
  EXPECT_EQ(go, 0);
  EXPECT_EQ(form->ModalResult, 0);
  takeIt = false;  // not taken: the default button answers
  SendFormKey(form, VK_RETURN);
  EXPECT_EQ(go, 1);
  // Enter after a lone Big5 lead byte in a plain edit adds nothing to its text.
  form->edtName->SetFocus();
  SendText(form->edtName, "\xa4");
  SendFormKey(form, VK_RETURN);
  EXPECT_EQ(form->edtName->Text(), "\xa4");
  EXPECT_EQ(go, 2);
  form->edtPageNo->SetFocus();
  // A key-down handler that takes the key keeps the character back.
  form->edtPageNo->OnKeyDown = [](TObject*, unsigned short& key, TShiftState) { key = 0; };
  SendFormKey(form, VK_RETURN);
  EXPECT_EQ(pressed.size(), 3u);
  EXPECT_EQ(go, 2);
}

TEST_F(EntriesTest, ScriptedEntriesWorkMaskedEditsTreesAndSpeedButtons) {
  std::vector<std::string> seen;
  form->edtPageNo->OnKeyPress = [&](TObject*, char& key) {
    if (key != '\r') return;
    seen.push_back("goto " + form->edtPageNo->Text());
    key = 0;
  };
  form->tvOutline->OnChange = [&](TObject*, TTreeNode* n) { seen.push_back("change " + n->Text); };
  form->tvOutline->OnClick = [&](TObject*) { seen.push_back("click"); };
  // A popup menu's items are reached through the components that own them.
  auto* menu = new TPopupMenu(form->tvOutline);
  auto* expand = new TMenuItem(menu);
  expand->SetName("mnuExpand");
  menu->Items().Add(expand);
  expand->OnClick = [&](TObject*) { seen.push_back("expand"); };
  ScriptClicks({"edtPageNo=abc", "<Enter>", "edtPageNo=0042x", "<Enter>", "tvOutline=beta", "tvOutline=Row 19",
                "mnuExpand", "btnNext"});
  EXPECT_EQ(form->ShowModal(), mrOk);
  EXPECT_EQ(seen, (std::vector<std::string>{"goto ", "goto 0042", "change Beta", "click", "change Row 19", "click",
                                            "expand"}));
  EXPECT_TRUE(form->tvOutline->Items().GetFirstNode()->Expanded());  // opened to reach Beta
  EXPECT_EQ(form->tvOutline->Selected()->Data, 29);
  EXPECT_EQ(form->edtPageNo->EditText(), "0042 ");

  // Hidden or disabled buttons, unknown items and refused values stop a script, naming the entry.
  form->btnNext->Enabled = false;
  expand->Enabled = false;
  for (const char* entry : {"btnNext", "mnuExpand", "tvOutline=Gamma", "tvOutline", "btnGo=1", "edtName", "chkFlag=yes"}) {
    ScriptClicks({entry});
    try {
      form->ShowModal();
      ADD_FAILURE() << entry;
    } catch (const EStuckLoop& e) {
      EXPECT_NE(std::string(e.what()).find(entry), std::string::npos) << e.what();
    }
  }
  ScriptClicks({"<close>"});
  EXPECT_EQ(form->ShowModal(), mrCancel);
  EXPECT_EQ(form->VisibleText(), "Page 1\rReady");
  form->sbStatus->SimplePanel = true;
  form->sbStatus->SimpleText = "Searching";
  EXPECT_EQ(form->VisibleText(), "Searching");
}

// An entry's steps outlive a handler that frees the form; a read-only edit
// refuses a value; an edit without a mask keeps Big5 pairs whole within
// MaxLength.
TEST_F(EntriesTest, EntriesSurviveAFreedFormAndRespectReadOnlyAndPairs) {
  form->Free();
  form = Application().CreateForm<EntryForm>();  // the main form Run waits for
  form->edtName->OnKeyDown = [this](TObject*, unsigned short& key, TShiftState) {
    if (key != VK_ESCAPE) return;
    form->Free();  // the key's character and key-up still come
    form = nullptr;
    Application().Terminate();
  };
  form->Show();
  form->edtName->SetFocus();
  ScriptClicks({"<Esc>"});
  Application().Run();
  EXPECT_EQ(form, nullptr);
  EXPECT_TRUE(Application().Forms().empty());
  Application().Shutdown();  // the loop ended by Terminate starts over

  form = NewForm<EntryForm>(nullptr);
  form->edtName->SetText("keep");
  form->edtName->ReadOnly = true;
  ScriptClicks({"edtName=x"});
  EXPECT_THROW(form->ShowModal(), EStuckLoop);
  EXPECT_EQ(form->edtName->Text(), "keep");

  auto* plain = new TMaskEdit(form);
  plain->SetParent(form);
  plain->SetBounds(200, 32, 60, 21);
  plain->MaxLength = 3;
  TypeInto(plain, "\xa4\xa4\xa4\xe5");  // two characters, four bytes
  EXPECT_EQ(plain->Text(), "\xa4\xa4");
  SendText(plain, "a");
  EXPECT_EQ(plain->Text(), "\xa4\xa4" "a");
  SendKey(plain, VK_BACK);
  SendKey(plain, VK_BACK);
  EXPECT_EQ(plain->Text(), "");
}

// What the pseudo-terminal has shown up to MARKER (false when it ended or
// nothing came for ten seconds).
bool ReadUntil(int master, const std::string& marker, std::string& out) {
  out.clear();
  char buf[1024];
  while (out.find(marker) == std::string::npos) {
    pollfd p{master, POLLIN, 0};
    if (poll(&p, 1, 10000) <= 0) return false;
    const ssize_t k = read(master, buf, sizeof buf);
    if (k <= 0) return false;
    out.append(buf, static_cast<size_t>(k));
  }
  return true;
}

// A child process on a pseudo-terminal of its own, killed if a test gives
// up on it.
struct PtyChild {
  int master = -1;
  pid_t pid = -1;
  ~PtyChild() {
    if (pid > 0) {
      kill(pid, SIGKILL);
      waitpid(pid, nullptr, 0);
    }
    if (master >= 0) close(master);
  }
  bool Send(const std::string& text) {
    return write(master, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  }
  // The child's exit code once it ended; -1 when it did not exit.
  int Wait() {
    int status = 0;
    const pid_t got = waitpid(pid, &status, 0);
    pid = -1;
    return got > 0 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

// FORM's Go starts work that only the form's closing ends; EACH (when
// given) runs at every turn of it.
void GoWorksUntilClosed(EntryForm* form, std::function<void()> each = nullptr) {
  form->btnGo->OnClick = [form, each](TObject*) {
    while (form->ModalResult == 0) {
      Application().ProcessMessagesWhileWorking();
      if (each) each();
      usleep(1000);
    }
    std::cerr << "EFFECT stopped\n";
  };
}

// The form on a terminal: caption, status texts, numbered buttons and
// fields, the picture; each typed line read as an entry, a bad one answered
// and asked again.
TEST_F(EntriesTest, TerminalLinesAreEntriesAndBadOnesAreAskedAgain) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SetEchoDialogs(true);
    form->btnGo->OnClick = [&](TObject*) { std::cerr << "EFFECT go\n"; };
    form->edtPageNo->OnKeyPress = [&](TObject*, char& key) {
      if (key != '\r') return;
      std::cerr << "EFFECT enter " << form->edtPageNo->Text() << "\n";
      key = 0;
    };
    const int r = form->ShowModal();
    std::cerr << "EFFECT result " << r << " " << form->edtName->Text() << " " << form->edtPageNo->Text() << " "
              << form->chkFlag->Checked() << " " << form->cbxKind->Text() << " END\n";
    _exit(0);
  }
  std::string out;
  auto send = [&](const std::string& line) {
    const std::string l = line + "\n";
    ASSERT_EQ(write(master, l.data(), l.size()), static_cast<ssize_t>(l.size()));
  };
  ASSERT_TRUE(ReadUntil(master, "\n> ", out)) << out;
  for (const char* shown : {"[Entries] Page 1\r\nReady", "Picture: ", "/Platform/Screens/", "/EntryForm-1.png\r\n", "  1) Go *",
                            "  2) Next page\r\n", "[ ] chkFlag", "edtName: \r\n", "edtPageNo:      \r\n",
                            "cbxKind: \r\n", "tvOutline: \r\n", "(close)"})
    EXPECT_NE(out.find(shown), std::string::npos) << shown << "\n" << out;
  EXPECT_EQ(out.find("edtKeySink"), std::string::npos) << out;  // of no size: not offered
  send("edtName=abc");
  ASSERT_TRUE(ReadUntil(master, "\n> ", out)) << out;
  EXPECT_NE(out.find("edtName: abc\r\n"), std::string::npos) << out;
  send("edtPageNo=12ab");
  ASSERT_TRUE(ReadUntil(master, "\n> ", out)) << out;
  EXPECT_NE(out.find("edtPageNo: 12   \r\n"), std::string::npos) << out;
  send("<Enter>");  // the focused page box takes it
  ASSERT_TRUE(ReadUntil(master, "\n> ", out)) << out;
  EXPECT_NE(out.find("EFFECT enter 12"), std::string::npos) << out;
  EXPECT_EQ(out.find("EFFECT go"), std::string::npos) << out;
  for (const auto& [line, why] : std::vector<std::pair<std::string, std::string>>{
           {"bogus", "bogus: no enabled, visible control \"bogus\""},
           {"chkFlag=2", "chkFlag=2: refuses value \"2\""},
           {" 99 ", "99: no choice 99"},
           {"\x1b[2Jx=1", "^[[2Jx=1: no enabled, visible control \"^[[2Jx\""},
           {"<F5>", "<F5>: not a key (<Enter>, <Esc>, "}}) {
    send(line);
    ASSERT_TRUE(ReadUntil(master, "\n> ", out)) << out;
    EXPECT_NE(out.find(why), std::string::npos) << out;
    EXPECT_NE(out.find("[Entries]"), std::string::npos) << out;  // asked again
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;     // shown, never obeyed
  }
  send("chkFlag=1");
  ASSERT_TRUE(ReadUntil(master, "\n> ", out)) << out;
  EXPECT_NE(out.find("[x] chkFlag"), std::string::npos) << out;
  send("cbxKind=tab");
  ASSERT_TRUE(ReadUntil(master, "\n> ", out)) << out;
  send("tvOutline=Beta");
  ASSERT_TRUE(ReadUntil(master, "\n> ", out)) << out;
  EXPECT_NE(out.find("tvOutline: Beta"), std::string::npos) << out;
  send("");  // the default button
  ASSERT_TRUE(ReadUntil(master, "\n> ", out)) << out;
  EXPECT_NE(out.find("EFFECT go"), std::string::npos) << out;
  send("2");
  ASSERT_TRUE(ReadUntil(master, " END", out)) << out;
  EXPECT_NE(out.find("EFFECT result 1 abc 12 1 Tab END"), std::string::npos) << out;
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace

// Tabs, groups and lists at the terminal: a tab by its caption or number
// (its fields then offered), a group's or list's line by the number its
// prompt shows; a line typed before a question is dropped, not taken by
// it; the end of input closes the form and answers later questions as
// their windows' closing, and the program goes on.
TEST_F(EntriesTest, TabsAndNumberedLinesAtTheTerminalAndTheEndOfInput) {
  int master = -1;
  pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    SetEchoDialogs(true);
    TForm* f = NewForm<TForm>(nullptr);
    f->Caption = "Tabs";
    f->SetBounds(0, 0, 400, 300);
    auto* pc = new TPageControl(f);
    pc->SetName("pgcTabs");
    pc->SetParent(f);
    pc->SetBounds(0, 0, 200, 120);
    TEdit* edits[2] = {};
    for (int i = 0; i < 2; ++i) {
      auto* sheet = new TTabSheet(f);
      sheet->SetPageControl(pc);
      sheet->Caption = i == 0 ? "&First" : "Second";
      edits[i] = new TEdit(f);
      edits[i]->SetName(i == 0 ? "edtA" : "edtB");
      edits[i]->SetParent(sheet);
      edits[i]->SetBounds(4, 4, 80, 21);
    }
    pc->SetActivePageIndex(0);
    auto* group = new TRadioGroup(f);
    group->SetName("rgpKind");
    group->SetParent(f);
    group->SetBounds(210, 0, 150, 80);
    group->Items.Add("&Comma");
    group->Items.Add("Tab");
    auto* list = new TListBox(f);
    list->SetName("lbxNames");
    list->SetParent(f);
    list->SetBounds(210, 90, 150, 80);
    list->Items.Add("Chen");
    list->Items.Add("Lin");
    const int r = f->ShowModal();
    const int answer = MessageDlg("Replace it?", TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel);
    std::cerr << "EFFECT " << r << " " << pc->ActivePageIndex() << " " << edits[1]->Text() << " " << group->ItemIndex()
              << " " << list->ItemIndex() << " " << answer << " END\n";
    _exit(0);
  }
  std::string out;
  auto send = [&](const std::string& line) {
    ASSERT_EQ(write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  };
  ASSERT_TRUE(ReadUntil(master, "\n> ", out)) << out;
  EXPECT_NE(out.find("pgcTabs: tab First\r\n"), std::string::npos) << out;
  EXPECT_NE(out.find("edtA: "), std::string::npos) << out;
  EXPECT_EQ(out.find("edtB"), std::string::npos) << out;
  EXPECT_EQ(out.find("&"), std::string::npos) << out;
  send("second\nbogus\n");  // the second line typed before the next question
  ASSERT_TRUE(ReadUntil(master, "\n> ", out)) << out;
  EXPECT_NE(out.find("bogus: typed while the program worked, not taken here"), std::string::npos) << out;
  EXPECT_NE(out.find("pgcTabs: tab Second"), std::string::npos) << out;
  EXPECT_NE(out.find("edtB: "), std::string::npos) << out;
  send("edtB=x\n");
  ASSERT_TRUE(ReadUntil(master, "\n> ", out)) << out;
  send("pgcTabs=3\n");
  ASSERT_TRUE(ReadUntil(master, "\n> ", out)) << out;
  EXPECT_NE(out.find("pgcTabs: no tab \"3\" (1 First, 2 Second)"), std::string::npos) << out;
  send("pgcTabs=1\n");
  ASSERT_TRUE(ReadUntil(master, "\n> ", out)) << out;
  EXPECT_NE(out.find("pgcTabs: tab First"), std::string::npos) << out;
  send("rgpKind=2\n");
  ASSERT_TRUE(ReadUntil(master, "\n> ", out)) << out;
  send("lbxNames=2\n");
  ASSERT_TRUE(ReadUntil(master, "\n> ", out)) << out;
  send("\x04");  // Ctrl-D
  ASSERT_TRUE(ReadUntil(master, " END", out)) << out;
  EXPECT_NE(out.find("(close: end of input)"), std::string::npos) << out;
  EXPECT_NE(out.find("EFFECT " + std::to_string(mrCancel) + " 0 x 1 1 " + std::to_string(mrCancel) + " END"), std::string::npos)
      << out;
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  close(master);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// A line ended by Ctrl-D instead of Enter ends the input, at a prompt and
// while work runs (which does not stop to wait for the rest of the line):
// the window in front is closed and the partial line is named, not taken.
TEST_F(EntriesTest, APartialLineThenTheEndOfInputEndsTheInput) {
  for (const bool working : {false, true}) {
    SCOPED_TRACE(working ? "while work runs" : "at a prompt");
    PtyChild child;
    child.pid = forkpty(&child.master, nullptr, nullptr, nullptr);
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
      SetEchoDialogs(true);
      GoWorksUntilClosed(form);
      const int r = form->ShowModal();
      std::cerr << "EFFECT result " << r << " [" << form->edtName->Text() << "] END\n";
      _exit(0);
    }
    std::string out;
    ASSERT_TRUE(ReadUntil(child.master, "\n> ", out)) << out;
    if (working) {
      ASSERT_TRUE(child.Send("Go\n"));
      ASSERT_TRUE(ReadUntil(child.master, "Working: ", out)) << out;
    }
    ASSERT_TRUE(child.Send("edtName=abc\x04"));
    ASSERT_TRUE(ReadUntil(child.master, " END", out)) << out;
    EXPECT_NE(out.find("edtName=abc: the input ended before Enter, not taken"), std::string::npos) << out;
    EXPECT_NE(out.find("EFFECT result " + std::to_string(mrCancel) + " [] END"), std::string::npos) << out;
    EXPECT_EQ(out.find("EFFECT stopped") != std::string::npos, working) << out;
    EXPECT_EQ(child.Wait(), 0);
  }
}

// The number of the offer "  N) LABEL..." that SHOWN lists; empty if none.
std::string OfferNumber(const std::string& shown, const std::string& label) {
  const size_t at = shown.find(") " + label);
  if (at == std::string::npos) return "";
  const size_t start = shown.rfind("  ", at);
  return start == std::string::npos ? "" : shown.substr(start + 2, at - start - 2);
}

// While work runs, a field's number opens no prompt that would stop the
// work and take the next line as the value: it is answered with the
// name=value form, which then sets the field while the work goes on; the
// next line (<close>, or Ctrl-D) still ends the work.
TEST_F(EntriesTest, WhileWorkRunsAFieldsValueComesInTheSameLine) {
  for (const std::string end : {"<close>\n", "\x04"}) {
    SCOPED_TRACE(end);
    PtyChild child;
    child.pid = forkpty(&child.master, nullptr, nullptr, nullptr);
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
      SetEchoDialogs(true);
      // The work tells what the tree selects.
      TTreeNode* selected = nullptr;
      GoWorksUntilClosed(form, [&] {
        if (form->tvOutline->Selected() != selected && (selected = form->tvOutline->Selected()))
          std::cerr << "EFFECT selected " << selected->Text << "\n";
      });
      const int r = form->ShowModal();
      std::cerr << "EFFECT result " << r << " END\n";
      _exit(0);
    }
    std::string out;
    ASSERT_TRUE(ReadUntil(child.master, "\n> ", out)) << out;
    const std::string tree = OfferNumber(out, "tvOutline: ");
    ASSERT_FALSE(tree.empty()) << out;
    ASSERT_TRUE(child.Send("Go\n"));
    ASSERT_TRUE(ReadUntil(child.master, "Working: ", out)) << out;
    ASSERT_TRUE(child.Send(tree + "\n"));
    ASSERT_TRUE(ReadUntil(child.master, "type the value after the name: tvOutline=... [Alpha, Beta, ", out)) << out;
    ASSERT_TRUE(child.Send("tvOutline=Beta\n"));
    ASSERT_TRUE(ReadUntil(child.master, "EFFECT selected Beta", out)) << out;
    ASSERT_TRUE(child.Send(tree + "\n"));
    ASSERT_TRUE(ReadUntil(child.master, "tvOutline=...", out)) << out;
    ASSERT_TRUE(child.Send(end));
    ASSERT_TRUE(ReadUntil(child.master, " END", out)) << out;
    EXPECT_NE(out.find("EFFECT stopped"), std::string::npos) << out;
    EXPECT_NE(out.find("EFFECT result " + std::to_string(mrCancel) + " END"), std::string::npos) << out;
    EXPECT_EQ(child.Wait(), 0);
  }
}

// A hang-up of the terminal (its SIGHUP ignored, as under nohup) ends the
// input, at a prompt and while work runs: the window in front is closed
// and the program goes on. It tells what it did through a pipe, as the
// terminal is gone.
TEST_F(EntriesTest, AHangUpEndsTheInputAtAPromptAndWhileWorkRuns) {
  for (const bool working : {false, true}) {
    SCOPED_TRACE(working ? "while work runs" : "at a prompt");
    int told[2];
    ASSERT_EQ(pipe(told), 0);
    PtyChild child;
    child.pid = forkpty(&child.master, nullptr, nullptr, nullptr);
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
      signal(SIGHUP, SIG_IGN);
      close(told[0]);
      SetEchoDialogs(true);
      GoWorksUntilClosed(form);
      const std::string result = "EFFECT result " + std::to_string(form->ShowModal()) + " END";
      _exit(write(told[1], result.data(), result.size()) == static_cast<ssize_t>(result.size()) ? 0 : 1);
    }
    close(told[1]);
    std::string out;
    ASSERT_TRUE(ReadUntil(child.master, "\n> ", out)) << out;
    if (working) {
      ASSERT_TRUE(child.Send("Go\n"));
      ASSERT_TRUE(ReadUntil(child.master, "Working: ", out)) << out;
    }
    close(child.master);  // the hang-up
    child.master = -1;
    const bool ended = ReadUntil(told[0], " END", out);
    close(told[0]);
    ASSERT_TRUE(ended) << "the program did not go on";
    EXPECT_EQ(out, "EFFECT result " + std::to_string(mrCancel) + " END");
    EXPECT_EQ(child.Wait(), 0);
  }
}

// An error raised by an entry is shown captioned with the program's name
// when the application has no title.
TEST_F(EntriesTest, AnErrorAtTheTerminalIsCaptionedWithTheProgramsName) {
  PtyChild child;
  child.pid = forkpty(&child.master, nullptr, nullptr, nullptr);
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) {
    SetEchoDialogs(true);
    form->btnGo->OnClick = [](TObject*) { cls::StrToInt(""); };
    form->ShowModal();
    std::cerr << "EFFECT END\n";
    _exit(0);
  }
  std::string out;
  ASSERT_TRUE(ReadUntil(child.master, "\n> ", out)) << out;
  ASSERT_TRUE(child.Send("Go\n"));
  ASSERT_TRUE(ReadUntil(child.master, "\n> ", out)) << out;
  EXPECT_NE(out.find("[platform_ui_test] '' is not a valid integer value"), std::string::npos) << out;
  ASSERT_TRUE(child.Send("<close>\n"));
  ASSERT_TRUE(ReadUntil(child.master, "EFFECT END", out)) << out;
  EXPECT_EQ(child.Wait(), 0);
}

namespace {

namespace fs = std::filesystem;

// The picture a form's listing names.
std::string PictureShown(const std::string& out) {
  const size_t at = out.rfind("Picture: ");
  if (at == std::string::npos) return "";
  return out.substr(at + 9, out.find_first_of("\r\n", at) - at - 9);
}

// The PNG files under FOLDER, at any depth.
std::vector<std::string> Pngs(const std::string& folder) {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(folder))
    if (e.path().extension() == ".png") out.push_back(e.path().string());
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace

// A window at the terminal keeps one picture, its latest screen, which
// goes with the window; the pictures of ended processes go when another
// process shows its first, those of a live one stay.
TEST_F(EntriesTest, EachWindowKeepsOnePictureWhileItLives) {
  const std::string screens = root.path() + "/Platform/Screens";
  const std::string old = screens + "/EntryForm-1-1.png", ended = screens + "/1-abcdef", live = screens + "/2-abcdef";
  fs::create_directories(ended);
  fs::create_directories(live);
  for (const std::string& f : {old, ended + "/lock", ended + "/EntryForm-1.png", live + "/EntryForm-1.png"})
    testing_support::WriteFile(f, "x");
  const int liveLock = open((live + "/lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  ASSERT_GE(liveLock, 0);
  ASSERT_EQ(flock(liveLock, LOCK_EX), 0);
  // Not ours, whatever their lock: a folder of another name, a lock that is
  // a pipe (never opened to wait on it) or a link to a user's file.
  const std::string users = screens + "/photos", piped = screens + "/3-abcdef", linked = screens + "/4-abcdef";
  for (const std::string& f : {users + "/lock", root.path() + "/notes.txt"}) testing_support::WriteFile(f, "x");
  fs::create_directories(piped);
  fs::create_directories(linked);
  ASSERT_EQ(mkfifo((piped + "/lock").c_str(), 0644), 0);
  fs::create_symlink(root.path() + "/notes.txt", linked + "/lock");
  PtyChild child;
  child.pid = forkpty(&child.master, nullptr, nullptr, nullptr);
  ASSERT_GE(child.pid, 0);
  if (child.pid == 0) {
    SetEchoDialogs(true);
    form->ShowModal();
    form->Free();
    TForm* second = NewForm<TForm>(nullptr);
    second->Caption = "Second";
    second->ShowModal();
    std::cerr << "EFFECT END\n";
    _exit(0);
  }
  std::string out;
  ASSERT_TRUE(ReadUntil(child.master, "\n> ", out)) << out;
  const std::string first = PictureShown(out);
  ASSERT_FALSE(first.empty()) << out;
  for (const char* line : {"edtName=a\n", "edtName=b\n", "chkFlag=1\n"}) {
    ASSERT_TRUE(child.Send(line));
    ASSERT_TRUE(ReadUntil(child.master, "\n> ", out)) << out;
    EXPECT_EQ(PictureShown(out), first);
  }
  std::vector<std::string> kept{first, live + "/EntryForm-1.png"};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(Pngs(screens), kept) << out;
  EXPECT_FALSE(fs::exists(ended));
  EXPECT_FALSE(fs::exists(old));
  for (const std::string& kept : {users, piped, linked}) EXPECT_TRUE(fs::exists(kept + "/lock")) << kept;
  ASSERT_TRUE(child.Send("<close>\n"));
  ASSERT_TRUE(ReadUntil(child.master, "\n> ", out)) << out;
  ASSERT_NE(out.find("[Second]"), std::string::npos) << out;
  const std::string second = PictureShown(out);
  EXPECT_NE(second.find("/TForm-"), std::string::npos) << out;
  EXPECT_FALSE(fs::exists(first));
  EXPECT_TRUE(fs::exists(second));
  ASSERT_TRUE(child.Send("<close>\n"));
  ASSERT_TRUE(ReadUntil(child.master, "EFFECT END", out)) << out;
  EXPECT_EQ(child.Wait(), 0);
  close(liveLock);
}

// The pictures' store is the program's own folder or nothing. A
// Platform/Screens that is a link is refused: the form is asked without a
// picture, and nothing in the link's target is written or removed. In the
// store itself, the folder of an ended process loses only what the program
// made there (its pictures and lock), a folder that is a link is left, and
// of the loose files only the pictures earlier versions wrote go.
TEST_F(EntriesTest, ThePicturesStoreRefusesALinkAndSweepsOnlyWhatItMade) {
  const std::string users = root.path() + "/users", screens = root.path() + "/Platform/Screens";
  const std::vector<std::string> theirs{users + "/EntryForm-1-1.png", users + "/photo.png", users + "/1-abcdef/lock",
                                        users + "/1-abcdef/EntryForm-1.png", users + "/1-abcdef/notes.txt"};
  for (const std::string& f : theirs) testing_support::WriteFile(f, "x");
  fs::create_directories(root.path() + "/Platform");
  fs::create_symlink(users, screens);
  auto show = [&](bool pictured) {
    PtyChild child;
    child.pid = forkpty(&child.master, nullptr, nullptr, nullptr);
    ASSERT_GE(child.pid, 0);
    if (child.pid == 0) {
      SetEchoDialogs(true);
      form->ShowModal();
      std::cerr << "EFFECT END\n";
      _exit(0);
    }
    std::string out;
    ASSERT_TRUE(ReadUntil(child.master, "\n> ", out)) << out;
    EXPECT_EQ(PictureShown(out).empty(), !pictured) << out;
    ASSERT_TRUE(child.Send("<close>\n"));
    ASSERT_TRUE(ReadUntil(child.master, "EFFECT END", out)) << out;
    EXPECT_EQ(child.Wait(), 0);
  };
  show(false);
  for (const std::string& f : theirs) EXPECT_EQ(testing_support::ReadFile(f), "x") << f;
  EXPECT_EQ(std::distance(fs::directory_iterator(users), fs::directory_iterator()), 3);

  fs::remove(screens);
  const std::string ended = screens + "/5-abcdef", linked = screens + "/6-abcdef";
  for (const std::string& f : {ended + "/lock", ended + "/EntryForm-1.png", ended + "/notes.txt", screens + "/photo.png",
                               screens + "/EntryForm-9-9.png"})
    testing_support::WriteFile(f, "x");
  fs::create_directory_symlink(users + "/1-abcdef", linked);
  show(true);
  EXPECT_FALSE(fs::exists(ended + "/lock"));
  EXPECT_FALSE(fs::exists(ended + "/EntryForm-1.png"));
  EXPECT_TRUE(fs::exists(ended + "/notes.txt"));
  EXPECT_TRUE(fs::exists(screens + "/photo.png"));
  EXPECT_FALSE(fs::exists(screens + "/EntryForm-9-9.png"));
  EXPECT_TRUE(fs::is_symlink(linked));
  for (const std::string& f : theirs) EXPECT_EQ(testing_support::ReadFile(f), "x") << f;
}

// The store writes and removes in the folder it made, held open: a
// Platform swapped for a link after the first picture leads nothing out of
// it, neither the next picture nor the removal of the window's.
TEST_F(EntriesTest, PicturesStayInTheStoresFolderWhenItsPathIsSwappedForALink) {
  const std::string first = WriteScreenPicture(form);
  ASSERT_FALSE(first.empty());
  const std::string platform = root.path() + "/Platform", moved = root.path() + "/Platform.moved";
  const std::string inStore = first.substr(platform.size());  // "/Screens/<folder>/EntryForm-1.png"
  const std::string theirs = root.path() + "/theirs";
  ASSERT_EQ(std::rename(platform.c_str(), moved.c_str()), 0);
  testing_support::WriteFile(theirs + inStore, "theirs");
  fs::create_directory_symlink(theirs, platform);
  EXPECT_EQ(WriteScreenPicture(form), first);
  EXPECT_TRUE(testing_support::ReadFile(theirs + inStore) == "theirs");
  EXPECT_TRUE(testing_support::ReadFile(moved + inStore).substr(1, 3) == "PNG");
  ForgetScreenPicture(form);
  EXPECT_TRUE(testing_support::ReadFile(theirs + inStore) == "theirs");
  EXPECT_FALSE(fs::exists(moved + inStore));
}
