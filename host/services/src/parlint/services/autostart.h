#pragma once

#include "parlint/services/desktop_entry.h"
#include "parlint/services/result.h"

namespace parlint::services {

// Start at login through an XDG autostart entry that launches the
// application with exactly the given arguments (`--hidden`).
class Autostart {
 public:
  explicit Autostart(DesktopApp app, QStringList arguments = {QStringLiteral("--hidden")});

  Status enable() const;
  Status disable() const;
  Result<bool> is_enabled() const;

  QString entry_path() const;  // $XDG_CONFIG_HOME/autostart/<id>.desktop

 private:
  DesktopApp app_;
  QStringList arguments_;
};

}  // namespace parlint::services
