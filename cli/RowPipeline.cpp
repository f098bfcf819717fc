#include "RowPipeline.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <system_error>

#include "CollectionRun.h"
#include "ContainerWalk.h"
#include "Failures.h"
#include "Listings.h"
#include "PatchSelection.h"
#include "RecordFile.h"

namespace sonafex {

namespace {

// A batch is this many files, or this many bytes of files that came out of
// a disk image or an archive: enough that handing it over costs little,
// little enough that a worker that is not writing the oldest batch finishes
// its own without waiting for the writer.
constexpr std::size_t kItemsPerJob = 16;
constexpr std::size_t kImagesPerJob = 4;
constexpr std::uint64_t kJobBytes = 128u << 10;
// Batches on their way at once, and the bytes of files out of containers
// they may hold. What a run holds stays the same however large the
// collection, and small: every page the system hands out fresh costs more
// here than the rows written into it.
constexpr std::size_t kJobsPerWorker = 3;
constexpr std::uint64_t kBytesHeld = 1u << 20;
// The rows a batch may have ready before its worker waits for the writer.
constexpr std::size_t kReadyBytesPerJob = 512u << 10;
// The rows of the oldest batch that are worth waking the writer for before
// the batch is done: a wake for every piece would cost both threads a trip
// through the scheduler for a few microseconds of writing.
constexpr std::size_t kWakeBytes = kReadyBytesPerJob / 2;
// Room in a new block past a piece's worth of rows: a row seldom takes a
// kilobyte, and one that takes more than this makes the block grow.
constexpr std::size_t kRowRoom = 8u << 10;
// Thrown inside a worker when the pipeline stops early.
struct Stopped {};

// Threads beside the writing one, which does batches too whenever it has
// nothing to write and none to hand out: one thread a core, where a worker
// more would only take turns with the writer.
std::size_t workerCount() {
  const unsigned cores = std::thread::hardware_concurrency();
  return std::clamp<std::size_t>(cores > 1 ? cores - 1 : 1, 1, 3);
}

}  // namespace

struct RowPipeline::Item {
  InputFile file;
  std::optional<std::string> report;  // a failure of the walk, in place of a file
  bool image = false;                 // file.path is a disk image to walk
};

struct RowPipeline::Piece {
  RowText text;
  std::size_t firstHeading = std::string::npos;  // where the first library heading starts
  std::optional<std::string> failure;            // reported after the text
  std::exception_ptr error;                      // thrown after the text
};

struct RowPipeline::Job {
  std::vector<Item> items;
  std::uint64_t bytes = 0;  // of files out of containers
  // Under the pipeline's mutex:
  std::deque<Piece> ready;
  std::size_t readyBytes = 0;
  bool done = false;
};

RowPipeline::RowPipeline(CollectionRun& run, const PatchSelection* filter) : run_(run), filter_(filter) {
  const std::size_t workers = workerCount();
  writingThread_ = std::this_thread::get_id();
  // The last is the writing thread's own.
  for (std::size_t i = 0; i <= workers; ++i)
    rows_.push_back(std::make_unique<PatchRows>(run.options().format, run.categories(), run.converter()));
  // A system that will not start a thread (a limit on processes) gets the
  // rows from this one, batch by batch as they are met.
  try {
    for (std::size_t i = 0; i < workers; ++i) workers_.emplace_back([this, rows = rows_[i].get()] { work(*rows); });
  } catch (const std::system_error&) {
  }
}

RowPipeline::~RowPipeline() {
  stopRequested_ = true;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  workArrived_.notify_all();
  pieceTaken_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void RowPipeline::add(const InputFile& file) {
  if (!gathering_) gathering_ = std::make_unique<Job>();
  gathering_->items.push_back({file, std::nullopt});
  if (file.bytes) gathering_->bytes += file.bytes->size();
  if (gathering_->items.size() >= kItemsPerJob || gathering_->bytes >= kJobBytes) submit();
}

void RowPipeline::addImage(const std::string& path) {
  if (!gathering_) gathering_ = std::make_unique<Job>();
  gathering_->items.push_back({InputFile{path, InputKind::Library}, std::nullopt, true});
  // An image's files are read by the worker, so they weigh on no bound of
  // held bytes; a few images a batch keep both workers busy to the end.
  if (gathering_->items.size() >= kImagesPerJob) submit();
}

void RowPipeline::addReport(std::string sentence) {
  if (!gathering_) gathering_ = std::make_unique<Job>();
  gathering_->items.push_back({InputFile{}, std::move(sentence)});
  if (gathering_->items.size() >= kItemsPerJob) submit();
}

void RowPipeline::finish() {
  submit();
  for (;;) {
    if (writeOldest(false) || runWaiting()) continue;
    if (!writeOldest(true)) return;
  }
}

bool RowPipeline::runWaiting() {
  if (workers_.empty()) return false;
  std::shared_ptr<Job> job;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (waiting_.empty()) return false;
    job = std::move(waiting_.front());
    waiting_.pop_front();
  }
  writerRunning_ = job.get();
  struct Running {
    const Job*& running;
    ~Running() { running = nullptr; }
  } running{writerRunning_};
  try {
    run(*job, *rows_.back());
  } catch (const Stopped&) {
    // Only a failed write stops the writing thread's own batch.
    if (writeFailure_) std::rethrow_exception(writeFailure_);
    throw;
  }
  return true;
}

void RowPipeline::submit() {
  if (!gathering_ || gathering_->items.empty()) return;
  std::shared_ptr<Job> job(std::move(gathering_));
  if (workers_.empty()) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      bytesHeld_ += job->bytes;
      inOrder_.push_back(job);
    }
    run(*job, *rows_.front());
    return;
  }
  while (writeOldest(false)) {
  }
  for (;;) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      const bool room = inOrder_.size() < kJobsPerWorker * (workers_.size() + 1) &&
                        (inOrder_.empty() || bytesHeld_ + job->bytes <= kBytesHeld);
      if (room) {
        bytesHeld_ += job->bytes;
        waiting_.push_back(job);
        inOrder_.push_back(job);
        break;
      }
    }
    if (writeOldest(false) || runWaiting()) continue;
    writeOldest(true);
  }
  workArrived_.notify_one();
}

bool RowPipeline::writeOldest(bool wait) {
  std::deque<Piece> taken;
  std::vector<Item> items;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (inOrder_.empty()) return false;
    Job& job = *inOrder_.front();
    // The writing thread's own batch is never waited for: it is done or
    // not, and what it has ready is taken as it is.
    if (&job == writerRunning_) wait = false;
    if (wait) pieceReady_.wait(lock, [&] { return job.readyBytes >= kWakeBytes || job.done; });
    if (job.ready.empty() && !job.done) return false;
    taken.swap(job.ready);
    job.readyBytes = 0;
    if (job.done) {
      // The files' bytes are let go of here, on the thread that made them:
      // memory freed on another thread would make its heap shrink and grow.
      items.swap(job.items);
      inOrder_.pop_front();
    }
  }
  pieceTaken_.notify_all();
  for (Piece& piece : taken) writePiece(piece);
  // The blocks go back to the workers: new ones would cost the system a
  // fresh page for every 4 KB of rows. There are never more of them than
  // the pieces on their way at once.
  const std::lock_guard<std::mutex> lock(mutex_);
  for (Piece& piece : taken) {
    piece.text.clear();
    spare_.push_back(std::move(piece.text));
  }
  return true;
}

void RowPipeline::writePiece(Piece& piece) {
  OutputSink& out = run_.out();
  const char* text = piece.text.data();
  std::size_t size = piece.text.size();
  if (piece.firstHeading != std::string::npos) {
    // A heading's line end parts it from the library before; the first
    // heading of all has none before it.
    if (!anyHeading_) {
      out.write(text, piece.firstHeading);
      text += piece.firstHeading + 1;
      size -= piece.firstHeading + 1;
    }
    anyHeading_ = true;
  }
  out.write(text, size);
  if (piece.failure) run_.reportFailure(*piece.failure);
  if (piece.error) std::rethrow_exception(piece.error);
}

void RowPipeline::work(PatchRows& rows) {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      workArrived_.wait(lock, [&] { return stopping_ || !waiting_.empty(); });
      if (stopping_) return;
      job = std::move(waiting_.front());
      waiting_.pop_front();
    }
    try {
      run(*job, rows);
    } catch (const Stopped&) {
      return;
    }
  }
}

void RowPipeline::run(Job& job, PatchRows& rows) {
  Piece piece;
  takeSpare(piece);
  const auto record = [&](std::uint64_t number, const char* bytes) {
    if (filter_ != nullptr && !filter_->keeps(bytes)) return;
    if (rows.headingNext() && piece.firstHeading == std::string::npos) piece.firstHeading = piece.text.size();
    rows.appendRow(piece.text, number, bytes);
  };
  try {
    std::unique_ptr<char[]> block;
    const auto library = [&](const InputFile& file) {
      rows.startLibrary(file.path);
      try {
        std::uint64_t number = 0;
        // Rows are handed on as they grow, so a large library never makes a
        // large piece; a run stopped early stops here too.
        const auto records = [&](const char* bytes, std::size_t size) {
          if (stopRequested_.load(std::memory_order_relaxed)) throw Stopped();
          for (std::size_t at = 0; at + kLibraryRecordSize <= size; at += kLibraryRecordSize)
            record(++number, bytes + at);
          if (piece.text.size() >= kPieceBytes) handOn(job, piece, false);
        };
        // Read as scanLibrary reads, in blocks of the same size, so a read
        // that fails midway leaves the same rows before its report.
        constexpr std::size_t kBlockSize = kRecordsPerRead * kLibraryRecordSize;
        if (file.bytes) {
          const std::string& bytes = *file.bytes;
          for (std::size_t at = 0; at < bytes.size(); at += kBlockSize)
            records(bytes.data() + at, std::min(kBlockSize, bytes.size() - at));
        } else {
          if (!block) block = std::make_unique_for_overwrite<char[]>(kBlockSize);
          RecordFile library(file.path);
          for (;;) {
            const std::size_t got = library.read(block.get(), kBlockSize);
            records(block.get(), got);
            if (got < kBlockSize) break;
          }
        }
      } catch (const Failure& failure) {
        piece.failure = readFailureSentence(file.path, failure);
        handOn(job, piece, false);
      }
    };
    const auto report = [&](const std::string& sentence) {
      piece.failure = sentence;
      handOn(job, piece, false);
    };
    for (const Item& item : job.items) {
      if (item.report) {
        report(*item.report);
      } else if (item.image) {
        // Walked here as the walking thread would have walked it: its files
        // and its failures in the same order, the output refused alike.
        ContainerWalk(
            false,
            [&](const InputFile& file) {
              if (run_.admits(file)) library(file);
            },
            report)
            .walk(item.file.path);
      } else {
        library(item.file);
      }
    }
  } catch (const Stopped&) {
    throw;
  } catch (...) {
    piece.error = std::current_exception();
  }
  handOn(job, piece, true);
}

void RowPipeline::handOn(Job& job, Piece& piece, bool last) {
  // The writing thread, doing a batch of its own, writes rather than waits.
  const bool writing = workers_.empty() || std::this_thread::get_id() == writingThread_;
  bool wake = false;
  {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!last && !writing)
      pieceTaken_.wait(lock, [&] { return stopping_ || job.readyBytes < kReadyBytesPerJob; });
    if (stopping_) throw Stopped();
    job.readyBytes += piece.text.size();
    job.ready.push_back(std::move(piece));
    if (last) {
      job.done = true;
      bytesHeld_ -= job.bytes;
    }
    // The writer waits only ever for the oldest job.
    wake = inOrder_.front().get() == &job && (last || job.readyBytes >= kWakeBytes);
  }
  if (wake) pieceReady_.notify_one();
  piece = Piece();
  if (writing) writeFromOwnBatch(job);
  // The last piece of a job takes no block: it would be let go of with the
  // job, and every block let go of is fresh pages again for the next one.
  if (!last) takeSpare(piece);
}

void RowPipeline::writeFromOwnBatch(Job& job) {
  try {
    // Batches before this one are the workers'. While they are not written,
    // this one's rows wait in memory; past its share, they are waited for.
    for (;;) {
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (inOrder_.empty() || inOrder_.front().get() == &job || job.readyBytes < kReadyBytesPerJob) break;
      }
      writeOldest(true);
    }
    while (writeOldest(false)) {
    }
  } catch (...) {
    if (workers_.empty()) throw;
    // A write that fails ends the run where it failed, as when the writer
    // waits: the rest of this batch is not to be made, nor its failure
    // taken for the batch's own.
    writeFailure_ = std::current_exception();
    throw Stopped();
  }
}

void RowPipeline::takeSpare(Piece& piece) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    if (!spare_.empty()) {
      piece.text = std::move(spare_.back());
      spare_.pop_back();
      return;
    }
  }
  // A new block: room for a piece and the row that completes it. Its pages
  // are mapped in one call, which costs a third of a fault for each on a
  // small virtual machine; below malloc's threshold for a mapping of its
  // own, it is not unmapped (and every processor told so) when let go of.
  piece.text.reserveMapped(kPieceBytes + kRowRoom);
}

}  // namespace sonafex
