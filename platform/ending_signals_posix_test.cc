// A save that the program is told to end during, by a hang-up, Ctrl+C or a
// request to end: the signal waits until the file is replaced whole (or the
// save has failed and removed its temporary file), then ends the program
// as it would have. Nothing is left in the folder but the file, old or new.
#include <signal.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "testing/temp_dir.h"

namespace kestrel {
namespace {

enum class Step { kAppend, kSync, kRename };

// The new file being written, the signal sent to the whole process at the
// chosen step; failing there too when asked.
class SignalledFile : public WritableFile {
 public:
  SignalledFile(std::unique_ptr<WritableFile> file, Step step, int signal, bool fail)
      : file_(std::move(file)), step_(step), signal_(signal), fail_(fail) {}
  const std::string& path() const override { return file_->path(); }
  Status keepPermissionsOf(const std::string& original) override {
    return file_->keepPermissionsOf(original);
  }
  Status append(std::string_view data) override {
    if (Status failed = at(Step::kAppend); !failed.ok()) {
      return failed;
    }
    return file_->append(data);
  }
  Status sync() override {
    if (Status failed = at(Step::kSync); !failed.ok()) {
      return failed;
    }
    return file_->sync();
  }
  Status close() override { return file_->close(); }

 private:
  Status at(Step step) {
    if (step != step_) {
      return Status();
    }
    kill(getpid(), signal_);
    return fail_ ? Status::ioError("Input/output error") : Status();
  }

  std::unique_ptr<WritableFile> file_;
  Step step_;
  int signal_;
  bool fail_;
};

class SignalledSave : public FileSystemWrapper {
 public:
  SignalledSave(Step step, int signal, bool fail)
      : FileSystemWrapper(systemFileSystem()), step_(step), signal_(signal), fail_(fail) {}
  Status createTemporary(const std::string& target, std::unique_ptr<WritableFile>& file) override {
    Status status = FileSystemWrapper::createTemporary(target, file);
    if (status.ok()) {
      file = std::make_unique<SignalledFile>(std::move(file), step_, signal_, fail_);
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
  bool fail_;
};

struct SignalledCase {
  const char* name;
  Step step;
  bool fail;  // the step fails after the signal: the save does not happen
};

TEST(EndingSignalsTest, ASaveTheProgramIsToldToEndDuringIsWholeOrNotThere) {
  GTEST_FLAG_SET(death_test_style, "fast");  // the child's folder is the test's
  const SignalledCase cases[] = {
      {"while writing", Step::kAppend, false},
      {"while syncing", Step::kSync, false},
      {"at the rename", Step::kRename, false},
      {"while writing, the write failing", Step::kAppend, true},
      {"while syncing, the sync failing", Step::kSync, true},
  };
  for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
    for (const SignalledCase& c : cases) {
      SCOPED_TRACE(testing::Message() << strsignal(signal) << ", " << c.name);
      TempDir dir;
      const std::string path = dir.file("dBase/Kestrelbook.txt");
      writeFileBytes(path, "old\r\n");
      EXPECT_EXIT(
          {
            SignalledSave files(c.step, signal, c.fail);
            (void)replaceFile(files, path, "new\r\n");
            std::_Exit(0);  // the signal was lost
          },
          testing::KilledBySignal(signal), "");
      EXPECT_EQ(readFileBytes(path), c.fail ? "old\r\n" : "new\r\n");
      EXPECT_EQ(folderContents(dir.file("dBase")), std::vector<std::string>{"Kestrelbook.txt"});
    }
  }
}

}  // namespace
}  // namespace kestrel
