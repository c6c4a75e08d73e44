#include <algorithm>
#include <memory>

#include "Adoibquery.h"
#include "Classes.h"
#include "CommandLine.h"
#include "Controls.h"
#include "Forms.h"
#include "Inspect.h"
#include "Loader.h"
#include "Messages.h"
#include "ModuleMenu.h"
#include "Settings.h"
#include "DataModule.h"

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
  auto* m = dynamic_cast<TMessages*>(&c);
  auto* q = dynamic_cast<TADOIBQuery*>(&c);
  // A control's geometry is in its table line; a non-visual component's
  // design position is not, so it stays with its other properties.
  const bool control = dynamic_cast<TControl*>(&c) != nullptr;
  for (const auto& [prop, text] : c.DefinedProperties()) {
    if (control && std::find(std::begin(geometry), std::end(geometry), prop) != std::end(geometry)) continue;
    // Lists come line by line below.
    if ((m && prop == "Messages") || (q && (prop == "SQL" || prop == "SQL_IB"))) continue;
    head();
    out << "    " << prop << " = " << text << "\n";
  }
  if (m && m->Messages().Count()) {
    head();
    PrintLines(out, "Messages", m->Messages());
  }
  if (q) {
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
  // What the definitions set is above; here every property as it is now,
  // defaults and what the code changed included.
  out << "Valores atuais:\n";
  for (TComponent* c : all) {
    auto values = Classes::CurrentValues(*c);
    if (values.empty()) continue;
    out << "  " << (c->Name().empty() ? c->ClassInfo().Name() : c->Name()) << ":\n";
    for (const auto& [prop, text] : values) out << "    " << prop << " = " << text << "\n";
  }
}

int InspectForm(std::ostream& out, const Settings::TOverrides& given, const std::string& module,
                const std::string& formClass) {
  Settings::THostSettings settings = Settings::Load(given);
  InitHeadlessApplication();
  {
    // The screens' queries name the host's data module; it opens its
    // connections only when a query first needs them.
    TdtmDBGeral dtm(nullptr);
    if (!settings.database.empty()) dtm.Configure(settings);
    TPackageModule m(module, {PackageDir()});
    {
      std::unique_ptr<TCustomForm> f(CreateFormOfClass(formClass));
      PrintForm(out, *f);
    }
    Application->ProcessMessages();
    m.Unload();
  }
  Forms::DoneApplication();
  return 0;
}

}  // namespace HostApp
