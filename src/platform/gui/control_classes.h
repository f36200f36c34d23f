// Control classes by name: a template control with "class": "<Name>" is
// made by the factory registered under that name (a multi-line edit of the
// program's own kind, say), instead of the widget of its kind.
#pragma once
#include <functional>
#include <string>

#include "dialog_template.h"

class QWidget;

namespace gui {

using ControlFactory = std::function<QWidget*(const ControlTemplate& tmpl, QWidget* parent)>;
void RegisterControlClass(const std::string& className, ControlFactory factory);
// nullptr when no class of that name is registered.
QWidget* CreateControlOfClass(const ControlTemplate& tmpl, QWidget* parent);

}  // namespace gui
