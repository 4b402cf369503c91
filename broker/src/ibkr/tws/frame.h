// Framing of the TWS API socket protocol. After the handshake prefix every
// message, in both directions, is a 4-byte big-endian payload length followed
// by the payload: ASCII fields, each terminated by one NUL byte.
//
// The decoder is the one place untrusted bytes from the network are cut into
// messages: it accepts any byte sequence, never reads past what it was given,
// and reports a malformed frame as an error instead of guessing.
#ifndef TESSARIN_BROKER_IBKR_TWS_FRAME_H_
#define TESSARIN_BROKER_IBKR_TWS_FRAME_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tessarin::broker::tws {

// The largest payload the official clients accept (16 MiB - 1); anything larger
// is a corrupt stream, not a message.
inline constexpr uint32_t kMaxPayload = 0xFFFFFF;

// Builds one outgoing message field by field.
class FrameWriter {
 public:
  FrameWriter& add(std::string_view field);
  FrameWriter& add(int64_t value);
  FrameWriter& add_bool(bool value) { return add(value ? "1" : "0"); }
  // Shortest round-trip decimal text, as the official Python client writes it.
  FrameWriter& add_double(double value);

  // The length prefix and the payload.
  std::string frame() const;
  const std::string& payload() const { return payload_; }

 private:
  std::string payload_;
};

// The 4-byte big-endian length prefix of `size`.
std::string length_prefix(uint32_t size);

enum class DecodeStep { kMessage, kNeedMore, kError };

// Cuts a byte stream into messages. Feed bytes as they arrive, then call `next`
// until it asks for more.
class FrameDecoder {
 public:
  void feed(std::string_view bytes) { buffer_.append(bytes); }

  // kMessage with `fields` set (the trailing terminator dropped), kNeedMore
  // when no whole frame is buffered, or kError with `error` set. After an error
  // the stream is unusable and every later call returns kError again.
  DecodeStep next(std::vector<std::string>& fields, std::string& error);

  // Bytes received but not yet cut into a message.
  size_t pending() const { return buffer_.size() - consumed_; }

 private:
  std::string buffer_;
  size_t consumed_ = 0;
  std::string error_;
};

}  // namespace tessarin::broker::tws

#endif  // TESSARIN_BROKER_IBKR_TWS_FRAME_H_
