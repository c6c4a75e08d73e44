#pragma once
// Named resources embedded in the package that owns them, found by name.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Resources {

// A static of this type registers the data for as long as its library is
// loaded; unloading the library takes the resource away again.
class Registration {
public:
  Registration(const char* name, const char* data, std::size_t size);
  ~Registration();
  Registration(const Registration&) = delete;
  Registration& operator=(const Registration&) = delete;

private:
  std::string name_;
};

std::optional<std::string_view> Find(const std::string& name);
std::vector<std::string> Names();

}  // namespace Resources
