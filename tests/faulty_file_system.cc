/*
 * Wraps the real file system so that one chosen step fails: each temporary file it creates is
 * wrapped in a FaultyFile carrying the fault of that moment, and lockFolder fakes a held or
 * refused lock without taking the real one.
 */
#include "faulty_file_system.h"

namespace kestrel {

namespace {

// A real file whose steps can be made to fail. A short write writes half of
// the data first, as a disk filling up part-way would.
class FaultyFile : public WritableFile {
 public:
  // The fault is copied here, so a later setFault leaves files already created unchanged.
  FaultyFile(std::unique_ptr<WritableFile> file, Fault fault)
      : file_(std::move(file)), fault_(fault) {}
  const std::string& path() const override { return file_->path(); }
  bool keepPermissionsOf(const std::string& original) override {
    return fault_ != Fault::kPermissions && file_->keepPermissionsOf(original);
  }
  bool append(std::string_view data) override {
    if (fault_ == Fault::kAppend) {
      // A short write: of ten bytes, five reach the real file before false is returned.
      file_->append(data.substr(0, data.size() / 2));
      return false;
    }
    return fault_ != Fault::kNoSpace && file_->append(data);
  }
  bool sync() override { return fault_ != Fault::kSync && file_->sync(); }
  // The real file is closed first, so under kClose it is still closed and only the result reports
  // failure.
  bool close() override { return file_->close() && fault_ != Fault::kClose; }

 private:
  std::unique_ptr<WritableFile> file_;
  Fault fault_;
};

}  // namespace

std::unique_ptr<WritableFile> FaultyFileSystem::createTemporary(const std::string& target) {
  if (fault_ == Fault::kCreate) {
    return nullptr;
  }
  std::unique_ptr<WritableFile> file = FileSystemWrapper::createTemporary(target);
  return file ? std::make_unique<FaultyFile>(std::move(file), fault_) : nullptr;
}

LockAttempt FaultyFileSystem::lockFolder(const std::string& folder) {
  LockAttempt attempt;
  if (fault_ == Fault::kLockHeld) {
    attempt.heldElsewhere = true;
  } else if (fault_ == Fault::kLockFailure) {
    attempt.failure = "Permission denied";
  } else {
    attempt = FileSystemWrapper::lockFolder(folder);
  }
  return attempt;
}

}  // namespace kestrel
