// The UTF-8 filter's output: every byte as its code page 437 glyph in UTF-8 (controls and
// ASCII as they are), whatever run it stands in and wherever a write cuts the text, and
// nothing lost when the transport takes a write only in part.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>

#include "platform/linux/line/filters.h"
#include "platform/linux/vt/cp437.h"

namespace {

// Takes at most room bytes a write, and keeps them.
struct Transport final : HostEndpoint {
  std::string Open() override { return {}; }
  std::size_t Send(std::span<const std::uint8_t> bytes) override {
    const std::size_t taken = std::min(room, bytes.size());
    got.append(reinterpret_cast<const char*>(bytes.data()), taken);
    return taken;
  }
  std::size_t Receive(std::span<std::uint8_t>) override { return 0; }
  bool Carrier() override { return true; }
  bool ClearToSend() override { return true; }
  void SetLine(const LineSettings&) override {}
  void SetModemControl(bool, bool) override {}
  int WaitFd() const override { return -1; }
  int WriteFd() const override { return -1; }
  bool HungUp() const override { return false; }
  void Drain(int) override {}
  std::size_t room = SIZE_MAX;
  std::string got;
};

// The conversion one byte at a time, as the glyph table gives it.
std::string Reference(std::string_view bytes) {
  std::string out;
  for (const char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte < 0x80)
      out.push_back(c);
    else
      AppendUtf8(out, Cp437Glyph(byte));
  }
  return out;
}

// Writes the text in pieces of the given lengths, in turn, through a ",utf8" filter.
std::string Filtered(std::string_view text, std::initializer_list<std::size_t> lengths,
                     std::size_t room = SIZE_MAX) {
  auto owned = std::make_unique<Transport>();
  Transport& transport = *owned;
  transport.room = room;
  const std::unique_ptr<HostEndpoint> filter = MakeUtf8Filter(std::move(owned));
  for (auto length = lengths.begin(); !text.empty();) {
    const std::size_t n = std::min(text.size(), *length);
    const std::span<const std::uint8_t> piece(reinterpret_cast<const std::uint8_t*>(text.data()),
                                              n);
    // Until the filter has handed on what it held, it takes nothing: the write is offered
    // again, as the card does when the line has room.
    while (filter->Send(piece) == 0) {
    }
    text.remove_prefix(n);
    if (++length == lengths.end()) length = lengths.begin();
  }
  transport.room = SIZE_MAX;
  filter->Drain(0);
  return transport.got;
}

TEST(Utf8Filter, EveryByteInEveryRunAndCutGoesOutAsItsGlyph) {
  std::string every;
  for (int c = 0; c < 256; ++c) every.push_back(static_cast<char>(c));
  // ASCII runs longer than the sixteen bytes scanned at once, high bytes among them at every
  // place of a block, and box drawing in long runs.
  std::string text = every;
  std::mt19937 random(7);
  for (int i = 0; i < 400; ++i) {
    text += std::string(random() % 40, 'a');
    text.push_back(static_cast<char>(0x80 + random() % 128));
    text += "\x1b[0;1;34;40m\xC9" + std::string(random() % 20, '\xCD') + "\xBB\r\n";
  }
  const std::string expected = Reference(text);
  const struct {
    const char* name;
    std::initializer_list<std::size_t> lengths;
  } cuts[] = {{"whole", {text.size()}},
              {"a byte at a time", {1}},
              {"pieces of 15, 16 and 17", {15, 16, 17}},
              {"pieces of 255", {255}}};
  for (const auto& cut : cuts) {
    SCOPED_TRACE(cut.name);
    EXPECT_EQ(Filtered(text, cut.lengths), expected);
  }
}

TEST(Utf8Filter, ATransportThatTakesPartOfAWriteLosesNothing) {
  std::string text;
  for (int i = 0; i < 50; ++i) text += "Board \xB3 \xDA\xC4\xC4\xBF caf\x82 \r\n";
  // Cut inside the glyphs' bytes: the rest of a glyph follows in the next write.
  for (const std::size_t room : {1u, 2u, 5u, 64u}) {
    SCOPED_TRACE(room);
    EXPECT_EQ(Filtered(text, {40}, room), Reference(text));
  }
}

TEST(Utf8Filter, AnAutomaticLineSendsTheBytesAsTheyAreUntilTheDoorSays) {
  auto owned = std::make_unique<Transport>();
  Transport& transport = *owned;
  const std::unique_ptr<HostEndpoint> filter = MakeUtf8Filter(std::move(owned), true);
  const std::string box = "\xC9\xCD\xBB";
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(box.data()),
                                            box.size());
  filter->Send(bytes);
  EXPECT_EQ(transport.got, box);
  filter->SetUtf8(true);
  filter->Send(bytes);
  EXPECT_EQ(transport.got, box + "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97");
}

}  // namespace
