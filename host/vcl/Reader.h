#pragma once
// The form-definition reader: parses the text format (docs/form-definitions.md)
// and applies it to a component through the class registry.
#include <string>
#include <string_view>
#include <vector>

#include "DefValue.h"

// One component block of a definition.
struct TDefComponent {
  enum class Mode { Object, Inherited };
  Mode mode = Mode::Object;
  std::string name, className;
  int childPos = -1;  // "[n]": place among the parent's children
  std::vector<TDefProperty> props;
  std::vector<TDefComponent> children;
  int line = 0, col = 0;
};

namespace Reader {
// How deep blocks may nest: far more than any form or report needs, and
// little enough that reading, applying and freeing stay well inside the stack.
inline constexpr int kMaxNesting = 64;
// How deep collections may nest inside values ("< item X = < item ..."):
// the same bound, counted apart from the blocks around them.
inline constexpr int kMaxValueNesting = 64;
// The most bytes a definition may have, form or report: room for a form of
// a hundred thousand components (about 20 MB), a thousand times the largest
// the host has, and little enough that reading one stays within a few
// hundred megabytes.
inline constexpr size_t kMaxDefinitionBytes = 32u << 20;
// The most bytes one quoted text may have: a caption, a line of SQL.
inline constexpr size_t kMaxStringBytes = 64u << 10;

// Raises EReadError when a definition of this many bytes is refused unread.
void CheckDefinitionSize(size_t bytes);

// Parses a whole definition; raises EReadError with line and column.
TDefComponent Parse(std::string_view text);

// Applies a parsed root block to root: the root's own properties, the
// overrides of inherited components, and new components created through the
// registry, owned by root. References and event bindings are resolved after
// every component exists. Raises EReadError with the position at fault.
void Apply(TComponent& root, const TDefComponent& def);

// Reads every definition of root's class chain, base first, each found as
// the resource named after the class in upper case; binds the published
// fields; then calls Loaded on every component and the root last.
void ReadRoot(TComponent& root);
}  // namespace Reader
