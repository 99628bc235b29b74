// One keystroke as the terminal hands it to a screen: the byte of its
// character, or no character at all (an arrow, a function key, Home, End and
// their kin, which no screen takes), and whether it arrived inside a paste.
#pragma once

namespace kestrel {

class Key {
 public:
  /// What code() answers for a key without a character; no byte equals it.
  static constexpr int kNoCharacter = -1;

  /// The key of a character byte.
  constexpr Key(unsigned char byte, bool pasted = false) : code_(byte), pasted_(pasted) {}
  /// A keystroke that has no character.
  static constexpr Key withoutCharacter(bool pasted = false) {
    Key key(0, pasted);
    key.code_ = kNoCharacter;
    return key;
  }

  /// The byte of the key's character, or kNoCharacter: a screen switches on it.
  constexpr int code() const { return code_; }
  constexpr bool hasCharacter() const { return code_ != kNoCharacter; }
  /// True when the key came inside a paste rather than from a keystroke of the user.
  constexpr bool pasted() const { return pasted_; }

  /// The same key, as one that came inside a paste.
  constexpr Key asPasted() const {
    Key key = *this;
    key.pasted_ = true;
    return key;
  }

  bool operator==(const Key&) const = default;

 private:
  int code_;
  bool pasted_;
};

}  // namespace kestrel
