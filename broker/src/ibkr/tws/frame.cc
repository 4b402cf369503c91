/*
 * Encodes outgoing TWS messages as NUL-terminated fields behind a 4-byte big-endian length, and
 * cuts an incoming byte stream back into field lists. FrameWriter accumulates the payload and
 * frame() prepends length_prefix of its size. FrameDecoder appends fed bytes to buffer_, moves
 * consumed_ past each whole frame that next returns, and keeps the first failure in error_ so that
 * every later call reports it again.
 */
#include "broker/src/ibkr/tws/frame.h"

#include <charconv>

namespace tessarin::broker::tws {

FrameWriter& FrameWriter::add(std::string_view field) {
  payload_.append(field);
  payload_.push_back('\0');
  return *this;
}

FrameWriter& FrameWriter::add(int64_t value) { return add(std::to_string(value)); }

FrameWriter& FrameWriter::add_double(double value) {
  char buf[32];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  return add(std::string_view(buf, static_cast<size_t>(end - buf)));
}

// Most significant byte first: a size of 300 gives the bytes 00 00 01 2C.
std::string length_prefix(uint32_t size) {
  std::string out(4, '\0');
  out[0] = static_cast<char>((size >> 24) & 0xFF);
  out[1] = static_cast<char>((size >> 16) & 0xFF);
  out[2] = static_cast<char>((size >> 8) & 0xFF);
  out[3] = static_cast<char>(size & 0xFF);
  return out;
}

std::string FrameWriter::frame() const {
  return length_prefix(static_cast<uint32_t>(payload_.size())) + payload_;
}

DecodeStep FrameDecoder::next(std::vector<std::string>& fields, std::string& error) {
  if (!error_.empty()) {
    error = error_;
    return DecodeStep::kError;
  }
  const auto fail = [&](std::string why) {
    error_ = std::move(why);
    error = error_;
    return DecodeStep::kError;
  };
  if (pending() < 4) return DecodeStep::kNeedMore;
  const auto* head = reinterpret_cast<const unsigned char*>(buffer_.data() + consumed_);
  const uint32_t size = (uint32_t{head[0]} << 24) | (uint32_t{head[1]} << 16) | (uint32_t{head[2]} << 8) | head[3];
  if (size == 0) return fail("empty frame");
  if (size > kMaxPayload) return fail("frame length " + std::to_string(size) + " exceeds the limit");
  if (pending() < 4 + size_t{size}) return DecodeStep::kNeedMore;
  const std::string_view payload(buffer_.data() + consumed_ + 4, size);
  // This check also means every find in the loop below hits a terminator, so end is never npos; a
  // payload of a single NUL yields exactly one empty field.
  if (payload.back() != '\0') return fail("frame does not end with a field terminator");
  fields.clear();
  size_t start = 0;
  // Example: a payload "ab\0c\0" of size 5 yields the fields "ab" and "c".
  while (start < payload.size()) {
    const size_t end = payload.find('\0', start);
    fields.emplace_back(payload.substr(start, end - start));
    start = end + 1;
  }
  consumed_ += 4 + size_t{size};
  // Drop consumed bytes once they dominate the buffer, keeping appends cheap.
  if (consumed_ > 65536 && consumed_ * 2 > buffer_.size()) {
    buffer_.erase(0, consumed_);
    consumed_ = 0;
  }
  return DecodeStep::kMessage;
}

}  // namespace tessarin::broker::tws
