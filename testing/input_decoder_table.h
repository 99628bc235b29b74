// The one decoder's table: bytes as a terminal sends them, with pauses
// between them, and the events they make. The decoder's own test reads it
// from a terminal's bytes, the Windows console's from its key events.
#pragma once

#include <string>
#include <vector>

#include "terminal/input_decoder.h"
#include "testing/scripted_bytes.h"

namespace kestrel::terminal {

// An event in a short written form: "a" a typed byte, "*a" a pasted one,
// "^M" a control byte, "<LE>" a line end, "<Up>" a named key, "<Alt-b>",
// "[" and "]" a paste's start and end, "." the end of input.
inline std::string written(const InputEvent& event) {
  const std::string pasted = event.pasted ? "*" : "";
  const auto byte = [](unsigned char value) {
    std::string shown = value < 0x20 ? "^" : "";
    shown.push_back(static_cast<char>(value < 0x20 ? value + 0x40 : value));
    return shown;
  };
  switch (event.kind) {
    case InputEvent::Kind::kByte:
      return pasted + byte(event.byte);
    case InputEvent::Kind::kLineEnd:
      return pasted + "<LE>";
    case InputEvent::Kind::kPasteStart:
      return "[";
    case InputEvent::Kind::kPasteEnd:
      return "]";
    case InputEvent::Kind::kClosed:
      return ".";
    case InputEvent::Kind::kKey:
      break;
  }
  static const char* const kNames[] = {"None",  "Escape", "Alt",  "Up",  "Down",   "Left", "Right",
                                       "WordL", "WordR",  "Home", "End", "Delete", "DelW", "Other"};
  std::string name = kNames[static_cast<int>(event.key)];
  if (event.key == NamedKey::kAlt) {
    name.append("-").append(byte(event.byte));
  }
  return pasted + "<" + name + ">";
}

// Every event the decoder makes of the source's bytes until the input ends,
// in the written form, parted by spaces.
inline std::string decodeAll(ByteSource& source) {
  InputDecoder decoder;
  std::string events;
  for (int guard = 0; guard < 1000; ++guard) {
    const InputEvent event = decoder.next(source);
    events.append(events.empty() ? "" : " ").append(written(event));
    if (event.kind == InputEvent::Kind::kClosed) {
      break;
    }
  }
  return events;
}

struct DecoderCase {
  const char* name;
  std::vector<ScriptedBytes::Step> steps;
  std::string events;
};

inline std::vector<DecoderCase> decoderTable() {
  const std::string kStart = "\x1b[200~", kEnd = "\x1b[201~";
  const ScriptedBytes::Step kPause = ScriptedBytes::pause();
  return {
      {"line ends: CR, LF, CR LF, CR CR",
       {"a\rb\nc\r\nd\r\r"},
       "a <LE> b <LE> c <LE> d <LE> <LE> ."},
      {"the LF of a CR LF in a later read", {"a\r", kPause, "\nb"}, "a <LE> b ."},
      {"a byte that breaks a sequence in its burst is the key's", {"\x1b[\r"}, "<Other> ."},
      {"a byte that breaks a sequence after a pause is typed",
       {"\x1b[", kPause, "\r"},
       "<Other> <LE> ."},
      {"Escape, a pause, then typed text", {"\x1b", kPause, "Ok"}, "<Escape> O k ."},
      {"Escape and a key in one burst is Alt",
       {"\x1b"
        "b\x1b"
        "d"},
       "<Alt-b> <Alt-d> ."},
      {"SS3 with a modifier, the Linux console's F1 and what came with it",
       {"\x1bO2P\x1b[[A2"},
       "<Other> <Other> ."},
      {"VT52's keypad, whole and split", {"\x1b?x\x1b?", "y", kPause, "n"}, "<Other> <Other> n ."},
      {"keys that end at their final byte leave the rest typed",
       {"\x1b[Dx\x1bOHy"},
       "<Left> x <Home> y ."},
      {"an escape ahead of a key's sequence",
       {"\x1b\x1b[D\x1b\x1b[C\x1b\x1b[5~"},
       "<WordL> <WordR> <Other> ."},
      {"escape and a control byte", {"\x1b\r\x1b\x7f", kPause, "a"}, "<Other> <Other> a ."},
      {"a sequence cut short by a pause", {"\x1b[1;", kPause, "5C"}, "<Other> 5 C ."},
      {"keys with modifiers",
       {"\x1b[A\x1b[1;5D\x1b[1;3C\x1bOH\x1b[4~\x1b[3~\x1b[3;5~\x1b[15~"},
       "<Up> <WordL> <WordR> <Home> <End> <Delete> <DelW> <Other> ."},
      {"a modifier of many digits", {"\x1b[1;99999999999999C"}, "<WordR> ."},
      {"a paste inside a typed line",
       {"ab" + kStart +
            "c\x03"
            "d\r\n" +
            kEnd,
        kPause, "e"},
       "a b [ *c *^C *d *<LE> ] e ."},
      {"escape sequences inside a paste are its text",
       {kStart + "A\x1b[2JB" + kEnd},
       "[ *A *^[ *[ *2 *J *B ] ."},
      {"a fake end mark in the paste's burst",
       {kStart + "x" + kEnd + "4" + kEnd + "y", kPause, "z"},
       "[ *x *4 *y ] z ."},
      {"the burst goes on over reads until a pause",
       {kStart + "x" + kEnd, "   4", "y", "\x1b[A", kPause, "z"},
       "[ *x *  *  *  *4 *y *^[ *[ *A ] z ."},
      {"bytes after the burst's pause are typed", {kStart + "x" + kEnd, kPause, "4"}, "[ *x ] 4 ."},
      {"an end mark alone is nothing", {"a" + kEnd + "b"}, "a b ."},
      {"a paste the input ends inside", {kStart + "ab"}, "[ *a *b ] ."},
      {"an end mark split over reads", {kStart + "a\x1b[20", "1~", kPause, "b"}, "[ *a ] b ."},
  };
}

}  // namespace kestrel::terminal
