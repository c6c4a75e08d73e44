#pragma once
// A client library that only some runs need (an engine's client, the
// spreadsheet writer), opened the first time one of its functions is called
// instead of by the loader at start: every library linked in is mapped and
// relocated before main, whether the run uses it or not, and these bring
// dozens of their own (TLS, Kerberos, LDAP). A unit declares the functions it
// calls with RTL_LAZY_FUNCTION in its own namespace; the calls there keep
// their plain names and find the declaration before the C header's.
#include <dlfcn.h>

#include <string>
#include <utility>

#include "System.h"

namespace Rtl {

// The address of name in the library of that soname, opened on first use
// and kept open. A library or function that is missing raises Exception.
inline void* LazySymbol(const char* soname, const char* name) {
  void* lib = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* err = dlerror();
    throw Exception(std::string("Não foi possível carregar a biblioteca '") + soname + "': " +
                    (err ? err : "erro desconhecido"));
  }
  void* sym = dlsym(lib, name);
  if (!sym) throw Exception(std::string("A biblioteca '") + soname + "' não tem a função '" + name + "'");
  return sym;
}

}  // namespace Rtl

// Declares name, with the C header's signature, as a function of the
// library soname that is resolved on its first call. It is an object, not a
// function, so that no argument of a C struct type brings the header's own
// declaration back in by argument-dependent lookup; and it is each file's
// own (an unnamed namespace), so that the address it keeps is no symbol the
// loader must keep unique, which would keep a package mapped after it is
// unloaded.
#define RTL_LAZY_FUNCTION(soname, name) RTL_LAZY_FUNCTION_IN(soname, , name)
// The same for a function the C header declares in a namespace of its own.
#define RTL_LAZY_FUNCTION_IN(soname, ns, name)                                                        \
  namespace {                                                                                         \
  struct TLazy_##name {                                                                               \
    template <class... A>                                                                             \
    decltype(auto) operator()(A&&... a) const {                                                       \
      static const auto fn = reinterpret_cast<decltype(&ns::name)>(::Rtl::LazySymbol(soname, #name)); \
      return fn(std::forward<A>(a)...);                                                               \
    }                                                                                                 \
  };                                                                                                  \
  constexpr TLazy_##name name{};                                                                      \
  }
