/*
 * Lets the door go on working in code page 437 while the caller's terminal speaks UTF-8 or ASCII.
 * What the door sends is converted by ToLineCharset on its way to the wrapped line. What the
 * caller types is pulled by TakeIn into a queue of finished keys, from which DataWaiting and
 * ReadByte answer. The remaining calls go through to the wrapped line, with the queue counted in
 * where they ask about unread input.
 */
#include "serial/charset_line.h"

namespace {

class CharsetLine : public LineBackend {
 public:
  CharsetLine(std::unique_ptr<LineBackend> line, LineCharset charset)
      : line_(std::move(line)), charset_(charset) {}

  bool Usable() override { return line_->Usable(); }
  bool DataWaiting() override {
    TakeIn();
    return !keys_.empty();
  }
  int ReadByte() override {
    TakeIn();
    if (keys_.empty()) return -1;
    int key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void Send(std::string_view bytes) override { line_->Send(ToLineCharset(bytes, charset_)); }
  bool CarrierLost() override { return line_->CarrierLost(); }
  void FlushInput() override {
    // Decoded keys and a half-read character are input too. A 0xC3 left in the decoder would put a
    // stray "?" before the next plain key.
    keys_.clear();
    utf8_.Reset();
    line_->FlushInput();
  }
  void SetDtr(bool on) override { line_->SetDtr(on); }
  void Close() override { line_->Close(); }
  int PollFd() const override { return line_->PollFd(); }
  bool TakenIn() const override { return !keys_.empty() || line_->TakenIn(); }
  // A key still queued here is unread, even when the wrapped line has nothing left.
  bool ReadToItsEnd() const override { return keys_.empty() && line_->ReadToItsEnd(); }
  LineWatch Watch() const override { return line_->Watch(); }
  void Watched(const LineWatch& seen) override { line_->Watched(seen); }

 private:
  // Reads on until a whole key is in or the line has nothing more; a half-read
  // character waits for the rest of its bytes.
  void TakeIn() {
    while (keys_.empty() && line_->DataWaiting()) {
      int byte = line_->ReadByte();
      if (byte < 0) break;
      if (charset_ == LineCharset::Utf8) {
        utf8_.Feed(static_cast<uint8_t>(byte), keys_);
      } else {
        keys_.push_back(static_cast<uint8_t>(byte));
      }
    }
  }

  std::unique_ptr<LineBackend> line_;
  LineCharset charset_;
  Utf8Keys utf8_;
  std::deque<uint8_t> keys_;
};

}  // namespace

std::string ToLineCharset(std::string_view bytes, LineCharset charset) {
  if (charset == LineCharset::Cp437) return std::string(bytes);
  std::string out;
  // No code page 437 character needs more than three bytes in UTF-8: 0xDB becomes U+2588, which
  // takes three.
  out.reserve(charset == LineCharset::Utf8 ? bytes.size() * 3 : bytes.size());
  for (char c : bytes) {
    auto ch = static_cast<uint8_t>(c);
    if (ch < 128) {
      out += c;
    } else if (charset == LineCharset::Utf8) {
      AppendUtf8(out, Cp437ToUnicode(ch));
    } else {
      out += Cp437ToAscii(ch);
    }
  }
  return out;
}

void Utf8Keys::Feed(uint8_t byte, std::deque<uint8_t>& keys) {
  for (;;) {
    Utf8Decoder::Step step = decoder_.Feed(byte);
    if (step.code == Utf8Decoder::kMore) return;
    int pc = step.code < 0 ? -1 : UnicodeToCp437(static_cast<char32_t>(step.code));
    // A control character typed as such stays one; one reached through a PC glyph does not.
    if (step.code >= 128 && (pc < 32 || pc == 127)) pc = -1;
    keys.push_back(pc < 0 ? '?' : static_cast<uint8_t>(pc));
    // With `again` set, the byte broke off a character without being used up. After 0xC3, an "A"
    // first gives "?" and is then fed once more as itself.
    if (!step.again) return;
  }
}

std::unique_ptr<LineBackend> InCharset(std::unique_ptr<LineBackend> line, LineCharset charset) {
  // A null line comes back as null, because the wrapper's methods dereference it unchecked.
  if (charset == LineCharset::Cp437 || !line) return line;
  return std::make_unique<CharsetLine>(std::move(line), charset);
}
