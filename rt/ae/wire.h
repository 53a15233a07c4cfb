#pragma once

// The wire form of events and replies on the per-user sockets. Not for
// programs; rt/ae's sender and server use it, and docs/platform.md
// describes it.
//
//   frame   = u32 length, big-endian; then `length` bytes of body (at most
//             MAX_FRAME bytes)
//   request = "AEq1", str class, str id, str target, i32 timeout seconds,
//             u32 count, count x (str keyword, desc)
//   reply   = "AEr1", i32 error number, str error text, desc direct object
//   desc    = u8 kind, str type, then by kind:
//               0 scalar: str data (bytes as the descriptor holds them)
//               1 list:   u32 count, count x desc
//               2 record: u32 count, count x (str key, desc)
//   str     = u32 length, big-endian; that many bytes
//   u32/i32 = 4 bytes, big-endian
// Descriptors nest at most MAX_DEPTH deep. A body with bytes left over, a
// length past its end, an unknown kind or too deep a nesting is malformed.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "rt/ae/appleevent.h"
#include "rt/core/result.h"

namespace rt::detail {

inline constexpr std::uint32_t MAX_FRAME = 16u * 1024u * 1024u;
inline constexpr int MAX_DEPTH = 32;

inline constexpr std::size_t FRAME_HEADER = 4;

// The frame around a body: its 4-byte length, then the body.
std::string frame(std::string_view body);

// The body length a frame's header gives; `bytes` holds at least the header.
std::uint32_t frameLength(std::string_view bytes);

std::string encodeRequest(const AppleEvent& event);
Result<AppleEvent> decodeRequest(std::string_view body);

std::string encodeReply(const AppleEventReply& reply);
Result<AppleEventReply> decodeReply(std::string_view body);

} // namespace rt::detail
