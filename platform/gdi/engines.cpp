// The engines: recording (pages kept in memory), cairo (a PDF, PNG pages
// and a job record in the printer's output folder, then the hand-over
// command) and raster (32-bit pixels drawn at once).
#include <cairo-pdf.h>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <filesystem>
#include <mutex>
#include <new>
#include <set>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dc_internal.h"
#include "platform/sysroot/fileio.h"
#include "platform/sysroot/sysroot.h"

namespace fs = std::filesystem;

namespace gdi {

bool Engine::BeginDocument(Job&, int, int, Failure&) { return true; }
bool Engine::AddPage(Job&, Page&, Failure&) { return true; }
bool Engine::EndDocument(Job& job, Failure&) {
  job.status = job.cutShort ? "cancelled" : "done";
  return true;
}
// Given up: by the caller, or after a step failed (the job keeps its cause).
void Engine::AbortDocument(Job& job) { job.status = job.error.empty() ? "aborted" : "failed"; }
void Engine::Draw(const Op&) {}

namespace {

Failure TooLarge(int width, int height) {
  return {win::ERROR_NOT_ENOUGH_MEMORY, "The page of " + std::to_string(width) + " x " + std::to_string(height) +
                                            " pixels is too large for an image."};
}

// A cairo failure: out of memory, or output that could not be written.
Failure CairoFailure(cairo_status_t st, const std::string& what) {
  return {st == CAIRO_STATUS_NO_MEMORY ? win::ERROR_NOT_ENOUGH_MEMORY : win::ERROR_WRITE_FAULT,
          "Cannot write " + what + ": " + cairo_status_to_string(st) + "."};
}

Failure FileFailure(int err, const std::string& what) {
  Failure f;
  f.code = win::SetLastErrorFromErrno(err);
  f.text = what + ": " + std::strerror(err) + ".";
  return f;
}

double TenthsToPoints(int tenths) { return tenths * 72.0 / 254.0; }

// A job without a page is no job: it fails, and nothing is handed over.
bool HasPages(const Job& job, Failure& why) {
  if (!job.pages.empty()) return true;
  why = {win::ERROR_NO_DATA, "The job has no page: nothing was printed."};
  return false;
}

// ---- recording

class RecordingEngine : public Engine {
 public:
  bool BeginDocument(Job& job, int, int, Failure&) override {
    job.number = NextRecordedJobNumber();
    return true;
  }
  bool EndDocument(Job& job, Failure& why) override {
    bool ok = HasPages(job, why);
    if (ok) Engine::EndDocument(job, why);
    else job.status = "empty";
    if (!ok) KeepFirstFailure(job, why);
    AddRecordedJob(job);
    return ok;
  }
  void AbortDocument(Job& job) override {
    Engine::AbortDocument(job);
    AddRecordedJob(job);
  }
};

// ---- cairo: PDF, PNG pages, job record, hand-over

// A file cairo writes through its stream functions. Cairo 1.16 reports
// success after a failed write, so the first failure is kept here. The
// file is written under a private name beside its own and takes its name
// only when whole (Close), so a killed job never leaves half a file under
// it; a device or a pipe named as the output is written directly. A file
// HELD is left private (unnamed where it can be) when closed, for the job
// to place with its others (Take).
class OutputFile {
 public:
  ~OutputFile() { Discard(); }

  // REPLACE: PATH may be taken over from whatever has that name; else
  // PATH must be free when the file is closed.
  bool Open(const std::string& path, bool replace, Failure& why, bool held = false) {
    Discard();
    path_ = path;
    replace_ = replace;
    held_ = held;
    err_ = 0;
    // Only an output named by the job may be a device: elsewhere a name
    // that is there is never written through.
    device_ = replace && IsDevice(path);
    const std::string folder = fs::path(path).parent_path().string();
    if (device_) fd_ = ::open(path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    else fd_ = held ? sysroot::MakePrivate(folder, tmp_) : sysroot::MakeTemp(folder, tmp_);
    if (fd_ < 0) {
      why = FileFailure(errno, "Cannot write " + path);
      return false;
    }
    return true;
  }

  // A name that is there and is neither a file nor a folder: a device, a
  // pipe, a socket. Such an output is never removed and gets no files beside it.
  static bool IsDevice(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
  }

  // Cairo hands over its output in pieces of a few bytes: they are
  // gathered and written a buffer, or a page, at a time.
  static cairo_status_t Write(void* closure, const unsigned char* data, unsigned int length) {
    auto* f = static_cast<OutputFile*>(closure);
    if (f->err_) return CAIRO_STATUS_WRITE_ERROR;
    f->buffer_.append(reinterpret_cast<const char*>(data), length);
    if (f->buffer_.size() >= kBuffer) f->Flush();
    return f->err_ ? CAIRO_STATUS_WRITE_ERROR : CAIRO_STATUS_SUCCESS;
  }

  // Writes what is gathered.
  void Flush() {
    if (!err_) err_ = sysroot::WriteAll(fd_, buffer_.data(), buffer_.size());
    buffer_.clear();
  }

  // The first write failure so far, as the job's cause; what is gathered
  // is written first.
  bool Good(Failure& why) {
    if (fd_ >= 0) Flush();
    if (!err_) return true;
    why = FileFailure(err_, "Cannot write " + path_);
    return false;
  }

  // Flushes the file to the disk and gives it its name, then closes it (its
  // lock kept the private file ours till then); a new file that failed
  // goes, even when only the flush of its folder after the naming failed
  // (never one that took the place of another). A file held stays open
  // and private.
  bool Close(Failure& why) {
    if (fd_ < 0) return Good(why);
    Flush();
    // A device (no disk behind it) cannot be flushed and need not be.
    if (!err_ && ::fsync(fd_) != 0 && errno != EINVAL) err_ = errno;
    if (!err_ && !device_ && ::fchmod(fd_, 0644) != 0) err_ = errno;
    if (held_) {
      if (err_) Discard();
      return Good(why);
    }
    if (!device_) {
      bool placed = false;
      if (err_) ::unlink(tmp_.c_str());
      else err_ = sysroot::PlaceFile(tmp_, path_, replace_, true, &placed);
      if (err_ && placed && !replace_) ::unlink(path_.c_str());
      tmp_.clear();
    }
    if (::close(fd_) != 0 && !err_ && errno != EINTR) err_ = errno;
    fd_ = -1;
    return Good(why);
  }

  // The whole file held, to be placed at TARGET (NAMED: the name the
  // caller asked for); it is no longer this one's.
  spool::Placement Take(bool named) {
    spool::Placement p{fd_, tmp_, path_, named};
    fd_ = -1;
    tmp_.clear();
    return p;
  }

  // Given up: closed, and the private file removed (never the name it
  // was to take, nor a device).
  void Discard() {
    buffer_.clear();
    if (fd_ < 0) return;
    ::close(fd_);
    fd_ = -1;
    if (!tmp_.empty()) ::unlink(tmp_.c_str());
    tmp_.clear();
  }


 private:
  static constexpr size_t kBuffer = 1 << 16;
  std::string path_, tmp_;
  std::string buffer_;
  int fd_ = -1;
  int err_ = 0;
  bool replace_ = false, device_ = false, held_ = false;
};

std::mutex g_unrecordedMutex;
std::vector<std::string> g_unrecorded;

// Cairo takes a compressor's quarter megabyte for every PDF page and
// frees it when the page is written, and a PNG page takes its pixels and
// frees them. Given back to the system each time, such memory costs a
// shrink of the heap (or an unmapping), a TLB flush on every processor
// the process ran on and a page fault every 4 KB when it is taken again:
// the process keeps up to 8 MB of freed heap instead, and takes blocks of
// up to 4 MB from it (once per process).
void KeepFreedHeap() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, 4 << 20);
    mallopt(M_TRIM_THRESHOLD, 8 << 20);
  });
}

class CairoEngine : public Engine {
 public:
  explicit CairoEngine(const spool::PrinterDef& def) : def_(def) {}
  ~CairoEngine() override {
    Abandon();
    spool::DiscardPlacements(pages_);
  }

  bool BeginDocument(Job& job, int widthTenths, int heightTenths, Failure& why) override {
    KeepFreedHeap();
    if (!Printable(widthTenths, heightTenths, why) || !NameFiles(job, why)) return false;
    // The PDF is what the command takes; a print to a file is a PDF.
    writesPdf_ = def_.WritesPdf() || !def_.command.empty() || !job.output.empty();
    open_ = true;
    // Only a file named as the output may take the place of what is there;
    // a print to a file keeps its files private until they are placed.
    if (writesPdf_ && !OpenPdf(job.pdfPath, !job.output.empty(), widthTenths, heightTenths, why)) {
      // What was begun goes; the record tells why when it can be written.
      KeepFirstFailure(job, why);
      Fail(job);
      return false;
    }
    return true;
  }

  bool AddPage(Job& job, Page& page, Failure& why) override {
    if (!open_) {
      why = {win::ERROR_INVALID_PARAMETER, "No document is open."};
      return false;
    }
    if (!Printable(page.widthTenths, page.heightTenths, why)) return false;
    if (surface_) {
      cairo_pdf_surface_set_size(surface_, TenthsToPoints(page.widthTenths), TenthsToPoints(page.heightTenths));
      cairo_t* cr = cairo_create(surface_);
      cairo_scale(cr, 72.0 / def_.dpiX, 72.0 / def_.dpiY);
      for (const auto& op : page.ops) RenderOp(cr, op);
      cairo_show_page(cr);
      cairo_status_t st = cairo_status(cr);
      cairo_destroy(cr);
      if (!pdf_.Good(why)) return false;
      if (st != CAIRO_STATUS_SUCCESS) {
        why = CairoFailure(st, "the PDF");
        return false;
      }
    }
    if (def_.WritesPng() && !device_) {
      fs::path pdf(job.pdfPath);
      const std::string name = pdf.stem().string() + "-p" + std::to_string(job.pages.size()) + ".png";
      const std::string png = (pdf.parent_path() / name).string();
      if (!WritePng(page, png, why)) return false;
      if (!toFile_) job.pngPaths.push_back(png);  // removed with the job should it fail
    }
    // Written: only its size is kept, so a long job does not hold every
    // page's drawing (and pictures) until it ends.
    std::vector<Op>().swap(page.ops);
    return true;
  }

  bool EndDocument(Job& job, Failure& why) override {
    const bool closed = !writesPdf_ || ClosePdf(why);
    job.pdfWritten = closed && writesPdf_ && !device_ && !toFile_;
    if (!closed || !HasPages(job, why) || !PlaceFiles(job, why)) {
      KeepFirstFailure(job, why);  // the cause goes into the record
      Fail(job, job.pages.empty() ? "empty" : "failed");
      return false;
    }
    open_ = false;
    // A job cut short keeps its pages, says so, and is never handed over.
    if (job.cutShort) {
      job.status = "cancelled";
      if (job.error.empty())
        job.error = "Cancelled after page " + std::to_string(job.pages.size()) + ": the rest was not printed.";
      Failure unwritten;
      if (!WriteRecord(job, unwritten)) Fail(job, "cancelled");
      file_.End();
      return true;
    }
    // The record says the PDF is handed over before the command has it, so
    // that a death while it runs never reads as a job that printed nothing.
    const bool handed = !def_.command.empty();
    if (handed) {
      job.status = "handed";
      Failure unwritten;
      if (!WriteRecord(job, unwritten) && !file_.WriteInPlace(RecordOf(job))) {
        why = unwritten;
        KeepFirstFailure(job, why);
        Fail(job);
        return false;
      }
      if (!HandOver(def_.command, job, def_.commandTimeout, why)) {
        // A whole PDF that the command did not take stays for another try.
        KeepFirstFailure(job, why);
        job.status = "failed";
        if (!WriteRecord(job, unwritten)) file_.WriteInPlace(RecordOf(job));
        file_.End();
        return false;
      }
    }
    // Made only for the command.
    if (job.pdfWritten && !def_.WritesPdf() && job.output.empty()) {
      std::error_code ec;
      fs::remove(job.pdfPath, ec);
      job.pdfWritten = false;
    }
    job.status = "done";
    Failure unwritten;
    if (WriteRecord(job, unwritten)) {
      file_.End();
      return true;
    }
    // The printer has the receipt: the job is done, and its record says so
    // in the room it already takes when a new one cannot be written.
    if (handed) {
      if (!file_.WriteInPlace(RecordOf(job))) {
        // Not even that: whoever logs is told, so that the receipt is not
        // taken for lost and printed again.
        std::lock_guard<std::mutex> lock(g_unrecordedMutex);
        g_unrecorded.push_back("Job " + std::to_string(job.number) + " reached the printer " + job.printer +
                               ", but its record " + sysroot::WinPath(job.recordPath) +
                               " could not say so: " + unwritten.text);
      }
      file_.End();
      return true;
    }
    // A job whose record cannot say it is done fails; its files go too.
    why = unwritten;
    KeepFirstFailure(job, why);
    Fail(job);
    return false;
  }

  void AbortDocument(Job& job) override {
    Engine::AbortDocument(job);
    Fail(job, job.status);
  }

 private:
  // Margins the printer cannot print on that cover the whole paper leave
  // nothing to print on: the job is refused, naming the definition's line.
  bool Printable(int widthTenths, int heightTenths, Failure& why) const {
    if (def_.unprintLeft + def_.unprintRight < widthTenths && def_.unprintTop + def_.unprintBottom < heightTenths)
      return true;
    why = {win::ERROR_INVALID_PARAMETER,
           "The line Unprintable=" + std::to_string(def_.unprintLeft) + "," + std::to_string(def_.unprintTop) + "," +
               std::to_string(def_.unprintRight) + "," + std::to_string(def_.unprintBottom) + " of the printer " +
               def_.name + " leaves nothing printable on paper of " + std::to_string(widthTenths) + " x " +
               std::to_string(heightTenths) + " tenths of a millimetre."};
    return false;
  }

  // The whole files of a print to a file put at their names: nothing is
  // there before this, and everything is after it.
  bool PlaceFiles(Job& job, Failure& why) {
    if (!toFile_) return true;
    std::vector<spool::Placement> files;
    files.swap(pages_);
    for (const spool::Placement& p : files) job.pngPaths.push_back(p.target);
    if (writesPdf_) files.push_back(pdf_.Take(true));
    std::string text;
    if (const int err = spool::PlaceOutput(files, text)) {
      why = {err == EEXIST ? win::ERROR_FILE_EXISTS : win::SetLastErrorFromErrno(err), text};
      return false;
    }
    job.pdfWritten = writesPdf_;
    return true;
  }

  // The job ends without output: what it wrote is removed (never a file
  // placed at a name the caller asked for), then the record tells why (or
  // goes too, when it cannot be written).
  void Fail(Job& job, const std::string& status = "failed") {
    Abandon();
    spool::DiscardPlacements(pages_);
    open_ = false;
    std::error_code ec;
    if (!toFile_) {
      if (job.pdfWritten) fs::remove(job.pdfPath, ec);
      for (const auto& p : job.pngPaths) fs::remove(p, ec);
    }
    job.pdfWritten = false;
    job.pngPaths.clear();
    job.status = status;
    Failure unwritten;
    if (!WriteRecord(job, unwritten)) file_.Remove();
    file_.End();
  }

  // The record says what JOB is now, or WHY it cannot; a job without one
  // (printed to a device) has nothing to say.
  bool WriteRecord(const Job& job, Failure& why) {
    if (file_.path().empty()) return true;
    bool placed = false;
    const int err = file_.Write(RecordOf(job), placed);
    if (placed) return true;
    why = FileFailure(err, "Cannot write the job record " + file_.path());
    return false;
  }

  // The job's number, files and first record: the output file asked for,
  // or the next free job-NNNN in the printer's output folder. The record
  // stays locked by this engine while the job lives.
  bool NameFiles(Job& job, Failure& why) {
    std::error_code ec;
    job.status = "printing";
    device_ = toFile_ = false;
    if (!job.output.empty()) NameOutputFile(job);
    if (device_) return true;
    fs::path folder = sysroot::HostPath(def_.OutputFolder());
    fs::create_directories(folder, ec);
    if (ec || !fs::is_directory(folder)) {
      why = FileFailure(ec ? ec.value() : ENOTDIR, "Cannot make the output folder " + folder.string());
      return false;
    }
    std::string text;
    if (int err = file_.Create(folder.string(), RecordOf(job), text)) {
      why = {win::SetLastErrorFromErrno(err), text};
      return false;
    }
    job.number = static_cast<int>(file_.number());
    job.recordPath = file_.path();
    if (job.output.empty()) job.pdfPath = job.recordPath.substr(0, job.recordPath.size() - 4) + ".pdf";
    return true;
  }

  // A print to a file: the file named, with its pages beside it; its record
  // is the printer's next. A device or a pipe gets the PDF alone, and no
  // record.
  void NameOutputFile(Job& job) {
    std::error_code ec;
    fs::path p = sysroot::HostPath(job.output);
    job.number = 1;
    job.pdfPath = p.string();
    device_ = OutputFile::IsDevice(p.string());
    toFile_ = !device_;
    if (toFile_) fs::create_directories(p.parent_path(), ec);
  }

  bool OpenPdf(const std::string& path, bool replace, int w, int h, Failure& why) {
    if (!pdf_.Open(path, replace, why, toFile_)) return false;
    surface_ = cairo_pdf_surface_create_for_stream(OutputFile::Write, &pdf_, TenthsToPoints(std::max(1, w)),
                                                   TenthsToPoints(std::max(1, h)));
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) {
      why = CairoFailure(cairo_surface_status(surface_), path);
      Abandon();
      return false;
    }
    return true;
  }

  // Finishes the PDF and flushes it to the disk; a write that failed on
  // the way fails it with its own cause.
  bool ClosePdf(Failure& why) {
    if (!surface_) {
      why = {win::ERROR_INVALID_PARAMETER, "No document is open."};
      return false;
    }
    cairo_surface_finish(surface_);
    cairo_status_t st = cairo_surface_status(surface_);
    cairo_surface_destroy(surface_);
    surface_ = nullptr;
    if (!pdf_.Close(why)) return false;
    if (st != CAIRO_STATUS_SUCCESS) {
      why = CairoFailure(st, "the PDF");
      return false;
    }
    return true;
  }

  void Abandon() {
    if (surface_) {
      cairo_surface_finish(surface_);
      cairo_surface_destroy(surface_);
      surface_ = nullptr;
    }
    pdf_.Discard();
  }

  // The page drawn by the raster engine, written as a PNG of the depth it
  // needs: placed at once, or held with the pages of a print to a file.
  bool WritePng(const Page& page, const std::string& path, Failure& why) {
    RasterEngine raster;
    if (!raster.DrawPage(page, why)) return false;
    OutputFile file;
    if (!file.Open(path, false, why, toFile_)) return false;
    bool encoded = WritePixelsPng(*raster.Pixels(), page.width, page.height, [&](const unsigned char* data, size_t n) {
      return OutputFile::Write(&file, data, static_cast<unsigned int>(n)) == CAIRO_STATUS_SUCCESS;
    });
    // A write failure is the cause the encoder's comes from.
    if (!file.Good(why)) return false;
    if (!encoded) {
      why = {win::ERROR_NOT_ENOUGH_MEMORY, "Cannot encode " + path};
      return false;  // the file goes with it
    }
    if (!file.Close(why)) return false;
    if (toFile_) pages_.push_back(file.Take(false));
    return true;
  }

  spool::PrinterDef def_;
  spool::JobFile file_;
  OutputFile pdf_;
  cairo_surface_t* surface_ = nullptr;
  bool open_ = false, writesPdf_ = true, device_ = false;
  bool toFile_ = false;                   // a print to a file (not a device)
  std::vector<spool::Placement> pages_;  // its pages, whole, waiting to be placed
};

}  // namespace

std::unique_ptr<Engine> MakePrinterEngine(const spool::PrinterDef& def) {
  switch (def.backend) {
    case spool::PrinterBackend::Record: return std::make_unique<RecordingEngine>();
    case spool::PrinterBackend::Cairo: break;
  }
  return std::make_unique<CairoEngine>(def);
}

// ---- raster

void RasterEngine::SetTarget(std::shared_ptr<std::vector<std::uint32_t>> pixels, int width, int height) {
  if (!pixels || width <= 0 || height <= 0 ||
      pixels->size() < static_cast<size_t>(width) * static_cast<size_t>(height)) {
    pixels_.reset();
    width_ = height_ = 0;
    return;
  }
  pixels_ = std::move(pixels);
  width_ = width;
  height_ = height;
}

void RasterEngine::Draw(const Op& op) { DrawOps(&op, 1); }

void RasterEngine::DrawOps(const Op* ops, size_t count) {
  if (!pixels_ || count == 0) return;
  int stride = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width_);
  if (stride != width_ * 4) return;
  // A target taller than cairo can draw on is drawn in bands of rows.
  for (int top = 0; top < height_; top += kMaxSide) {
    int rows = std::min(kMaxSide, height_ - top);
    auto* data = reinterpret_cast<unsigned char*>(pixels_->data() + static_cast<size_t>(top) * width_);
    cairo_surface_t* s = cairo_image_surface_create_for_data(data, CAIRO_FORMAT_ARGB32, width_, rows, stride);
    cairo_t* cr = cairo_create(s);
    cairo_translate(cr, 0, -top);
    for (size_t i = 0; i < count; ++i) RenderOp(cr, ops[i]);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    cairo_surface_destroy(s);
  }
}

namespace {

// Memory about to be written whole, mapped in one call instead of a page
// fault every 4 KB (a page's pixels are a megabyte and more). Where the
// system cannot, the writes map it as before.
void MapForWriting(void* data, size_t bytes) {
#ifndef MADV_POPULATE_WRITE
#define MADV_POPULATE_WRITE 23
#endif
  const auto page = static_cast<uintptr_t>(::sysconf(_SC_PAGESIZE));
  const uintptr_t from = (reinterpret_cast<uintptr_t>(data) + page - 1) & ~(page - 1);
  const uintptr_t to = (reinterpret_cast<uintptr_t>(data) + bytes) & ~(page - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

}  // namespace

bool RasterEngine::DrawPage(const Page& page, Failure& why) {
  if (page.width <= 0 || page.height <= 0 || page.width > kMaxSide || page.height > kMaxSide) {
    why = TooLarge(page.width, page.height);
    return false;
  }
  try {
    const size_t count = static_cast<size_t>(page.width) * page.height;
    auto pixels = std::make_shared<std::vector<std::uint32_t>>();
    pixels->reserve(count);
    MapForWriting(pixels->data(), count * sizeof(std::uint32_t));
    pixels->assign(count, 0xFFFFFFFFu);
    SetTarget(std::move(pixels), page.width, page.height);
  } catch (const std::bad_alloc&) {
    why = TooLarge(page.width, page.height);
    return false;
  }
  DrawOps(page.ops.data(), page.ops.size());  // one surface for the whole page
  return true;
}

bool RasterEngine::AddPage(Job&, Page& page, Failure& why) { return DrawPage(page, why); }

std::vector<std::uint32_t> RenderPage(const Page& page) {
  RasterEngine raster;
  Failure why;
  if (!raster.DrawPage(page, why)) return {};
  return std::move(*raster.Pixels());
}

std::vector<std::string> TakeUnrecordedJobs() {
  std::lock_guard<std::mutex> lock(g_unrecordedMutex);
  std::vector<std::string> out;
  out.swap(g_unrecorded);
  return out;
}

}  // namespace gdi
