/*
 * Decides which "service:operation" names a page may call and runs the handler behind an accepted
 * one. A fixed table of services is expanded once into a flat set of names, and PlatformOperations
 * holds such a set by value. Handlers are registered by name first; a call then takes a name and
 * JSON arguments through the allowlist, the handler lookup and a check of the arguments' shape
 * before the handler runs. A refusal at one of these steps comes back as a CommandOutcome with a
 * text, in the same form as a handler's own failure.
 */
#include "permissions.h"

#include <QStringList>

namespace parlint {
namespace {

// Flattens the table: service "app" with operation "name" becomes "app:name". A "*" gets no
// special treatment here, so "notification" yields the single literal entry "notification:*",
// which is_operation_allowed looks for.
QSet<QString> expand(const QList<std::pair<QString, QStringList>>& services) {
  QSet<QString> out;
  for (const auto& [service, operations] : services)
    for (const QString& operation : operations) out.insert(service + u':' + operation);
  return out;
}

}  // namespace

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. Adding a handler does not open an operation to users of this set: its name has to be in
// this table as well, unless its service has a "*" entry.
const QSet<QString>& main_window_permissions() {
  static const QSet<QString> allowed = expand({
      {QStringLiteral("app"),
       {QStringLiteral("name"), QStringLiteral("version"), QStringLiteral("shell_version"),
        QStringLiteral("identifier"), QStringLiteral("bundle_type"), QStringLiteral("listen"),
        QStringLiteral("unlisten")}},
      {QStringLiteral("event"),
       {QStringLiteral("listen"), QStringLiteral("unlisten"), QStringLiteral("emit"), QStringLiteral("emit_to")}},
      {QStringLiteral("image"),
       {QStringLiteral("new"), QStringLiteral("from_bytes"), QStringLiteral("from_path"), QStringLiteral("rgba"),
        QStringLiteral("size")}},
      {QStringLiteral("menu"),
       {QStringLiteral("new"),
        QStringLiteral("append"),
        QStringLiteral("prepend"),
        QStringLiteral("insert"),
        QStringLiteral("remove"),
        QStringLiteral("remove_at"),
        QStringLiteral("items"),
        QStringLiteral("get"),
        QStringLiteral("popup"),
        QStringLiteral("text"),
        QStringLiteral("set_text"),
        QStringLiteral("is_enabled"),
        QStringLiteral("set_enabled"),
        QStringLiteral("is_checked"),
        QStringLiteral("set_checked"),
        QStringLiteral("set_icon"),
        QStringLiteral("set_accelerator"),
        QStringLiteral("set_as_app_menu"),
        QStringLiteral("set_as_window_menu"),
        QStringLiteral("set_as_help_menu")}},
      {QStringLiteral("path"),
       {QStringLiteral("resolve_directory"), QStringLiteral("resolve"), QStringLiteral("normalize"),
        QStringLiteral("join"), QStringLiteral("dirname"), QStringLiteral("extname"), QStringLiteral("basename"),
        QStringLiteral("is_absolute")}},
      {QStringLiteral("resources"), {QStringLiteral("close")}},
      {QStringLiteral("tray"),
       {QStringLiteral("new"), QStringLiteral("get_by_id"), QStringLiteral("remove_by_id"), QStringLiteral("set_icon"),
        QStringLiteral("set_menu"), QStringLiteral("set_tooltip"), QStringLiteral("set_title"),
        QStringLiteral("set_visible"), QStringLiteral("set_icon_as_template"),
        QStringLiteral("set_show_menu_on_left_click"), QStringLiteral("set_temp_dir_path")}},
      {QStringLiteral("webview"),
       {QStringLiteral("get_all_webviews"), QStringLiteral("position"), QStringLiteral("size"),
        QStringLiteral("toggle_devtools")}},
      // Read-only window queries, then the few window actions the client's title bar needs.
      {QStringLiteral("window"),
       {QStringLiteral("is_visible"),
        QStringLiteral("is_focused"),
        QStringLiteral("is_minimized"),
        QStringLiteral("is_maximized"),
        QStringLiteral("is_fullscreen"),
        QStringLiteral("is_decorated"),
        QStringLiteral("is_resizable"),
        QStringLiteral("is_maximizable"),
        QStringLiteral("is_minimizable"),
        QStringLiteral("is_closable"),
        QStringLiteral("is_enabled"),
        QStringLiteral("is_always_on_top"),
        QStringLiteral("inner_position"),
        QStringLiteral("outer_position"),
        QStringLiteral("inner_size"),
        QStringLiteral("outer_size"),
        QStringLiteral("current_monitor"),
        QStringLiteral("primary_monitor"),
        QStringLiteral("available_monitors"),
        QStringLiteral("monitor_from_point"),
        QStringLiteral("scale_factor"),
        QStringLiteral("title"),
        QStringLiteral("theme"),
        QStringLiteral("cursor_position"),
        QStringLiteral("minimize"),
        QStringLiteral("unminimize"),
        QStringLiteral("toggle_maximize"),
        QStringLiteral("close"),
        QStringLiteral("show"),
        QStringLiteral("set_focus"),
        QStringLiteral("start_dragging"),
        QStringLiteral("request_user_attention")}},
      {QStringLiteral("notification"), {QStringLiteral("*")}},
      {QStringLiteral("autostart"),
       {QStringLiteral("enable"), QStringLiteral("disable"), QStringLiteral("is_enabled")}},
      {QStringLiteral("deep_link"), {QStringLiteral("get_current")}},
      {QStringLiteral("global_shortcut"), {QStringLiteral("register"), QStringLiteral("unregister")}},
      {QStringLiteral("secret"),
       {QStringLiteral("store_refresh_token"), QStringLiteral("load_refresh_token"),
        QStringLiteral("clear_refresh_token")}},
  });
  return allowed;
}

// Tries the exact name, then the wildcard of its service. With the default set
// "notification:notify" is not listed itself, but the part before the first colon gives
// "notification:*", which is; "menu:close" fails both tests.
bool is_operation_allowed(const QString& operation, const QSet<QString>& allowed) {
  if (allowed.contains(operation)) return true;
  const qsizetype colon = operation.indexOf(u':');
  // A colon at 0 means an empty service name and -1 means no colon at all; both are refused unless
  // the exact name was listed.
  return colon > 0 && allowed.contains(operation.left(colon) + QStringLiteral(":*"));
}

PlatformOperations::PlatformOperations(QSet<QString> allowed) : allowed_(std::move(allowed)) {}

// A second handler for the same name replaces the first. The name is not compared with the
// allowlist here; that happens at each call.
void PlatformOperations::add(const QString& operation, Handler handler) {
  handlers_.insert(operation, std::move(handler));
}

// Records the name for runs_in_background and stores the handler as usual. call itself does not
// switch threads, so its caller has to ask first and pick the thread.
void PlatformOperations::add_background(const QString& operation, Handler handler) {
  background_.insert(operation);
  add(operation, std::move(handler));
}

// Reads the tables without a lock, so registration has to be finished before calls can come from
// several threads.
CommandOutcome PlatformOperations::call(const QString& operation, const QJsonValue& args) const {
  if (!is_operation_allowed(operation, allowed_))
    return CommandOutcome::failure(QStringLiteral("%1 not allowed on window \"main\"").arg(operation));
  // The const lookup leaves the hash untouched on a miss and avoids copying the std::function.
  const auto handler = handlers_.constFind(operation);
  if (handler == handlers_.constEnd())
    return CommandOutcome::failure(QStringLiteral("%1 is not available in this build").arg(operation));
  // Missing arguments are fine: null and undefined turn into an empty object below, so handlers
  // read each key as undefined. An array, string, number or boolean is refused, because toObject
  // would silently turn it into an empty object too.
  if (!args.isObject() && !args.isNull() && !args.isUndefined())
    return CommandOutcome::failure(QStringLiteral("invalid args for %1: expected an object").arg(operation));
  return (*handler)(args.toObject());
}

}  // namespace parlint
