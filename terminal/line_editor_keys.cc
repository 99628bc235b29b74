// What the line editor does with each event: the one mapping from a key to
// its action, the one switch that performs an action, and the loop that
// reads the events of a line.
#include "terminal/line_editor.h"

namespace kestrel::terminal {

namespace {

constexpr unsigned char kDel = 0x7f;

bool isControl(unsigned char byte) {
  return byte < 0x20 || byte == kDel;
}

EditAction namedKeyAction(const InputEvent& key) {
  struct Binding {
    NamedKey key;
    EditAction action;
  };
  static constexpr Binding kBindings[] = {
      {NamedKey::kLeft, EditAction::kLeft},
      {NamedKey::kRight, EditAction::kRight},
      {NamedKey::kWordLeft, EditAction::kWordLeft},
      {NamedKey::kWordRight, EditAction::kWordRight},
      {NamedKey::kHome, EditAction::kHome},
      {NamedKey::kEnd, EditAction::kEnd},
      {NamedKey::kUp, EditAction::kHistoryUp},
      {NamedKey::kDown, EditAction::kHistoryDown},
      {NamedKey::kDelete, EditAction::kDelete},
      {NamedKey::kDeleteWord, EditAction::kKillWordForward},
  };
  // Alt with a letter of either case: the letter's lower case is the bit
  // 0x20 set.
  struct AltBinding {
    unsigned char letter;
    EditAction action;
  };
  static constexpr AltBinding kAltBindings[] = {
      {'b', EditAction::kWordLeft},
      {'f', EditAction::kWordRight},
      {'d', EditAction::kKillWordForward},
  };
  if (key.key == NamedKey::kAlt) {
    for (const AltBinding& binding : kAltBindings) {
      if ((key.byte | 0x20) == binding.letter) {
        return binding.action;
      }
    }
    return EditAction::kIgnore;
  }
  for (const Binding& binding : kBindings) {
    if (key.key == binding.key) {
      return binding.action;
    }
  }
  return EditAction::kIgnore;  // Escape and the keys the editor has no use for
}

EditAction typedByteAction(unsigned char byte, const TerminalKeys& keys) {
  if (!isControl(byte)) {
    return EditAction::kInsert;
  }
  struct Binding {
    unsigned char byte;  // 0: a key the user has turned off
    EditAction action;
  };
  // The first binding of the byte holds. The terminal's own keys come
  // first, all of them, so that each does what the user has set it to:
  // its erase key may be Ctrl+H or DEL, its interrupt key DEL, its kill key
  // Ctrl+H. The editor's keys of habit hold for the bytes left.
  const Binding bindings[] = {
      {keys.interrupt, EditAction::kInterrupt},
      {keys.quit, EditAction::kQuit},
      {keys.suspend, EditAction::kSuspend},
      {keys.endOfFile, EditAction::kEndOfFile},
      {keys.erase, EditAction::kBackspace},
      {keys.kill, EditAction::kKillToStart},
      {keys.wordErase, EditAction::kKillWordBack},
      // Ctrl+H and DEL erase, whichever the terminal's erase key is.
      {0x08, EditAction::kBackspace},
      {kDel, EditAction::kBackspace},
      {0x15, EditAction::kKillToStart},   // Ctrl+U
      {0x17, EditAction::kKillWordBack},  // Ctrl+W
      {0x01, EditAction::kHome},          // Ctrl+A
      {0x05, EditAction::kEnd},           // Ctrl+E
      {0x02, EditAction::kLeft},          // Ctrl+B
      {0x06, EditAction::kRight},         // Ctrl+F
      {0x10, EditAction::kHistoryUp},     // Ctrl+P
      {0x0e, EditAction::kHistoryDown},   // Ctrl+N
      {0x0b, EditAction::kKillToEnd},     // Ctrl+K
      {0x0c, EditAction::kRedraw},        // Ctrl+L
      {0x14, EditAction::kTranspose},     // Ctrl+T
      {0x19, EditAction::kYank},          // Ctrl+Y
      {0x16, EditAction::kQuoteNext},     // Ctrl+V
      // Tab: text the user typed, as the Windows console stores it.
      {0x09, EditAction::kInsert},
  };
  for (const Binding& binding : bindings) {
    if (binding.byte != 0 && binding.byte == byte) {
      return binding.action;
    }
  }
  return EditAction::kIgnore;  // a control the editor has no use for
}

}  // namespace

EditAction keyAction(const InputEvent& key, const TerminalKeys& keys) {
  switch (key.kind) {
    case InputEvent::Kind::kByte:
      return typedByteAction(key.byte, keys);
    case InputEvent::Kind::kKey:
      return namedKeyAction(key);
    default:
      return EditAction::kIgnore;  // no key: a line end, a paste's mark, the end of input
  }
}

bool LineEditor::perform(EditAction action, unsigned char byte) {
  switch (action) {
    case EditAction::kIgnore:
      break;
    case EditAction::kInsert:
      take(byte, false);
      break;
    case EditAction::kLeft:
      if (cursor_ > 0) {
        place(startBefore());
      }
      break;
    case EditAction::kRight:
      if (cursor_ < line_.size()) {
        place(startAfter());
      }
      break;
    case EditAction::kWordLeft:
      place(wordLeft());
      break;
    case EditAction::kWordRight:
      place(wordRight());
      break;
    case EditAction::kHome:
      place(0);
      break;
    case EditAction::kEnd:
      place(line_.size());
      break;
    case EditAction::kHistoryUp:
      if (entry_ > 0) {
        recall(entry_ - 1);
      }
      break;
    case EditAction::kHistoryDown:
      if (entry_ + 1 < entries_) {
        recall(entry_ + 1);
      }
      break;
    case EditAction::kDelete:
      erase(cursor_, startAfter(), false);
      break;
    case EditAction::kBackspace:
      erase(startBefore(), cursor_, false);
      break;
    case EditAction::kKillToStart:
      erase(0, cursor_, true);
      break;
    case EditAction::kKillToEnd:
      erase(cursor_, line_.size(), true);
      break;
    case EditAction::kKillWordBack:
      erase(blankWordLeft(), cursor_, true);
      break;
    case EditAction::kKillWordForward:
      erase(cursor_, wordRight(), true);
      break;
    case EditAction::kYank:
      if (setup_.killed != nullptr && !setup_.killed->empty()) {
        replace(cursor_, cursor_, *setup_.killed);
      }
      break;
    case EditAction::kTranspose:
      transpose();
      break;
    case EditAction::kRedraw:
      if (!redrawTall(true)) {
        redrawAll(upToTop());
      }
      break;
    case EditAction::kQuoteNext:
      quoteNext_ = true;
      break;
    case EditAction::kInterrupt:
      signal(SignalKey::kInterrupt);
      break;
    case EditAction::kQuit:
      signal(SignalKey::kQuit);
      break;
    case EditAction::kSuspend:
      signal(SignalKey::kSuspend);
      break;
    case EditAction::kEndOfFile:
      if (line_.empty()) {
        belowLine();
        return true;
      }
      erase(cursor_, startAfter(), false);
      break;
  }
  return false;
}

void LineEditor::signal(SignalKey key) {
  belowLine();
  terminal_.signal(key);
  showAgain();  // continued after a stop: the prompt and the line below the shell's lines
}

EditedLine LineEditor::run(std::string& line) {
  EditedLine ended = EditedLine::kLine;
  for (bool done = false; !done;) {
    // A typed character's rest comes with it: a byte that begins one and
    // has nothing behind it within a key's time is no character, shown now.
    if (typedPending_ && !pending_.empty() && !terminal_.moreWithin(InputDecoder::kSequenceGapMs)) {
      flush();
    }
    const InputEvent event = terminal_.next();
    if (event.kind == InputEvent::Kind::kByte &&
        (event.pasted || quoteNext_ || !isControl(event.byte))) {
      quoteNext_ = false;
      take(event.byte, event.pasted);  // text: pasted, after Ctrl+V, or no control
      continue;
    }
    flush();  // a character begun before the key is whole, or goes as it is
    switch (event.kind) {
      case InputEvent::Kind::kByte:
      case InputEvent::Kind::kKey:
        if (quoteNext_ && event.key == NamedKey::kEscape) {
          quoteNext_ = false;
          take(0x1b, false);  // Ctrl+V and Escape: the Escape's byte
          break;
        }
        quoteNext_ = false;
        if (perform(keyAction(event, setup_.keys), event.byte)) {
          ended = EditedLine::kEnded;
          done = true;
        }
        break;
      case InputEvent::Kind::kLineEnd:
        if (quoteNext_ && !event.pasted) {
          quoteNext_ = false;  // a line end is never a field's text: Ctrl+V Enter inserts nothing
          break;
        }
        belowLine();
        if (setup_.history != nullptr && !line_.empty() &&
            (setup_.history->empty() || setup_.history->back() != line_)) {
          setup_.history->push_back(line_);
        }
        done = true;
        break;
      case InputEvent::Kind::kClosed:
        ended = line_.empty() ? EditedLine::kEnded : EditedLine::kLine;
        done = true;
        break;
      default:
        break;  // a paste's start or end
    }
  }
  line = ended == EditedLine::kEnded ? std::string() : line_;
  return ended;
}

}  // namespace kestrel::terminal
