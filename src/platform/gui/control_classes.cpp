/*
 * Keeps a process-wide table from class name to factory. Registering a name again replaces its
 * factory, and CreateControlOfClass returns whatever the factory returns, or nullptr for an
 * unknown name.
 */
#include "control_classes.h"

#include <map>

namespace gui {

namespace {
std::map<std::string, ControlFactory>& Classes() {
  // A function-local static makes the map exist before the first registration, even one made
  // during static initialization.
  static std::map<std::string, ControlFactory> classes;
  return classes;
}
}  // namespace

void RegisterControlClass(const std::string& className, ControlFactory factory) {
  Classes()[className] = std::move(factory);
}

QWidget* CreateControlOfClass(const ControlTemplate& tmpl, QWidget* parent) {
  auto it = Classes().find(tmpl.className);
  return it == Classes().end() ? nullptr : it->second(tmpl, parent);
}

}  // namespace gui
