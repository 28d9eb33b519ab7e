/*
 * Builds the tray icon and its menu, and turns clicks into either direct window and process
 * actions or events for the page. Menu items share one handler keyed by their id: "show" and
 * "quit" act at once, while logout and presence choices go out through the emitter. In the other
 * direction, a sync call enables the account items and moves the presence mark. Both directions
 * work on the same menu actions through guarded pointers, which turn null once the menu is
 * destroyed, so a late sync fails instead of touching freed objects.
 */
#include "tray.h"

#include "identity.h"
#include "logging.h"

#include <QCoreApplication>
#include <cstdlib>

namespace parlint {

QJsonObject tray_action_payload(const QString& kind, const std::optional<QString>& presence) {
  return QJsonObject{{QStringLiteral("kind"), kind},
                     {QStringLiteral("presence"), presence ? QJsonValue(*presence) : QJsonValue(QJsonValue::Null)}};
}

bool set_presence_marks(const TrayMenuState& state, const QString& value) {
  QString chosen = value;
  if (std::find(presence_values.begin(), presence_values.end(), value) == presence_values.end()) {
    qCWarning(parlint_host_log).noquote() << QStringLiteral("unknown presence preference received: \"%1\"").arg(value);
    chosen = presence_values[0];
  }
  for (std::size_t i = 0; i < presence_values.size(); ++i) {
    QAction* action = state.presence[i];
    if (!action) return false;
    // setChecked emits toggled but not triggered, so moving the mark does not re-enter
    // handle_menu_item.
    action->setChecked(presence_values[i] == chosen);
  }
  return true;
}

CommandOutcome sync_tray_menu_state(const std::optional<TrayMenuState>& state, bool is_authenticated,
                                    const QString& presence_preference) {
  // All handles checked here must be alive before anything changes; a presence action found dead
  // later fails the call with the enabled states already applied.
  if (!state || !state->status_menu || !state->logout) return CommandOutcome::failure(tray_sync_failed);
  state->status_menu->setEnabled(is_authenticated);
  state->logout->setEnabled(is_authenticated);
  if (!set_presence_marks(*state, presence_preference)) return CommandOutcome::failure(tray_sync_failed);
  return CommandOutcome::success();
}

Tray::Tray(QPointer<QWidget> main_window, EventEmitter emit_event, const QIcon& icon, QObject* parent)
    : QObject(parent),
      main_window_(std::move(main_window)),
      emit_event_(std::move(emit_event)),
      menu_(std::make_unique<QMenu>()) {
  auto add_item = [this](QMenu* menu, const QString& id, const QString& label) {
    QAction* action = menu->addAction(label);
    action->setObjectName(id);
    connect(action, &QAction::triggered, this, [this, id] { handle_menu_item(id); });
    return action;
  };

  add_item(menu_.get(), QStringLiteral("show"), QStringLiteral("Parlint'i Göster"));

  QMenu* status = menu_->addMenu(QStringLiteral("Durum değiştir"));
  status->setEnabled(false);
  state_.status_menu = status;
  // Labels pair with presence_values by index, so both lists must keep the same order: index 2
  // gives "presence_dnd" the label "Meşgul".
  const std::array<QString, 4> labels = {QStringLiteral("Çevrim içi"), QStringLiteral("Dışarıda"),
                                         QStringLiteral("Meşgul"), QStringLiteral("Çevrim dışı")};
  for (std::size_t i = 0; i < presence_values.size(); ++i) {
    QAction* action = add_item(status, QStringLiteral("presence_") + presence_values[i], labels[i]);
    action->setCheckable(true);
    action->setChecked(i == 0);
    state_.presence[i] = action;
  }

  menu_->addSeparator();
  QAction* logout = add_item(menu_.get(), QStringLiteral("logout"), QStringLiteral("Çıkış yap"));
  logout->setEnabled(false);
  state_.logout = logout;
  add_item(menu_.get(), QStringLiteral("quit"), QStringLiteral("Uygulamayı kapat"));

  icon_.setIcon(icon);
  icon_.setToolTip(product_name);
  // The icon does not take ownership of the menu; menu_ is declared before icon_, so it outlives
  // the icon on destruction.
  icon_.setContextMenu(menu_.get());
  connect(&icon_, &QSystemTrayIcon::activated, this, &Tray::handle_activation);
  icon_.show();
}

// The search is recursive, so it also finds the presence items inside the status submenu.
QAction* Tray::item(const QString& id) const { return menu_->findChild<QAction*>(id); }

void Tray::handle_menu_item(const QString& id) {
  if (id == QStringLiteral("show")) {
    show_main_window(main_window_);
  } else if (id == QStringLiteral("quit")) {
    // Ends the event loop, letting run_host go on to its wait for running workers.
    if (QCoreApplication::instance())
      QCoreApplication::exit(0);
    else
      std::exit(0);
  } else if (id == QStringLiteral("logout")) {
    emit_event_(tray_action_event, tray_action_payload(QStringLiteral("logout"), std::nullopt));
  } else if (id.startsWith(QStringLiteral("presence_"))) {
    // Skips the nine characters of "presence_", so "presence_idle" yields "idle".
    const QString value = id.mid(9);
    if (std::find(presence_values.begin(), presence_values.end(), value) == presence_values.end()) return;
    // Qt has already toggled the clicked item, so picking the current presence would leave it
    // unchecked without this.
    set_presence_marks(state_, value);  // the event goes out even if a mark could not be set
    emit_event_(tray_action_event, tray_action_payload(QStringLiteral("setPresence"), value));
  }
}

void Tray::handle_activation(QSystemTrayIcon::ActivationReason reason) {
  // Each primary-button click toggles. Qt reports the second of two quick clicks as DoubleClick
  // instead of Trigger, so both count; the menu is the context button's job.
  if ((reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick) || !main_window_) return;
  // A minimised window is not in front of the user, so the click brings it back rather than
  // hiding it out of reach.
  if (main_window_->isVisible() && !main_window_->isMinimized())
    main_window_->hide();
  else
    show_main_window(main_window_);
}

}  // namespace parlint
