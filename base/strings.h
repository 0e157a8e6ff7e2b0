// The door's string: up to 255 bytes of code page 437, cut when stored, and the helpers
// every layer uses on it. Leaf header: standard library only.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class Str255 {
 public:
  static constexpr std::size_t Capacity = 255;

  Str255() = default;
  Str255(std::string_view text) { Assign(text); }  // NOLINT: a text converts, cut at 255
  Str255(const char* text) : Str255(std::string_view(text)) {}
  Str255(const std::string& text) : Str255(std::string_view(text)) {}
  explicit Str255(char c) { Append(c); }

  void Assign(std::string_view text) {
    length_ = static_cast<std::uint8_t>(std::min(text.size(), Capacity));
    std::copy_n(text.data(), length_, bytes_.data());
  }
  void Append(std::string_view text) {
    const std::size_t room = Capacity - length_;
    const std::size_t n = std::min(room, text.size());
    std::copy_n(text.data(), n, bytes_.data() + length_);
    length_ = static_cast<std::uint8_t>(length_ + n);
  }
  void Append(char c) {
    if (length_ < Capacity) bytes_[length_++] = c;
  }
  void RemoveLast() {
    if (length_ > 0) --length_;
  }
  void Truncate(std::size_t n) {
    if (n < length_) length_ = static_cast<std::uint8_t>(n);
  }

  std::size_t Length() const { return length_; }
  bool Empty() const { return length_ == 0; }
  std::string_view View() const { return {bytes_.data(), length_}; }
  std::string String() const { return std::string(View()); }
  std::uint8_t operator[](std::size_t i) const { return static_cast<std::uint8_t>(bytes_[i]); }

  Str255& operator+=(std::string_view text) {
    Append(text);
    return *this;
  }
  Str255& operator+=(const char* text) {
    Append(std::string_view(text));
    return *this;
  }
  Str255& operator+=(const std::string& text) {
    Append(std::string_view(text));
    return *this;
  }
  Str255& operator+=(const Str255& text) {
    Append(text.View());
    return *this;
  }
  Str255& operator+=(char c) {
    Append(c);
    return *this;
  }
  friend Str255 operator+(Str255 a, std::string_view b) {
    a.Append(b);
    return a;
  }
  friend Str255 operator+(Str255 a, const Str255& b) {
    a.Append(b.View());
    return a;
  }
  friend Str255 operator+(Str255 a, const char* b) {
    a.Append(std::string_view(b));
    return a;
  }
  friend Str255 operator+(Str255 a, char b) {
    a.Append(b);
    return a;
  }
  friend bool operator==(const Str255& a, const Str255& b) { return a.View() == b.View(); }
  friend bool operator==(const Str255& a, std::string_view b) { return a.View() == b; }
  friend bool operator==(const Str255& a, const char* b) { return a.View() == std::string_view(b); }
  friend bool operator==(const Str255& a, const std::string& b) { return a.View() == b; }
  friend Str255 operator+(Str255 a, const std::string& b) {
    a.Append(std::string_view(b));
    return a;
  }

 private:
  std::uint8_t length_ = 0;
  std::array<char, Capacity> bytes_{};
};

// The text without its trailing blanks; only the blank itself is trimmed.
inline Str255 TrimRight(Str255 text) {
  std::string_view v = text.View();
  while (!v.empty() && v.back() == ' ') v.remove_suffix(1);
  text.Truncate(v.size());
  return text;
}

// a to z become capitals; every other byte, above 127 included, stays.
inline Str255 UpperCase(Str255 text) {
  std::string out(text.View());
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return Str255(out);
}

// Decimal text with a 0 put in front of a single digit: 7 gives 07, 1996 stays 1996.
inline Str255 TwoDigits(std::uint16_t number) {
  std::string text = std::to_string(number);
  if (text.size() == 1) text.insert(text.begin(), '0');
  return Str255(text);
}

// Converts a number text as the door reads numbers everywhere: blanks before it, an optional
// sign, then decimal digits or "$" and hexadecimal digits, running to the end of the text.
// False when anything else is there or the value leaves the signed 32-bit range; hex digits
// count at their value like decimal ones ($FFFFFFFF is out of range, not -1).
inline bool ConvertNumber(std::string_view text, std::int32_t& value) {
  value = 0;
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const bool hex = i < text.size() && text[i] == '$';
  if (hex) ++i;
  if (i == text.size()) return false;
  const std::uint64_t limit = negative ? 0x80000000ull : 0x7FFFFFFFull;
  std::uint64_t magnitude = 0;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (c >= '0' && c <= '9')
      digit = c - '0';
    else if (hex && c >= 'a' && c <= 'f')
      digit = c - 'a' + 10;
    else if (hex && c >= 'A' && c <= 'F')
      digit = c - 'A' + 10;
    if (digit < 0) return false;
    magnitude = magnitude * (hex ? 16u : 10u) + static_cast<unsigned>(digit);
    if (magnitude > limit) return false;
  }
  value = negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                   : static_cast<std::int32_t>(magnitude);
  return true;
}
