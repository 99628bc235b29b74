// A save that the program is told to end during, by a hang-up, Ctrl+C or a
// request to end: the signal waits while the save stops writing and removes
// its temporary file, or, when the file is whole already, while it is put
// in place; then it ends the program as it would have. Nothing is left in
// the folder but the file, old or new.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_system_wrapper.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

enum class Step { kAppend, kSync, kRename };

// The new file being written, the signal sent to the whole process at the
// chosen step, which then goes on.
class SignalledFile : public WritableFile {
 public:
  SignalledFile(std::unique_ptr<WritableFile> file, Step step, int signal)
      : file_(std::move(file)), step_(step), signal_(signal) {}
  const std::string& path() const override { return file_->path(); }
  Status keepPermissionsOf(const std::string& original) override {
    return file_->keepPermissionsOf(original);
  }
  Status append(std::string_view data) override {
    at(Step::kAppend);
    return file_->append(data);
  }
  Status sync() override {
    at(Step::kSync);
    return file_->sync();
  }
  Status close() override { return file_->close(); }

 private:
  void at(Step step) {
    if (step == step_) {
      kill(getpid(), signal_);
    }
  }

  std::unique_ptr<WritableFile> file_;
  Step step_;
  int signal_;
};

class SignalledSave : public FileSystemWrapper {
 public:
  SignalledSave(Step step, int signal)
      : FileSystemWrapper(systemFileSystem()), step_(step), signal_(signal) {}
  Status createTemporary(const std::string& target, std::unique_ptr<WritableFile>& file) override {
    Status status = FileSystemWrapper::createTemporary(target, file);
    if (status.ok()) {
      file = std::make_unique<SignalledFile>(std::move(file), step_, signal_);
    }
    return status;
  }
  Status rename(const std::string& from, const std::string& to) override {
    if (step_ == Step::kRename) {
      kill(getpid(), signal_);
    }
    return FileSystemWrapper::rename(from, to);
  }

 private:
  Step step_;
  int signal_;
};

struct SignalledCase {
  const char* name;
  Step step;
  std::string file;  // what the file holds afterwards
};

TEST(EndingSignalsTest, ASaveTheProgramIsToldToEndDuringIsWholeOrNotThere) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child's folder is the test's
  const SignalledCase cases[] = {
      {"while writing: the save stops", Step::kAppend, "old\r\n"},
      {"while syncing the last bytes written", Step::kSync, "new\r\n"},
      {"at the rename", Step::kRename, "new\r\n"},
  };
  for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
    for (const SignalledCase& c : cases) {
      SCOPED_TRACE(testing::Message() << strsignal(signal) << ", " << c.name);
      TempDir dir;
      const std::string path = dir.file("dBase/Kestrelbook.txt");
      writeFileBytes(path, "old\r\n");
      EXPECT_EXIT(
          {
            SignalledSave files(c.step, signal);
            (void)replaceFile(files, path, "new\r\n");
            std::_Exit(0);  // the signal was lost
          },
          testing::KilledBySignal(signal), "");
      EXPECT_EQ(readFileBytes(path), c.file);
      EXPECT_EQ(folderContents(dir.file("dBase")), std::vector<std::string>{"Kestrelbook.txt"});
    }
  }
}

}  // namespace
}  // namespace kestrel
