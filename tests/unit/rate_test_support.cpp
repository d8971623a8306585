/*
 * Checks that plot SVG text is well formed in one forward scan, and counts substring hits for the
 * plot tests. XmlProblem keeps a single index `at`, which SkipReference also advances, and a stack
 * of open element names. It returns the first problem found, as text with its byte offset or tag
 * name, or an empty string when the whole text passes.
 */
#include "rate_test_support.h"

#include <cctype>

namespace {

bool IsNameChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_' || c == ':' ||
         c == '.';
}

// At `at` is '&': checks the reference and moves past it.
bool SkipReference(const std::string& xml, size_t& at) {
  // The ';' must come within eight characters of the '&', so a reference name has at most seven
  // characters: "&apos;" passes, "&#12345678;" does not.
  const size_t end = xml.find(';', at);
  if (end == std::string::npos || end - at > 8) return false;
  const std::string name = xml.substr(at + 1, end - at - 1);
  bool ok = name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos";
  // Numeric references need '#' followed by decimal digits only, so a hex form such as "&#x41;" is
  // refused.
  if (!ok && name.size() > 1 && name[0] == '#') {
    ok = true;
    for (size_t i = 1; i < name.size(); ++i)
      ok = ok && std::isdigit(static_cast<unsigned char>(name[i]));
  }
  // The index moves past the ';' whether or not the name was accepted; both callers return at once
  // on false.
  at = end + 1;
  return ok;
}

bool CharacterOk(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  // Bytes from 0x80 up pass, so UTF-8 text is accepted byte by byte.
  return u >= 0x20 || c == '\n' || c == '\t' || c == '\r';
}

}  // namespace

std::string XmlProblem(const std::string& xml) {
  size_t at = 0;
  // An optional declaration is skipped up to its "?>" without checking what is inside it.
  if (xml.compare(0, 5, "<?xml") == 0) {
    at = xml.find("?>");
    if (at == std::string::npos) return "the XML declaration does not end";
    at += 2;
  }
  std::vector<std::string> open;
  bool rootSeen = false;
  while (at < xml.size()) {
    const char c = xml[at];
    if (!CharacterOk(c)) return "control character at " + std::to_string(at);
    if (c == '&') {
      if (!SkipReference(xml, at)) return "bad reference at " + std::to_string(at);
      continue;
    }
    if (c == '>') return "stray '>' at " + std::to_string(at);
    if (c != '<') {
      // Non-space text is refused whenever no element is open, after the root closes as well as
      // before it.
      if (open.empty() && !std::isspace(static_cast<unsigned char>(c))) {
        return "text outside the root at " + std::to_string(at);
      }
      ++at;
      continue;
    }
    ++at;
    const bool closing = at < xml.size() && xml[at] == '/';
    if (closing) ++at;
    const size_t nameStart = at;
    while (at < xml.size() && IsNameChar(xml[at])) ++at;
    const std::string name = xml.substr(nameStart, at - nameStart);
    // Comments, DOCTYPE and CDATA start with "<!" and so are reported here as a tag without a
    // name.
    if (name.empty()) return "tag without a name at " + std::to_string(nameStart);
    if (closing) {
      while (at < xml.size() && std::isspace(static_cast<unsigned char>(xml[at]))) ++at;
      if (at >= xml.size() || xml[at] != '>') return "bad closing tag </" + name;
      ++at;
      // A closing tag must match the innermost open one: "<a><b></a>" fails here.
      if (open.empty() || open.back() != name) return "</" + name + "> closes nothing open";
      open.pop_back();
      continue;
    }
    if (open.empty() && rootSeen) return "a second root element <" + name;
    rootSeen = true;
    // Attributes: name="value" or name='value'.
    for (;;) {
      while (at < xml.size() && std::isspace(static_cast<unsigned char>(xml[at]))) ++at;
      if (at >= xml.size()) return "<" + name + " does not end";
      if (xml[at] == '>') {
        ++at;
        open.push_back(name);
        break;
      }
      // A self-closing tag is never pushed, so it needs no closing tag.
      if (xml.compare(at, 2, "/>") == 0) {
        at += 2;
        break;
      }
      const size_t attributeStart = at;
      while (at < xml.size() && IsNameChar(xml[at])) ++at;
      if (at == attributeStart) return "bad attribute in <" + name;
      if (at >= xml.size() || xml[at] != '=') return "attribute without '=' in <" + name;
      ++at;
      if (at >= xml.size() || (xml[at] != '"' && xml[at] != '\''))
        return "unquoted attribute in <" + name;
      const char quote = xml[at++];
      while (at < xml.size() && xml[at] != quote) {
        if (xml[at] == '<') return "'<' in an attribute of <" + name;
        if (!CharacterOk(xml[at])) return "control character in an attribute of <" + name;
        if (xml[at] == '&') {
          if (!SkipReference(xml, at)) return "bad reference in an attribute of <" + name;
          continue;
        }
        ++at;
      }
      if (at >= xml.size()) return "attribute does not end in <" + name;
      ++at;
    }
  }
  if (!rootSeen) return "no root element";
  if (!open.empty()) return "<" + open.back() + "> is not closed";
  return std::string();
}

int32_t CountOf(const std::string& text, const std::string& needle) {
  int32_t count = 0;
  for (size_t at = text.find(needle); at != std::string::npos;
       at = text.find(needle, at + needle.size())) {
    ++count;
  }
  return count;
}
