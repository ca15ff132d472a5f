#include "fileenc/file_committer.h"

#include <system_error>
#include <utility>

namespace vellumo {

ReplaceOutcome CompleteReplace(PendingReplace& pending) {
  ReplaceOutcome outcome;
  outcome.synced = pending.temp.Sync();
  const Status closed = pending.temp.Close();
  if (outcome.synced.ok()) outcome.synced = closed;
  if (!outcome.synced) {
    DeleteFilePath(pending.tempPath);
    return outcome;
  }
  // Best effort: a file system without settable times still gets the data.
  if (pending.haveTimes) ApplyFileTimes(pending.tempPath, pending.times);
  // Replaced in one step, so a file of this name exists at every moment.
  outcome.replaced = ReplaceWithTemporary(pending.tempPath, pending.target, FolderSync::kLater);
  return outcome;
}

FileCommitter::FileCommitter(size_t threads, size_t inFlight) : maxThreads_(threads), inFlight_(inFlight) {}

FileCommitter::~FileCommitter() {
  {
    std::unique_lock<Mutex> lock(mutex_);
    finished_.wait(lock, [this] { return unfinished_ == 0; });
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

std::shared_ptr<const FileCommitter::Ticket> FileCommitter::Submit(PendingReplace pending) {
  auto ticket = std::make_shared<Ticket>();
  ticket->pending_ = std::move(pending);
  std::unique_lock<Mutex> lock(mutex_);
  finished_.wait(lock, [this] { return unfinished_ < inFlight_; });
  if (idle_ == 0 && threads_.size() < maxThreads_) {
    try {
      threads_.emplace_back(&FileCommitter::Work, this);
    } catch (const std::system_error&) {
      // The system has no thread to give: with none of its own either, the
      // committer replaces this file here and now.
      if (threads_.empty()) {
        lock.unlock();
        ticket->outcome_ = CompleteReplace(ticket->pending_);
        ticket->pending_ = PendingReplace();
        ticket->done_ = true;
        return ticket;
      }
    }
  }
  queue_.push_back(ticket);
  ++unfinished_;
  queued_.notify_one();
  return ticket;
}

bool FileCommitter::IsDone(const Ticket& ticket) {
  std::lock_guard<Mutex> lock(mutex_);
  return ticket.done_;
}

void FileCommitter::Wait(const Ticket& ticket) {
  std::unique_lock<Mutex> lock(mutex_);
  finished_.wait(lock, [&ticket] { return ticket.done_; });
}

void FileCommitter::Work() {
  std::unique_lock<Mutex> lock(mutex_);
  for (;;) {
    ++idle_;
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    --idle_;
    if (queue_.empty()) return;  // stopping, and nothing left
    std::shared_ptr<Ticket> ticket = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    ReplaceOutcome outcome = CompleteReplace(ticket->pending_);
    lock.lock();
    ticket->outcome_ = std::move(outcome);
    ticket->pending_ = PendingReplace();  // its file is closed; the names go
    ticket->done_ = true;
    --unfinished_;
    finished_.notify_all();
  }
}

}  // namespace vellumo
