#include <filesystem>
#include <memory>

#include "Adoibquery.h"
#include "Classes.h"
#include "Controls.h"
#include "Forms.h"
#include "Inspect.h"
#include "Loader.h"
#include "Messages.h"

namespace HostApp {

namespace {
std::string Field(int v, bool has) { return has ? std::to_string(v) : "-"; }

void PrintLines(std::ostream& out, const char* what, const TStringList& l) {
  out << "    " << what << ":\n";
  for (const auto& s : l.Items()) out << "      " << s << "\n";
}

void PrintComponent(std::ostream& out, TComponent& c) {
  auto* ctl = dynamic_cast<TControl*>(&c);
  auto* win = dynamic_cast<TWinControl*>(&c);
  TComponent* parent = c.GetParentComponent();
  out << (c.Name().empty() ? "(sem nome)" : c.Name()) << " " << c.ClassInfo().Name() << " "
      << (parent ? (parent->Name().empty() ? parent->ClassInfo().Name() : parent->Name()) : "-") << " "
      << Field(ctl ? ctl->Left() : 0, ctl) << " " << Field(ctl ? ctl->Top() : 0, ctl) << " "
      << Field(ctl ? ctl->Width() : 0, ctl) << " " << Field(ctl ? ctl->Height() : 0, ctl) << " "
      << Field(win ? win->TabOrder() : 0, win) << "\n";
}

void PrintDetails(std::ostream& out, TComponent& c) {
  static const char* geometry[] = {"Left", "Top", "Width", "Height", "TabOrder"};
  bool any = false;
  auto head = [&] {
    if (!any) out << "  " << (c.Name().empty() ? c.ClassInfo().Name() : c.Name()) << ":\n";
    any = true;
  };
  for (const auto& [prop, text] : c.DefinedProperties()) {
    if (std::find(std::begin(geometry), std::end(geometry), prop) != std::end(geometry)) continue;
    head();
    out << "    " << prop << " = " << text << "\n";
  }
  if (auto* m = dynamic_cast<TMessages*>(&c); m && m->Messages().Count()) {
    head();
    PrintLines(out, "Messages", m->Messages());
  }
  if (auto* q = dynamic_cast<TADOIBQuery*>(&c)) {
    head();
    PrintLines(out, "SQL", q->SQL());
    PrintLines(out, "SQL_IB", q->SQL_IB());
  }
}

// The form and then everything it owns, in the order created: the
// definitions' order, base first.
void Collect(TComponent& c, std::vector<TComponent*>& all) {
  all.push_back(&c);
  for (int i = 0; i < c.ComponentCount(); ++i) Collect(*c.Components(i), all);
}

// Builds a form of a registered class the way the application object does,
// owned by the application.
TCustomForm* CreateFormOfClass(const std::string& name) {
  const TClassInfo* info = Classes::FindClass(name);
  if (!info || !info->InheritsFrom("TCustomForm") || !info->CanCreate())
    throw EPackageError("A classe de formulário '" + name + "' não está registrada.");
  std::unique_ptr<TComponent> c(info->Create(Application));
  auto* f = dynamic_cast<TCustomForm*>(c.get());
  if (!f) throw EPackageError("A classe '" + name + "' não é um formulário.");
  f->SetLoading(true);
  ReadComponentDefinitions(*f);
  c.release();
  return f;
}
}  // namespace

void PrintForm(std::ostream& out, TComponent& form) {
  std::vector<TComponent*> all;
  Collect(form, all);
  out << "Componentes (nome classe pai esquerda topo largura altura ordem):\n";
  for (TComponent* c : all) PrintComponent(out, *c);
  out << "Propriedades:\n";
  for (TComponent* c : all) PrintDetails(out, *c);
}

int InspectForm(std::ostream& out, int argc, char** argv, const std::string& module, const std::string& formClass,
                const std::string& database) {
  Forms::InitApplication(argc, argv);
  // TODO(data module): open `database` in the host data module dtmDBGeral
  // before the form is created, once the data module is in the host.
  (void)database;
  int rc = 0;
  {
    auto exe = std::filesystem::canonical("/proc/self/exe").parent_path().string();
    TPackageModule m(module, {exe});
    TCustomForm* f = CreateFormOfClass(formClass);
    PrintForm(out, *f);
    delete f;
    m.Unload();
  }
  Forms::DoneApplication();
  return rc;
}

}  // namespace HostApp
