// Prints through the platform's print calls on a printer of the system root
// ($ZOLMET_ROOT), as a long-lived program does, told what to do a line at a
// time on standard input, or a number of whole jobs in a row:
//   zolmet-test-gdiprint PRINTER                 lines: start DOC [OUTPUT], page, end, abort, exit
//   zolmet-test-gdiprint PRINTER --jobs N DOC [OUTPUT]
//                                                N jobs named DOC-1 ... DOC-N
// Each step answers one line on standard output: "job N", "page", "done N",
// "failed N cause", "aborted N".
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>

#include "platform/gdi/gdi.h"

namespace {

struct Printer {
  std::string name;
  win::HDC dc = nullptr;
  int number = 0;

  void Say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
  bool Start(const std::string& doc, const std::string& output) {
    dc = win::CreateDCA(nullptr, name.c_str(), nullptr, nullptr);
    win::DOCINFOA di;
    di.cbSize = sizeof di;
    di.lpszDocName = doc.c_str();
    di.lpszOutput = output.empty() ? nullptr : output.c_str();
    number = dc ? win::StartDocA(dc, &di) : win::SP_ERROR;
    if (number > 0) {
      Say("job " + std::to_string(number));
      return true;
    }
    Say("failed 0 " + (dc ? gdi::DocumentError(dc) : std::string("no context")));
    Close();
    return false;
  }
  bool Page() {
    if (!dc || win::StartPage(dc) <= 0) return Fail();
    win::Rectangle(dc, 20, 20, 300, 120);
    win::TextOutA(dc, 40, 40, "receipt", 7);
    if (win::EndPage(dc) <= 0) return Fail();
    Say("page");
    return true;
  }
  bool End() {
    if (!dc || win::EndDoc(dc) <= 0) return Fail();
    Say("done " + std::to_string(number));
    Close();
    return true;
  }
  void Abort() {
    if (dc) win::AbortDoc(dc);
    Say("aborted " + std::to_string(number));
    Close();
  }
  bool Fail() {
    Say("failed " + std::to_string(number) + " " + (dc ? gdi::DocumentError(dc) : std::string()));
    if (dc) win::AbortDoc(dc);
    Close();
    return false;
  }
  void Close() {
    if (dc) win::DeleteDC(dc);
    dc = nullptr;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s PRINTER [--jobs N DOC [OUTPUT]]\n", argv[0]);
    return 2;
  }
  Printer p{argv[1]};
  if ((argc == 5 || argc == 6) && std::strcmp(argv[2], "--jobs") == 0) {
    const int jobs = std::atoi(argv[3]);
    for (int i = 1; i <= jobs; ++i)
      if (p.Start(std::string(argv[4]) + "-" + std::to_string(i), argc == 6 ? argv[5] : "") && p.Page()) p.End();
    return 0;
  }
  for (std::string line; std::getline(std::cin, line);) {
    const std::string word = line.substr(0, line.find(' '));
    const std::string rest = line.size() > word.size() ? line.substr(word.size() + 1) : "";
    if (word == "start") {
      const size_t sp = rest.find(' ');
      p.Start(rest.substr(0, sp), sp == std::string::npos ? "" : rest.substr(sp + 1));
    } else if (word == "page") p.Page();
    else if (word == "end") p.End();
    else if (word == "abort") p.Abort();
    else if (word == "exit") break;
  }
  p.Close();
  return 0;
}
