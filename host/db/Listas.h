#pragma once
// The branch-list string that the list search writes and the report queries
// read: "" for no key, otherwise "|k1|k2|...|". Inside a key "%" is written
// "%25" and "|" is written "%7C", so a key never holds the separator.
#include <string>
#include <vector>

namespace Listas {

std::string EncodeKey(const std::string& key);
std::string DecodeKey(const std::string& encoded);

std::string EncodeKeyList(const std::vector<std::string>& keys);
// Lenient about the outer separators: "|a|b|", "a|b" and "|a|b" all give
// {a, b}; "" gives no key, "||" one empty key.
std::vector<std::string> DecodeKeyList(const std::string& list);

}  // namespace Listas
