// The telnet and UTF-8 filters. Each holds what it has converted but not yet handed on,
// so a transport that takes part of a write loses nothing.
#include "platform/linux/line/filters.h"

#include <libtelnet.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "platform/linux/vt/cp437.h"
#include "platform/linux/vt/utf8_decoder.h"

namespace {

// Leaves what a resize adds unset: the UTF-8 conversion sizes the held output for the most a
// write can become and fills only what it uses.
template <typename T>
struct UnsetAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnsetAllocator<U>;
  };
  UnsetAllocator() = default;
  template <typename U>
  explicit UnsetAllocator(const UnsetAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* at) noexcept {
    ::new (static_cast<void*>(at)) U;
  }
  template <typename U, typename... Args>
  void construct(U* at, Args&&... args) {
    ::new (static_cast<void*>(at)) U(std::forward<Args>(args)...);
  }
};

// The shared part: converted output held back, converted input waiting to be taken.
class Filter : public HostEndpoint {
 public:
  explicit Filter(std::unique_ptr<HostEndpoint> inner) : inner_(std::move(inner)) {}
  std::string Open() override { return inner_->Open(); }
  std::size_t Send(std::span<const std::uint8_t> bytes) override {
    if (!Push() && !inner_->HungUp()) return 0;  // the transport is full: CTS down
    Convert(bytes);
    Push();
    return bytes.size();
  }
  std::size_t Receive(std::span<std::uint8_t> into) override {
    if (input_.size() < into.size()) {
      // No more than fits: what is left stays in the transport, where the idle wait still
      // sees it. Decoding makes at most one byte more than it reads (a UTF-8 sequence cut
      // short gives "?" before the byte that cut it), so one place is kept for that.
      std::uint8_t raw[512];
      const std::size_t room = into.size() - input_.size();
      const std::size_t want = std::min(sizeof raw, room > 1 ? room - 1 : room);
      const std::size_t got = inner_->Receive(std::span<std::uint8_t>(raw, want));
      Decode(std::span<const std::uint8_t>(raw, got));
      Push();  // answers to the caller's negotiation
    }
    const std::size_t n = std::min(into.size(), input_.size());
    std::copy_n(input_.begin(), n, into.begin());
    input_.erase(input_.begin(), input_.begin() + static_cast<std::ptrdiff_t>(n));
    return n;
  }
  bool Carrier() override { return inner_->Carrier(); }
  bool ClearToSend() override { return inner_->ClearToSend(); }
  void SetLine(const LineSettings& line) override { inner_->SetLine(line); }
  void SetModemControl(bool dtr, bool rts) override { inner_->SetModemControl(dtr, rts); }
  bool AsksForUtf8() const override { return inner_->AsksForUtf8(); }
  void SetUtf8(bool utf8) override { inner_->SetUtf8(utf8); }
  std::size_t HandOverSize() const override { return inner_->HandOverSize(); }
  int WaitFd() const override { return inner_->WaitFd(); }
  int WriteFd() const override { return inner_->WriteFd(); }
  bool HungUp() const override { return inner_->HungUp(); }
  void Drain(int milliseconds) override {
    Push();
    inner_->Drain(milliseconds);
  }

 protected:
  virtual void Convert(std::span<const std::uint8_t> bytes) = 0;
  virtual void Decode(std::span<const std::uint8_t> bytes) = 0;
  void Output(const std::uint8_t* bytes, std::size_t size) {
    output_.insert(output_.end(), bytes, bytes + size);
  }
  // Room for up to size bytes at the end of the held output, then how many were used.
  std::uint8_t* OutputRoom(std::size_t size) {
    const std::size_t held = output_.size();
    output_.resize(held + size);
    return output_.data() + held;
  }
  void OutputUsed(const std::uint8_t* room, std::size_t used) {
    output_.resize(static_cast<std::size_t>(room - output_.data()) + used);
  }
  void Input(std::uint8_t byte) { input_.push_back(byte); }
  // Hands on what is held; true when nothing is left.
  bool Push() {
    if (output_.empty()) return true;
    const std::size_t taken = inner_->Send(output_);
    output_.erase(output_.begin(), output_.begin() + static_cast<std::ptrdiff_t>(taken));
    return output_.empty();
  }
  std::unique_ptr<HostEndpoint> inner_;

 private:
  std::vector<std::uint8_t, UnsetAllocator<std::uint8_t>> output_;
  std::deque<std::uint8_t> input_;
};

// What each byte goes out as: below 128 the byte itself (control bytes too: ESC, CR, LF,
// BEL stay controls), above it the UTF-8 bytes of its code page 437 glyph, at most three as
// every glyph lies below U+10000. Each entry holds them in its first three bytes and their
// number in the fourth; built once.
const std::array<std::array<std::uint8_t, 4>, 256> Utf8Out = [] {
  std::array<std::array<std::uint8_t, 4>, 256> table{};
  for (std::size_t c = 0; c < 256; ++c) {
    std::string utf8;
    if (c < 0x80)
      utf8.push_back(static_cast<char>(c));
    else
      AppendUtf8(utf8, Cp437Glyph(static_cast<std::uint8_t>(c)));
    std::copy(utf8.begin(), utf8.end(), table[c].begin());
    table[c][3] = static_cast<std::uint8_t>(utf8.size());
  }
  return table;
}();

// Sixteen bytes that are all below 128, which go out as they are.
bool AllAscii(const std::uint8_t* at) {
  std::uint64_t words[2];
  std::memcpy(words, at, sizeof words);
  return ((words[0] | words[1]) & 0x8080808080808080ULL) == 0;
}

// One byte through the table: four bytes stored in one go, as many kept as the glyph has.
std::uint8_t* PutUtf8(std::uint8_t* out, std::uint8_t c) {
  const std::array<std::uint8_t, 4>& entry = Utf8Out[c];
  std::memcpy(out, entry.data(), entry.size());
  return out + entry[3];
}

class Utf8Filter final : public Filter {
 public:
  // An automatic filter converts nothing until the door has asked the caller's terminal.
  Utf8Filter(std::unique_ptr<HostEndpoint> inner, bool automatic)
      : Filter(std::move(inner)), asking_(automatic), on_(!automatic) {}
  bool AsksForUtf8() const override { return asking_; }
  void SetUtf8(bool utf8) override {
    if (!asking_) return;  // the setting said ",utf8": that stands
    asking_ = false;
    on_ = utf8;
  }

 private:
  void Convert(std::span<const std::uint8_t> bytes) override {
    if (!on_) {
      Output(bytes.data(), bytes.size());
      return;
    }
    // Into the held output in place: sixteen ASCII bytes are copied whole, any other
    // sixteen go through the table without a branch per byte.
    std::uint8_t* const start = OutputRoom(bytes.size() * 3 + 1);  // the last store's fourth byte
    std::uint8_t* out = start;
    const std::uint8_t* at = bytes.data();
    const std::uint8_t* const end = at + bytes.size();
    for (; end - at >= 16; at += 16) {
      if (AllAscii(at)) {
        std::memcpy(out, at, 16);
        out += 16;
        continue;
      }
      for (int i = 0; i < 16; ++i) out = PutUtf8(out, at[i]);
    }
    for (; at < end; ++at) out = PutUtf8(out, *at);
    OutputUsed(start, static_cast<std::size_t>(out - start));
  }
  void Decode(std::span<const std::uint8_t> bytes) override {
    for (std::uint8_t c : bytes) {
      if (on_)
        DecodeByte(c);
      else
        Input(c);
    }
  }
  // What is not well-formed, or has no code page 437 glyph, comes in as "?".
  void DecodeByte(std::uint8_t c) {
    if (!utf8_.Pending() && c < 0x80) {
      Input(c);
      return;
    }
    switch (utf8_.Feed(c)) {
      case Utf8Decoder::Step::Pending:
        break;
      case Utf8Decoder::Step::Done:
        Input(Cp437FromUnicode(utf8_.CodePoint()).value_or('?'));
        break;
      case Utf8Decoder::Step::Malformed:
        Input('?');
        break;
      case Utf8Decoder::Step::BrokenBefore:  // a sequence cut short, then the byte afresh
        Input('?');
        DecodeByte(c);
        break;
    }
  }
  Utf8Decoder utf8_;
  bool asking_;  // ",auto" and the door has not said yet
  bool on_;
};

const telnet_telopt_t Options[] = {
    {TELNET_TELOPT_ECHO, TELNET_WILL, TELNET_DONT},  // the door echoes what it wants seen
    {TELNET_TELOPT_SGA, TELNET_WILL, TELNET_DO},     // character at a time
    {TELNET_TELOPT_BINARY, TELNET_WILL, TELNET_DO},  // 8-bit code page 437 both ways
    {TELNET_TELOPT_LINEMODE, TELNET_WONT, TELNET_DONT},
    {-1, 0, 0}};

class TelnetFilter final : public Filter {
 public:
  explicit TelnetFilter(std::unique_ptr<HostEndpoint> inner) : Filter(std::move(inner)) {
    telnet_ = telnet_init(Options, &TelnetFilter::OnEvent, 0, this);
  }
  ~TelnetFilter() override { telnet_free(telnet_); }
  std::string Open() override {
    std::string why = Filter::Open();
    if (!why.empty()) return why;
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_ECHO);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_SGA);
    telnet_negotiate(telnet_, TELNET_WILL, TELNET_TELOPT_BINARY);
    telnet_negotiate(telnet_, TELNET_DO, TELNET_TELOPT_BINARY);
    Push();
    return {};
  }

 private:
  static void OnEvent(telnet_t*, telnet_event_t* event, void* self) {
    auto& filter = *static_cast<TelnetFilter*>(self);
    switch (event->type) {
      case TELNET_EV_SEND:
        filter.Output(reinterpret_cast<const std::uint8_t*>(event->data.buffer), event->data.size);
        break;
      case TELNET_EV_DATA:
        filter.Data(reinterpret_cast<const std::uint8_t*>(event->data.buffer), event->data.size);
        break;
      default:
        break;  // negotiation is answered by libtelnet from the option table
    }
  }
  // A telnet Enter, CR NUL or CR LF, goes on as it came: the door's key reading takes it as
  // one Enter, as it does a raw line's.
  void Data(const std::uint8_t* bytes, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) Input(bytes[i]);
  }
  void Convert(std::span<const std::uint8_t> bytes) override {
    telnet_send(telnet_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  void Decode(std::span<const std::uint8_t> bytes) override {
    telnet_recv(telnet_, reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  telnet_t* telnet_ = nullptr;
};

}  // namespace

std::unique_ptr<HostEndpoint> MakeTelnetFilter(std::unique_ptr<HostEndpoint> inner) {
  return std::make_unique<TelnetFilter>(std::move(inner));
}

std::unique_ptr<HostEndpoint> MakeUtf8Filter(std::unique_ptr<HostEndpoint> inner, bool automatic) {
  return std::make_unique<Utf8Filter>(std::move(inner), automatic);
}
