// A console for tests: keys and lines come from lists, and everything
// written is kept in a transcript in which each clearScreen() shows as kClear.
// The keys given as a string are typed keys, one byte each; pasted keys and
// keys without a character are added as Key values.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "console/console.h"
#include "terminal/progress_row.h"

namespace kestrel {

class ScriptConsole : public Console {
 public:
  /// What a clearScreen() leaves in the transcript.
  static constexpr std::string_view kClear = "<clear>";

  ScriptConsole(std::string keys = "", std::vector<std::string> lines = {});

  void writeText(std::string_view text) override { transcript_.append(text); }
  void clearScreen() override { transcript_.append(kClear); }
  /// The next scripted key; throws FatalError when none are left, as a real
  /// console without keyboard does.
  Key readKey() override;
  /// Counts the calls; the scripted keys stay, as if each came after the question.
  void discardKeysTypedAhead() override { ++discards_; }
  /// The next scripted line; "" and inputEnded() once they are used up.
  std::string readLine(const LinePrompt& prompt) override;
  /// The kinds of the lines read so far, in order.
  const std::vector<LinePrompt::Kind>& lineKinds() const { return lineKinds_; }
  bool inputEnded() const override { return inputEnded_; }
  void flush() override {}
  /// Empty unless showProgress(): then the progress rows, as a terminal so
  /// many columns wide gets them, are kept apart from the transcript, in
  /// progress().
  std::function<void(std::string_view)> progressWriter() override {
    if (!showProgress_) {
      return {};
    }
    return [this](std::string_view text) {
      progress_.append(
          terminal::progressRow(text, progressColumns_, true, terminal::Controls::kC0AndUtf8C1));
    };
  }
  void showProgress(std::size_t columns = 1000) {
    showProgress_ = true;
    progressColumns_ = columns;
  }
  const std::string& progress() const { return progress_; }

  const std::string& transcript() const { return transcript_; }
  /// Returns the transcript so far and starts a new one.
  std::string takeTranscript();
  /// Adds keys typed one by one, each a byte.
  void addKeys(std::string_view keys);
  /// Adds keys that come inside a paste.
  void addPastedKeys(std::string_view keys);
  /// Adds one key of any kind (a key without a character, too).
  void addKey(Key key) { keys_.push_back(key); }
  /// How often a screen discarded the keys typed ahead.
  int discards() const { return discards_; }
  void addLine(std::string line) { lines_.push_back(std::move(line)); }
  std::size_t keysLeft() const { return keys_.size(); }
  std::size_t linesLeft() const { return lines_.size(); }

 private:
  std::deque<Key> keys_;
  std::deque<std::string> lines_;
  std::string transcript_;
  bool inputEnded_ = false;
  int discards_ = 0;
  std::vector<LinePrompt::Kind> lineKinds_;
  bool showProgress_ = false;
  std::size_t progressColumns_ = 1000;
  std::string progress_;
};

}  // namespace kestrel
