/*
 * Turns a list of keys into one string and back. Encoding escapes each key before joining, and
 * decoding splits on the bars before unescaping, so an escaped bar is never taken for a separator.
 */
#include "Listas.h"

namespace Listas {

std::string EncodeKey(const std::string& key) {
  std::string out;
  out.reserve(key.size());
  for (char c : key) {
    // The escape sign is itself escaped, so a key holding the text "%7C" travels as "%257C" and
    // comes back unchanged.
    if (c == '%')
      out += "%25";
    else if (c == '|')
      out += "%7C";
    else
      out += c;
  }
  return out;
}

// Every "%" of an encoded key starts one of the two escapes, so a single left
// to right pass is unambiguous; anything else after a "%" is kept as written.
std::string DecodeKey(const std::string& encoded) {
  std::string out;
  out.reserve(encoded.size());
  for (size_t i = 0; i < encoded.size(); ++i) {
    if (encoded[i] == '%' && i + 2 < encoded.size()) {
      std::string esc = encoded.substr(i + 1, 2);
      if (esc == "25") {
        out += '%';
        // Steps past the whole escape, so the "%" just produced is not read again with what
        // follows.
        i += 2;
        continue;
      }
      if (esc == "7C" || esc == "7c") {
        out += '|';
        i += 2;
        continue;
      }
    }
    out += encoded[i];
  }
  return out;
}

std::string EncodeKeyList(const std::vector<std::string>& keys) {
  if (keys.empty()) return {};
  std::string out = "|";
  for (const auto& k : keys) {
    out += EncodeKey(k);
    out += '|';
  }
  return out;
}

std::vector<std::string> DecodeKeyList(const std::string& list) {
  std::vector<std::string> keys;
  if (list.empty()) return keys;
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t bar = list.find('|', start);
    if (bar == std::string::npos) {
      parts.push_back(list.substr(start));
      break;
    }
    parts.push_back(list.substr(start, bar - start));
    start = bar + 1;
  }
  size_t first = 0, last = parts.size();
  if (parts.size() > 1 && parts.front().empty()) ++first;
  // Keeps at least one part: "||" splits into three empty parts and ends as one empty key.
  if (last - first > 1 && parts.back().empty()) --last;
  for (size_t i = first; i < last; ++i) keys.push_back(DecodeKey(parts[i]));
  return keys;
}

}  // namespace Listas
