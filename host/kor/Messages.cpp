/*
 * Looks texts up by key in a list of "key|text" lines, scanning from the top on each call; both
 * forms of Msg and HasMsg rest on Find.
 */
#include "Messages.h"

#include "DefValue.h"
#include "Sysutils.h"

namespace {
TComponent* make(TComponent* owner) { return new TMessages(owner); }
}  // namespace

const TClassInfo& TMessages::StaticClassInfo() {
  static TClassInfo info = [] {
    TClassInfo i("TMessages", &TComponent::StaticClassInfo(), make);
    i.Prop<TMessages>("Messages", &TMessages::Messages, &TMessages::SetMessages);
    return i;
  }();
  return info;
}

namespace {
const Classes::ClassRegistration reg(&TMessages::StaticClassInfo());
}

TMessages::TMessages(TComponent* AOwner) : TComponent(AOwner) {}

// Lines without a bar are skipped. The pointer leads into messages_, so it holds only until the
// list changes.
const std::string* TMessages::Find(const std::string& key) const {
  for (const std::string& line : messages_.Items()) {
    size_t bar = line.find('|');
    if (bar == std::string::npos) continue;
    if (Sysutils::SameText(line.substr(0, bar), key)) return &line;
  }
  return nullptr;
}

bool TMessages::HasMsg(const std::string& key) const { return Find(key) != nullptr; }

std::string TMessages::Msg(const std::string& key) const {
  const std::string* line = Find(key);
  if (!line) return key;
  // Find returns only lines that hold a bar, so this search cannot fail.
  return line->substr(line->find('|') + 1);
}

std::string TMessages::Msg(const std::string& key, const std::vector<std::string>& args) const {
  return Sysutils::Format(Msg(key), args);
}
