/*
 * Turns configuration file text into a Configuration and back, and builds the margin-prefixed
 * display texts the screens read. parseConfiguration walks the lines, switching section on any
 * line holding "[" and ending it on an empty line, and hands each entry to storeEntry, which
 * enforces the size limits. buildDisplayTexts must run after the source fields are filled, because
 * it derives leftMargin, columnLabels and labels from them. formatConfiguration writes only the
 * source fields, so the margins built into display texts never reach the file.
 */
#include "config/configuration.h"

#include <algorithm>

#include "base/fatal_error.h"
#include "base/lines.h"
#include "config/label_table.h"

namespace kestrel {

namespace {

// The margin used when the file gives no indentation number, and the one a first start writes.
constexpr std::uint32_t kDefaultMargin = 16;
constexpr char kCrLf[] = "\r\n";
// A blank line between sections is a lone CR, so the file holds CR CR LF.
constexpr char kBlankLine[] = "\r\r\n";

enum class Section { kNone, kLabels, kColumns, kIndentation, kSpecialCharacters };

// Matches whole lines exactly. "[labels] " with a trailing space, or a header behind a byte-order
// mark, gives kNone, and entries are then ignored until the next header.
Section sectionNamed(std::string_view line) {
  if (line == "[labels]")
    return Section::kLabels;
  if (line == "[columns]")
    return Section::kColumns;
  if (line == "[indentation]")
    return Section::kIndentation;
  if (line == "[special_characters]")
    return Section::kSpecialCharacters;
  return Section::kNone;
}

// A configuration that a user made by hand never comes near these limits;
// one that someone else made to cost memory or disk is refused before any
// text is built from it.
void refuseLongText(std::string_view what, std::string_view text) {
  if (text.size() > kLongestText) {
    throw FatalError("the configuration has a " + std::string(what) + " longer than " +
                     std::to_string(kLongestText) + " bytes");
  }
}

// Lines arrive non-empty, because parseConfiguration ends the section on an empty line first. That
// makes line[0] in the special-characters case valid.
void storeEntry(Configuration& config, Section section, std::string_view line) {
  switch (section) {
    case Section::kLabels:
      refuseLongText("label text", valuePart(line, ' '));
      // The limit counts distinct keys only: at 1000 labels, a line repeating an existing key
      // still replaces its text.
      if (config.labelTexts.size() == kMostLabels &&
          !config.labelTexts.contains(keyPart(line, ' '))) {
        throw FatalError("the configuration has more than " + std::to_string(kMostLabels) +
                         " labels");
      }
      // The key is what comes before the first space and the text is everything after it, spaces
      // kept. "title  X" stores " X", and a line with no space stores "" under the key "".
      config.labelTexts.insert_or_assign(std::string(keyPart(line, ' ')),
                                         std::string(valuePart(line, ' ')));
      break;
    case Section::kColumns:
      refuseLongText("column name", line);
      if (config.columnNames.size() == kMostColumns) {
        throw FatalError("the configuration has more than " + std::to_string(kMostColumns) +
                         " columns");
      }
      // The whole line is the name, leading and trailing spaces included, so "   " is a column.
      config.columnNames.emplace_back(line);
      break;
    case Section::kIndentation: {
      const std::string_view number = valuePart(line, ' ');
      // The word before the space is ignored. A line with no space yields "" and parseDecimal
      // throws "Error: conversion ".
      const std::uint32_t value = parseDecimal(number);
      // Only the first number is the margin; refuse a huge one before any
      // text is built with that many spaces.
      if (config.indentation.empty() && value > kLargestMargin) {
        throw FatalError("Error: margin too large " + std::string(number));
      }
      config.indentation.push_back(value);
      break;
    }
    case Section::kSpecialCharacters: {
      // The first byte is the key and the code starts at the third byte, so the second byte may be
      // any separator. A line of two bytes or fewer yields "" and throws.
      const std::uint32_t code = parseDecimal(line.size() > 2 ? line.substr(2) : "");
      config.specialCharacters[static_cast<unsigned char>(line[0])] = code;
      break;
    }
    case Section::kNone:
      break;
  }
}

}  // namespace

std::string_view Configuration::label(std::string_view key) const {
  const auto found = labels.find(key);
  // Empty for a key buildLabels did not build, since only the keys of kDefaultLabels get a label.
  return found == labels.end() ? std::string_view() : std::string_view(found->second);
}

std::string_view Configuration::text(std::string_view key) const {
  const auto found = labelTexts.find(key);
  // Falls back to the default text, without margin, so an unset label still shows text.
  return found == labelTexts.end() ? defaultLabelText(key) : std::string_view(found->second);
}

std::uint32_t Configuration::columnLabelWidth() const {
  // For the defaults: 16 + 7 ("datum 1") + 1 = 24.
  return leftMargin + longestLength(columnNames) + 1;
}

Configuration defaultConfiguration() {
  Configuration config;
  for (const DefaultLabel& label : kDefaultLabels) {
    config.labelTexts.emplace(label.key, label.text);
  }
  for (int i = 1; i <= 6; ++i) {
    config.columnNames.push_back("datum " + std::to_string(i));
  }
  config.indentation.push_back(kDefaultMargin);
  buildDisplayTexts(config);
  return config;
}

Configuration parseConfiguration(std::string_view content) {
  // Each header's entries run up to the next line holding "[", the next
  // empty line or the end; a header that occurs again is read again there.
  Configuration config;
  Section section = Section::kNone;
  LineReader lines(content);
  std::string_view line;
  while (lines.next(line)) {
    // A "[" anywhere in a line makes it a header line. An unknown header gives kNone, which ends
    // the section before it.
    if (line.find('[') != std::string_view::npos) {
      section = sectionNamed(line);
    } else if (line.empty()) {
      section = Section::kNone;
    } else {
      storeEntry(config, section, line);
    }
  }
  buildDisplayTexts(config);
  return config;
}

std::string formatConfiguration(const Configuration& config) {
  // Labels come out in the map's sorted key order, not in the order the file had them.
  std::string out = "[labels]\r\n";
  for (const auto& [key, text] : config.labelTexts) {
    out.append(key).append(" ").append(text).append(kCrLf);
  }
  out.append(kBlankLine).append("[columns]\r\n");
  for (const std::string& name : config.columnNames) {
    out.append(name).append(kCrLf);
  }
  out.append(kBlankLine).append("[indentation]\r\n");
  // Only the margin in use is written, under the word left_margin. Any further indentation numbers
  // that were read are dropped.
  out.append("left_margin ").append(std::to_string(config.leftMargin)).append(kCrLf);
  out.append(kBlankLine).append("[special_characters]\r\n");
  for (const auto& [byte, code] : config.specialCharacters) {
    // The key byte is written raw, followed by one space, which the reader skips as the separator.
    out.push_back(static_cast<char>(byte));
    out.append(" ").append(std::to_string(code)).append(kCrLf);
  }
  return out;
}

void buildDisplayTexts(Configuration& config) {
  // Only indentation[0] is the margin. storeEntry has already refused a first number above
  // kLargestMargin.
  config.leftMargin = config.indentation.empty() ? kDefaultMargin : config.indentation[0];
  buildColumnLabels(config);
  buildLabels(config);
}

void buildColumnLabels(Configuration& config) {
  const std::string margin(config.leftMargin, ' ');
  const std::uint32_t longest = longestLength(config.columnNames);
  for (const std::string& name : config.columnNames) {
    // Pads each name to longest + 1. With margin 2 and names "ab" and "abcdef", "ab" gets 6 + 1 -
    // 2 = 5 spaces: "  ab     ".
    config.columnLabels.push_back(margin + name + std::string(longest + 1 - name.size(), ' '));
  }
}

void buildLabels(Configuration& config) {
  const std::string margin(config.leftMargin, ' ');
  for (const DefaultLabel& label : kDefaultLabels) {
    const auto text = config.labelTexts.find(label.key);
    // An empty text in labelTexts is kept as empty, leaving the margin alone, rather than falling
    // back to the default.
    config.labels.emplace(label.key, margin + std::string(text == config.labelTexts.end()
                                                              ? label.text
                                                              : std::string_view(text->second)));
  }
}

std::uint32_t longestLength(const std::vector<std::string>& texts) {
  std::size_t longest = 0;
  for (const std::string& text : texts) {
    longest = std::max(longest, text.size());
  }
  // The cast does not lose bytes for parsed names, since storeEntry refuses any longer than
  // kLongestText.
  return static_cast<std::uint32_t>(longest);
}

std::string_view keyPart(std::string_view line, char separator) {
  const std::size_t at = line.find(separator);
  return at == std::string_view::npos ? std::string_view() : line.substr(0, at);
}

std::string_view valuePart(std::string_view line, char separator) {
  const std::size_t at = line.find(separator);
  return at == std::string_view::npos ? std::string_view() : line.substr(at + 1);
}

std::uint32_t parseDecimal(std::string_view text) {
  // The all-digits check comes first, so a sign, a space or an empty text fails as a conversion
  // error before any arithmetic.
  if (text.empty() ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw FatalError("Error: conversion " + std::string(text));
  }
  std::uint64_t value = 0;
  for (char c : text) {
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value never exceeds 4294967295 * 10 + 9.
    // "4294967296" fails on its last digit.
    if (value > 0xFFFFFFFFu) {
      throw FatalError("Error: overflow " + std::string(text));
    }
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace kestrel
