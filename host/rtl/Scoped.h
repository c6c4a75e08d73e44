#pragma once
// A setting of the whole process (where reports are read, where a preview
// goes, which engine runs the queries, what time it is) that is never
// assigned: a run or a test installs a value for a scope, and the value
// before it comes back when the scope ends, however it ends (return, an
// exception, a failed test). Scopes nest; the innermost one is in force.
//
// The value itself lives in the package that owns the setting, behind a
// function returning it, so that every package and screen module loaded in
// the process sees the same one:
//
//   // Foo.h
//   Rtl::TScoped<std::string>& FolderSetting();
//   using TFolderScope = Rtl::TScope<std::string, &FolderSetting>;
//   // Foo.cpp
//   Rtl::TScoped<std::string>& FolderSetting() { static Rtl::TScoped<std::string> s; return s; }
//   // a run or a test
//   const Foo::TFolderScope folder("/srv/reports");
#include <utility>

namespace Rtl {

template <class T>
class TScoped;

template <class T, TScoped<T>& (*Setting)()>
class [[nodiscard]] TScope {
public:
  explicit TScope(T value) : previous_(std::exchange(Setting().value_, std::move(value))) {}
  ~TScope() { Setting().value_ = std::move(previous_); }
  TScope(const TScope&) = delete;
  TScope& operator=(const TScope&) = delete;

private:
  T previous_;
};

template <class T>
class TScoped {
public:
  explicit TScoped(T initial = T()) : value_(std::move(initial)) {}
  const T& Get() const { return value_; }

private:
  template <class U, TScoped<U>& (*)()>
  friend class TScope;
  T value_;
};

}  // namespace Rtl
