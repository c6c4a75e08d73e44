#pragma once
// Building blocks for a form class's type information: its published fields
// and its published event handlers. Each instance stays private to the
// package that uses it, so a module exports only what it means to.
#include <any>

#include "Classes.h"

// The field C::*member receives the component of that name, when it is a T.
template <class C, class T>
[[gnu::visibility("hidden")]] TFieldInfo PublishedField(const char* name, const char* className, T* C::*member) {
  return {name, className, [member](TComponent& self, TComponent* c) {
            auto* t = dynamic_cast<T*>(c);
            if (!t) return false;
            static_cast<C&>(self).*member = t;
            return true;
          }};
}

// A TNotifyEvent handler. Through a pointer to a virtual member the binding
// reaches a derived class's override too.
template <class C, void (C::*M)(TObject*)>
[[gnu::visibility("hidden")]] TMethodInfo PublishedNotify(const char* name) {
  return {name, "TNotifyEvent", [](TComponent& self) -> std::any {
            auto* f = static_cast<C*>(&self);
            return TNotifyEvent([f](TObject* s) { (f->*M)(s); });
          }};
}

// A handler of any other event type: make(self) builds the bound event.
template <class C, class Event, class Make>
[[gnu::visibility("hidden")]] TMethodInfo PublishedMethod(const char* name, const char* signature, Make make) {
  return {name, signature, [make](TComponent& self) -> std::any { return Event(make(static_cast<C*>(&self))); }};
}
