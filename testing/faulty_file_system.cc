/*
 * Passes every call to the system file system except the step that fault_ names, which returns a
 * failing Status instead of, or after, the real work. createTemporary wraps each new file in a
 * FaultyFile that holds the fault as it was at creation, so a later setFault leaves files already
 * open failing as before.
 */
#include "testing/faulty_file_system.h"

namespace kestrel {

namespace {

// A real file whose steps can be made to fail. A short write writes half of
// the data first, as a disk filling up part-way would.
class FaultyFile : public WritableFile {
 public:
  FaultyFile(std::unique_ptr<WritableFile> file, Fault fault)
      : file_(std::move(file)), fault_(fault) {}
  const std::string& path() const override { return file_->path(); }
  Status keepPermissionsOf(const std::string& original) override {
    if (fault_ == Fault::kPermissions) {
      return Status::failed("Operation not permitted");
    }
    return file_->keepPermissionsOf(original);
  }
  Status append(std::string_view data) override {
    if (fault_ == Fault::kAppend) {
      (void)file_->append(data.substr(0, data.size() / 2));
      return Status::ioError("Input/output error");
    }
    if (fault_ == Fault::kNoSpace) {
      return Status::ioError("No space left on device");
    }
    return file_->append(data);
  }
  Status sync() override {
    return fault_ == Fault::kSync ? Status::ioError("Input/output error") : file_->sync();
  }
  Status close() override {
    // The real close runs even under kClose, so the handle is released before the failure is
    // reported.
    const Status closed = file_->close();
    return fault_ == Fault::kClose ? Status::ioError("Input/output error") : closed;
  }

 private:
  std::unique_ptr<WritableFile> file_;
  Fault fault_;
};

}  // namespace

Status FaultyFileSystem::createTemporary(const std::string& target,
                                         std::unique_ptr<WritableFile>& file) {
  // Failing before the real call leaves no temporary file behind.
  if (fault_ == Fault::kCreate) {
    return Status::failed("Permission denied");
  }
  std::unique_ptr<WritableFile> real;
  Status status = FileSystemWrapper::createTemporary(target, real);
  if (status.ok()) {
    file = std::make_unique<FaultyFile>(std::move(real), fault_);
  }
  return status;
}

Status FaultyFileSystem::lockFolder(const std::string& folder, const std::string& lockName,
                                    std::unique_ptr<FolderLock>& lock) {
  if (fault_ == Fault::kLockHeld) {
    return Status::heldElsewhere();
  }
  if (fault_ == Fault::kLockFailure) {
    return Status::failed("Permission denied");
  }
  return FileSystemWrapper::lockFolder(folder, lockName, lock);
}

}  // namespace kestrel
