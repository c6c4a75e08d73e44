/*
 * One mutex-guarded table maps names to embedded bytes; Registration objects fill and empty it,
 * lookups read it.
 */
#include "Resources.h"

#include <map>
#include <mutex>

namespace Resources {
namespace {
struct Table {
  std::mutex m;
  std::map<std::string, std::string_view> items;
};
// Built on first use, so static Registrations can run in any initialization order.
Table& table() {
  static Table t;
  return t;
}
}  // namespace

Registration::Registration(const char* name, const char* data, std::size_t size) : name_(name) {
  auto& t = table();
  std::lock_guard g(t.m);
  // Keeps a view, not a copy; a repeated name replaces the earlier entry.
  t.items[name_] = std::string_view(data, size);
}

Registration::~Registration() {
  auto& t = table();
  std::lock_guard g(t.m);
  t.items.erase(name_);
}

std::optional<std::string_view> Find(const std::string& name) {
  auto& t = table();
  std::lock_guard g(t.m);
  auto it = t.items.find(name);
  if (it == t.items.end()) return std::nullopt;
  // The view outlasts the lock but not the owning library's data.
  return it->second;
}

std::vector<std::string> Names() {
  auto& t = table();
  std::lock_guard g(t.m);
  std::vector<std::string> r;
  for (auto& [k, v] : t.items) r.push_back(k);
  return r;
}

}  // namespace Resources
