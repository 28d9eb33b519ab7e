/*
 * Binds shortcut texts to callbacks on top of one backend that does the key grabbing. The backend
 * is chosen at construction and may be absent; registering a valid shortcut then fails, while
 * lookups and unregistering still work. Registrations are keyed by the parsed text, so spellings
 * that parse alike share one, and backend events find theirs by integer id.
 */
#include "parlint/services/global_shortcuts.h"

#include "global_shortcuts_backend.h"

#include <QGuiApplication>

namespace parlint::services {
namespace {

std::unique_ptr<ShortcutBackend> sessionBackend(QString* why) {
  const QString platform = QGuiApplication::platformName();
  // Qt's platform name decides; the environment variable counts only while that name is empty.
  const bool wayland = platform.startsWith(QLatin1String("wayland")) ||
                       (platform.isEmpty() && !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY"));
  // Copied to the caller only when no backend could be made.
  QString error;
  if (wayland) {
    // Grabs through XWayland would only see keys meant for X clients.
    if (auto b = make_portal_shortcut_backend(QDBusConnection::sessionBus(), &error)) return b;
  } else if (!qEnvironmentVariableIsEmpty("DISPLAY")) {
    if (auto b = make_x11_shortcut_backend(QByteArray(), &error)) return b;
  } else {
    error = QStringLiteral("no X11 display and no Wayland session");
  }
  *why = error;
  return nullptr;
}

}  // namespace

GlobalShortcuts::GlobalShortcuts(QObject* parent) : QObject(parent) {
  backend_ = sessionBackend(&unavailable_);
  if (backend_) backend_->onEvent = [this](int id, bool pressed) { onBackendEvent(id, pressed); };
}

GlobalShortcuts::GlobalShortcuts(std::unique_ptr<ShortcutBackend> backend, QString unavailable, QObject* parent)
    : QObject(parent), backend_(std::move(backend)), unavailable_(std::move(unavailable)) {
  if (backend_) backend_->onEvent = [this](int id, bool pressed) { onBackendEvent(id, pressed); };
}

std::unique_ptr<GlobalShortcuts> GlobalShortcuts::for_x11_display(const QString& display) {
  QString error;
  auto backend = make_x11_shortcut_backend(display.toLocal8Bit(), &error);
  return std::unique_ptr<GlobalShortcuts>(new GlobalShortcuts(std::move(backend), error, nullptr));
}

std::unique_ptr<GlobalShortcuts> GlobalShortcuts::for_portal(const QDBusConnection& bus) {
  QString error;
  auto backend = make_portal_shortcut_backend(bus, &error);
  return std::unique_ptr<GlobalShortcuts>(new GlobalShortcuts(std::move(backend), error, nullptr));
}

// The body runs before members are destroyed, so the backend still exists to release its grabs.
GlobalShortcuts::~GlobalShortcuts() { unregister_all(); }

Status GlobalShortcuts::register_shortcut(const QString& shortcut, Callback callback) {
  const auto combo = parse_shortcut(shortcut);
  if (!combo) return Failure{QStringLiteral("Geçersiz kısayol: ") + shortcut};
  if (!backend_) return Failure{QStringLiteral("Bu masaüstünde global kısayollar kullanılamıyor.")};
  const QString key = combo->text();
  // Registering a held shortcut again swaps the callback and text without a second grab; its id
  // and pressed state stay as they are.
  if (auto it = registrations_.find(key); it != registrations_.end()) {
    it->callback = std::move(callback);  // already held by us
    it->text = shortcut;
    return Done{};
  }
  // The number is spent even if the grab fails, so a later registration does not get the same id.
  const int id = nextId_++;
  const Status grabbed = backend_->grab(id, *combo);
  if (!grabbed.ok()) return grabbed;
  // Stored only after a successful grab, so a failed one leaves no registration behind.
  registrations_.insert(key, Registration{id, shortcut, std::move(callback)});
  return Done{};
}

Status GlobalShortcuts::unregister_shortcut(const QString& shortcut) {
  const auto combo = parse_shortcut(shortcut);
  if (!combo) return Failure{QStringLiteral("Geçersiz kısayol: ") + shortcut};
  const auto it = registrations_.find(combo->text());
  // A valid shortcut that is not registered counts as success.
  if (it == registrations_.end()) return Done{};
  if (backend_) backend_->release(it->id);
  registrations_.erase(it);
  return Done{};
}

void GlobalShortcuts::unregister_all() {
  // Releases come before the clear because the ids exist only in the registrations.
  if (backend_)
    for (const Registration& r : std::as_const(registrations_)) backend_->release(r.id);
  registrations_.clear();
}

bool GlobalShortcuts::is_registered(const QString& shortcut) const {
  const auto combo = parse_shortcut(shortcut);
  return combo && registrations_.contains(combo->text());
}

QString GlobalShortcuts::backend_name() const { return backend_ ? backend_->name() : QStringLiteral("none"); }

int GlobalShortcuts::suppressed_repeats() const { return backend_ ? backend_->suppressedRepeats() : 0; }

void GlobalShortcuts::onBackendEvent(int id, bool pressed) {
  for (Registration& r : registrations_) {
    if (r.id != id) continue;
    // Events that repeat the current state are dropped: press, press, release gives two callbacks,
    // not three.
    if (r.pressed == pressed) return;  // one press, then one release
    // Updated before the callback runs, so an event arriving during it is compared with the new
    // state.
    r.pressed = pressed;
    // Copy: the callback may unregister and so destroy the registration.
    const Callback callback = r.callback;
    const QString text = r.text;
    if (callback) callback(text, pressed ? ShortcutState::Pressed : ShortcutState::Released);
    // The loop must end here, since the callback may have changed the container it walks.
    return;
  }
}

}  // namespace parlint::services
