/*
 * Plays scripted input back in order: keys queue one byte each, plain or pasted, and readKey fails
 * once they run out; readLine records each prompt's kind, then returns the next line, or "" with
 * inputEnded set.
 */
#include "testing/script_console.h"

#include "base/fatal_error.h"

namespace kestrel {

ScriptConsole::ScriptConsole(std::string keys, std::vector<std::string> lines)
    : lines_(lines.begin(), lines.end()) {
  addKeys(keys);
}

void ScriptConsole::addKeys(std::string_view keys) {
  for (const char key : keys) {
    // The cast keeps bytes above 0x7f from becoming negative key values.
    keys_.push_back(Key(static_cast<unsigned char>(key)));
  }
}

void ScriptConsole::addPastedKeys(std::string_view keys) {
  for (const char key : keys) {
    keys_.push_back(Key(static_cast<unsigned char>(key), true));
  }
}

Key ScriptConsole::readKey() {
  if (keys_.empty()) {
    throw FatalError("script: no keys left");
  }
  const Key key = keys_.front();
  keys_.pop_front();
  return key;
}

std::string ScriptConsole::readLine(const LinePrompt& prompt) {
  // Recorded before the empty check, so reads past the end count too.
  lineKinds_.push_back(prompt.kind);
  if (lines_.empty()) {
    inputEnded_ = true;
    return "";
  }
  std::string line = std::move(lines_.front());
  lines_.pop_front();
  return line;
}

std::string ScriptConsole::takeTranscript() {
  std::string taken;
  // Swapping leaves the transcript empty for the next test step.
  taken.swap(transcript_);
  return taken;
}

}  // namespace kestrel
