#pragma once
// The session token: the credentials of one bridge session, handed to the
// plug-in as clipboard text by a client script:
//   "QLNET1 <8 hex: session id> <64 hex: key> <IPv4 host> <port>"
// Fields are separated by single blanks.
#include <cstdint>
#include <string>
#include <string_view>

#include "net/datagram.h"

namespace net {

inline constexpr std::string_view kTokenPrefix = "QLNET1 ";
// A caught token text is shorter than this (after its line end is cut).
constexpr size_t kTokenTextLimit = 200;

struct SessionToken {
  uint32_t sessionId = 0;
  SessionKey key = {};
  std::string host;  // as written in the token
  uint16_t port = 0;
};

// The whole text must be a token; out changes only on true.
bool ParseSessionToken(std::string_view text, SessionToken& out);

// The text as the clipboard hook sees it: trailing CR and LF cut, then a
// token candidate when it begins with "QLNET1 " and is shorter than 200
// characters. Candidates need not be well formed: a malformed one is kept
// off the clipboard all the same and reported when the session takes it.
bool IsTokenCandidate(std::string_view text);
std::string_view CutLineEnd(std::string_view text);

}  // namespace net
