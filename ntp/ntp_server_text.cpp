// ParseNtpServer (ntp/ntp_session.h): the text of ntp=.
#include <cctype>

#include "ntp/ntp_session.h"

namespace {

bool ParsePort(const std::string& digits, uint16_t* port, std::string& why) {
  if (digits.empty()) {
    why = "no port after ':'";
    return false;
  }
  unsigned long value = 0;
  for (char c : digits) {
    if (!std::isdigit(static_cast<unsigned char>(c))) {
      why = "the port '" + digits + "' is not a number";
      return false;
    }
    value = value * 10 + static_cast<unsigned long>(c - '0');
    // Stopping once past 65535 keeps a long digit string from overflowing; the range check below
    // then reports it, so "70000" fails.
    if (value > 65535) break;
  }
  if (value == 0 || value > 65535) {
    why = "the port " + digits + " is not one of 1 to 65535";
    return false;
  }
  *port = static_cast<uint16_t>(value);
  return true;
}

bool GoodHost(const std::string& host, std::string& why) {
  if (host.empty()) {
    why = "no server name";
    return false;
  }
  for (char c : host) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Space, control bytes, DEL, brackets and '/' are refused; anything else, including ':' inside
    // an IPv6 literal, passes.
    if (u <= 0x20 || u == 0x7F || c == '[' || c == ']' || c == '/') {
      why = "'" + host + "' is not a server name or address";
      return false;
    }
  }
  return true;
}

}  // namespace

bool ParseNtpServer(const std::string& text, NtpServerAddress* out, std::string& why) {
  NtpServerAddress address;
  address.text = text;
  std::string portText;
  bool hasPort = false;
  if (!text.empty() && text[0] == '[') {
    const size_t close = text.find(']');
    if (close == std::string::npos) {
      why = "the '[' of an IPv6 address is not closed";
      return false;
    }
    address.host = text.substr(1, close - 1);
    const std::string rest = text.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') {
        why = "'" + rest + "' after ']' (expected ':PORT')";
        return false;
      }
      hasPort = true;
      portText = rest.substr(1);
    }
    // Empty brackets pass this test but GoodHost then refuses the empty host.
    if (!address.host.empty() && address.host.find(':') == std::string::npos) {
      why = "'" + address.host + "' in brackets is not an IPv6 address";
      return false;
    }
  } else {
    const size_t first = text.find(':');
    // Exactly one colon splits HOST:PORT: "pool:4123" gives host "pool", port 4123, while "::1"
    // has two and becomes the whole host with the default port 123.
    if (first != std::string::npos && text.find(':', first + 1) == std::string::npos) {
      address.host = text.substr(0, first);
      hasPort = true;
      portText = text.substr(first + 1);
    } else {
      // No colon, or several: a bare IPv6 literal, which takes the default port.
      address.host = text;
    }
  }
  if (!GoodHost(address.host, why)) return false;
  // Without a colon the port keeps NtpServerAddress's default.
  if (hasPort && !ParsePort(portText, &address.port, why)) return false;
  *out = address;
  return true;
}
