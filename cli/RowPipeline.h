// The rows of catalog and find, read and written on every core the machine
// has while one thread walks the inputs and writes: the files a walk finds
// go out in batches to workers, which read them and write their rows, and
// the rows and failures go on in the order the walk met the files, exactly
// as one thread would have written them. The walking thread does a batch
// itself when it would otherwise wait, so there is a thread a core and none
// that takes turns with another. What is held at any moment is bounded,
// however many and however large the libraries.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "InputWalk.h"
#include "PatchRows.h"

namespace sonafex {

class CollectionRun;
class PatchSelection;

class RowPipeline {
 public:
  /// filter: the patches find keeps; null for every patch.
  RowPipeline(CollectionRun& run, const PatchSelection* filter);
  /// Stops the workers; what they had not handed on is dropped.
  ~RowPipeline();
  RowPipeline(const RowPipeline&) = delete;
  RowPipeline& operator=(const RowPipeline&) = delete;

  /// The rows of file come next (called by the walking thread).
  void add(const InputFile& file);
  /// The rows of the libraries on the disk image at path come next: a worker
  /// walks the image, so the walking thread only finds it.
  void addImage(const std::string& path);
  /// A failure met by the walk comes next: reported after the rows before it.
  void addReport(std::string sentence);
  /// Writes everything still on its way.
  void finish();

  /// Records read from a file on disk at a time, and rows a worker gathers
  /// before it hands them on.
  static constexpr std::size_t kRecordsPerRead = 256;
  static constexpr std::size_t kPieceBytes = 64 * 1024;

 private:
  struct Item;
  struct Piece;
  struct Job;

  void submit();
  /// Hands on what the oldest job has ready, waiting for it when wait is set;
  /// false when there was nothing to do without waiting.
  bool writeOldest(bool wait);
  void writePiece(Piece& piece);
  void work(PatchRows& rows);
  void run(Job& job, PatchRows& rows);
  /// Hands the piece the worker has gathered on to the writer, waiting while
  /// the job holds more than its share that the writer has not taken yet.
  void handOn(Job& job, Piece& piece, bool last);
  void takeSpare(Piece& piece);
  /// The writing thread does the oldest batch no worker has taken yet;
  /// false when there is none. A failed write is thrown as it was met.
  bool runWaiting();
  /// Writes what is ready, from the writing thread in a batch of its own.
  void writeFromOwnBatch(Job& job);

  CollectionRun& run_;
  const PatchSelection* filter_;
  std::unique_ptr<Job> gathering_;  // the batch the walk is filling
  std::size_t gatheredBytes_ = 0;

  std::mutex mutex_;
  std::condition_variable workArrived_;       // workers wait for a job
  std::condition_variable pieceReady_;        // the writer waits for the oldest job
  std::condition_variable pieceTaken_;        // a worker waits for the writer
  std::deque<std::shared_ptr<Job>> waiting_;  // not taken by a worker yet
  std::deque<std::shared_ptr<Job>> inOrder_;  // every job not yet written, oldest first
  std::vector<RowText> spare_;                // written blocks, for the workers to fill again
  std::thread::id writingThread_;        // the one that made the pipeline
  // The writing thread's alone:
  const Job* writerRunning_ = nullptr;  // the batch it does itself, if any
  std::exception_ptr writeFailure_;     // a write that failed while it did it
  std::uint64_t bytesHeld_ = 0;               // of files inside containers, in jobs not yet read
  bool stopping_ = false;
  std::atomic<bool> stopRequested_ = false;  // stopping_, for a look without the lock

  bool anyHeading_ = false;  // the text format has written a library's heading
  std::vector<std::unique_ptr<PatchRows>> rows_;
  std::vector<std::thread> workers_;
};

}  // namespace sonafex
