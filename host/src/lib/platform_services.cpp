/*
 * Builds the desktop services and puts them within reach of the page as named operations. Handlers
 * check the JSON arguments they take, call a service and turn its status or value into a
 * CommandOutcome; in the other direction, service signals and shortcut callbacks go to the page
 * through the event sink. PlatformServices has to be created first and kept alive while handlers
 * can still run, since those outside the secret operations reach into it by plain pointer or
 * reference. The secret store is shared with its handlers instead.
 */
#include "platform_services.h"

#include "identity.h"
#include "logging.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QThreadPool>

namespace parlint {
namespace {

using services::Failure;

// The key comes before the operation in the text, unlike in the parameters:
// ("notification:notify", "title", "a string") gives "invalid args `title` for
// notification:notify: expected a string".
CommandOutcome bad_arg(const QString& operation, const QString& key, const QString& expected) {
  return CommandOutcome::failure(QStringLiteral("invalid args `%1` for %2: expected %3").arg(key, operation, expected));
}

// A list of strings, or nullopt when the value is anything else.
std::optional<QStringList> string_list(const QJsonValue& value) {
  // A missing key reads as undefined and ends here as nullopt, while an empty array passes and
  // gives an empty list; a caller that needs at least one entry tests for that itself.
  if (!value.isArray()) return std::nullopt;
  QStringList out;
  for (const QJsonValue& item : value.toArray()) {
    // One wrong item rejects the whole list: ["Ctrl+A", 5] gives nullopt, not a shorter list.
    if (!item.isString()) return std::nullopt;
    out << item.toString();
  }
  return out;
}

// As strict as string_list: one malformed type or action makes the whole result nullopt, so
// nothing is registered from a partly valid list. An empty array is accepted, both for the types
// and for the actions of one type.
std::optional<QList<services::NotificationActionType>> action_types(const QJsonValue& value) {
  if (!value.isArray()) return std::nullopt;
  QList<services::NotificationActionType> types;
  for (const QJsonValue& typeValue : value.toArray()) {
    // An item that is not an object becomes an empty one here and then fails the checks on its
    // keys; the same holds for the actions below.
    const QJsonObject type = typeValue.toObject();
    if (!type.value(QStringLiteral("id")).isString() || !type.value(QStringLiteral("actions")).isArray())
      return std::nullopt;
    services::NotificationActionType out{type.value(QStringLiteral("id")).toString(), {}};
    for (const QJsonValue& actionValue : type.value(QStringLiteral("actions")).toArray()) {
      const QJsonObject action = actionValue.toObject();
      if (!action.value(QStringLiteral("id")).isString() || !action.value(QStringLiteral("title")).isString())
        return std::nullopt;
      // foreground is optional: toBool gives false when it is missing or not a boolean.
      out.actions.append({action.value(QStringLiteral("id")).toString(),
                          action.value(QStringLiteral("title")).toString(),
                          action.value(QStringLiteral("foreground")).toBool()});
    }
    types.append(out);
  }
  return types;
}

}  // namespace

// Nothing is connected to the page yet; that is left to register_platform_operations. The caller
// owns the result, and the process arguments go to the deep links alone.
std::unique_ptr<PlatformServices> PlatformServices::create(const QStringList& process_arguments) {
  auto out = std::make_unique<PlatformServices>();
  out->deep_links = std::make_unique<services::DeepLinks>(process_arguments, url_scheme);
  out->notifications = std::make_unique<services::DesktopNotifications>();
  out->shortcuts = std::make_unique<services::GlobalShortcuts>();
  services::DesktopApp app;
  app.executable = services::desktop_app_executable();
  out->autostart = std::make_unique<services::Autostart>(app, QStringList{hidden_argument});
  out->secrets = services::make_secret_service_store(bundle_identifier);
  return out;
}

// Returns at once and reports a failure only in the log, so a desktop that refuses the
// registration does not hold up the caller.
void register_url_scheme_in_background() {
  services::DesktopApp app;
  app.executable = services::desktop_app_executable();
  // The task may run after this function has returned, so it takes its own copy of app.
  QThreadPool::globalInstance()->start([app] {
    const services::Status registered =
        services::register_url_scheme(app, url_scheme, services::system_command_runner());
    if (!registered.ok()) qCWarning(parlint_host_log) << "parlint links are not registered:" << registered.error();
  });
}

// The sink is copied into the handlers and connections that use it, so the caller's object need
// not outlive this call. services must: replacing its notifications, shortcuts or autostart object
// later would leave the handlers with the old address.
void register_platform_operations(PlatformOperations& operations, PlatformServices& services,
                                  const EventSink& emit_event) {
  // Deep links.
  operations.add(QStringLiteral("deep_link:get_current"), [&services](const QJsonObject&) {
    // An absent optional becomes JSON null, not an empty array, so the page can tell the two
    // apart.
    const auto links = services.deep_links->get_current();
    return CommandOutcome::success(links ? QJsonValue(QJsonArray::fromStringList(*links)) : QJsonValue::Null);
  });
  // The service is its own context object, so the lambda runs in the service's thread and the
  // connection ends with the service.
  QObject::connect(services.deep_links.get(), &services::DeepLinks::new_urls, services.deep_links.get(),
                   [emit_event](const QStringList& urls) {
                     emit_event(QString::fromLatin1(services::kDeepLinkEvent),
                                services::DeepLinks::event_payload(urls));
                   });

  // Desktop notifications.
  services::DesktopNotifications* notifications = services.notifications.get();
  // The state is a text, and whatever differs from "granted" is reported as false.
  operations.add(QStringLiteral("notification:is_permission_granted"), [notifications](const QJsonObject&) {
    return CommandOutcome::success(notifications->permission_state() == QLatin1String("granted"));
  });
  operations.add(QStringLiteral("notification:request_permission"), [notifications](const QJsonObject&) {
    return CommandOutcome::success(notifications->request_permission());
  });
  operations.add(QStringLiteral("notification:register_action_types"), [notifications](const QJsonObject& args) {
    const auto types = action_types(args.value(QStringLiteral("types")));
    // The service is called only once the whole list has parsed, so a refused call does not reach
    // it.
    if (!types)
      return bad_arg(QStringLiteral("notification:register_action_types"), QStringLiteral("types"),
                     QStringLiteral("a list of {id, actions: [{id, title, foreground}]}"));
    notifications->register_action_types(*types);
    return CommandOutcome::success();
  });
  // Showing waits for the notification server's answer: never on the GUI thread.
  operations.add_background(QStringLiteral("notification:notify"), [notifications](const QJsonObject& args) {
    const QString op = QStringLiteral("notification:notify");
    const QJsonValue title = args.value(QStringLiteral("title"));
    const QJsonValue body = args.value(QStringLiteral("body"));
    const QJsonValue extra = args.value(QStringLiteral("extra"));
    const QJsonValue actionType = args.value(QStringLiteral("actionTypeId"));
    // Only the title is required. The other three may be missing or null, but a value of the wrong
    // type is refused instead of dropped: {title: "Hi", body: 5} fails, while {title: "Hi", body:
    // null} goes on to be shown.
    if (!title.isString()) return bad_arg(op, QStringLiteral("title"), QStringLiteral("a string"));
    if (!body.isString() && !body.isUndefined() && !body.isNull())
      return bad_arg(op, QStringLiteral("body"), QStringLiteral("a string"));
    if (!extra.isObject() && !extra.isUndefined() && !extra.isNull())
      return bad_arg(op, QStringLiteral("extra"), QStringLiteral("an object"));
    if (!actionType.isString() && !actionType.isUndefined() && !actionType.isNull())
      return bad_arg(op, QStringLiteral("actionTypeId"), QStringLiteral("a string"));
    // After the checks an absent body becomes an empty string and an absent extra an empty object.
    // actionTypeId is set only when given and otherwise keeps the request's default.
    services::NotificationRequest request;
    request.title = title.toString();
    request.body = body.toString();
    request.extra = extra.toObject();
    if (actionType.isString()) request.actionTypeId = actionType.toString();
    const auto shown = notifications->show(request);
    // The service's answer decides the outcome: its value goes back to the page as a number, its
    // error as the failure text.
    return shown.ok() ? CommandOutcome::success(static_cast<qint64>(shown.value()))
                      : CommandOutcome::failure(shown.error());
  });
  // An activation reaches the page as an event of its own, apart from the result that notify
  // returns; extra travels with it so the page can relate the action to its own data.
  QObject::connect(notifications, &services::DesktopNotifications::activated, notifications,
                   [emit_event](const QString& actionId, const QJsonObject& extra) {
                     emit_event(QString::fromLatin1(notification_action_event),
                                QJsonObject{{QStringLiteral("actionId"), actionId}, {QStringLiteral("extra"), extra}});
                   });

  // Global shortcuts: presses and releases go to the event the page named as the callback channel.
  services::GlobalShortcuts* shortcuts = services.shortcuts.get();
  operations.add(QStringLiteral("global_shortcut:register"), [shortcuts, emit_event](const QJsonObject& args) {
    const QString op = QStringLiteral("global_shortcut:register");
    const auto list = string_list(args.value(QStringLiteral("shortcuts")));
    const QJsonValue channel = args.value(QStringLiteral("channel"));
    // Both arguments are checked before the first shortcut is touched, so a refused call changes
    // nothing. An empty list is an error here, while unregister accepts one and does nothing.
    if (!list || list->isEmpty())
      return bad_arg(op, QStringLiteral("shortcuts"), QStringLiteral("a non-empty list of strings"));
    if (!channel.isString() || channel.toString().isEmpty())
      return bad_arg(op, QStringLiteral("channel"), QStringLiteral("an event name"));
    // Holds just the shortcuts this call has registered, so undoing a failure leaves other entries
    // alone. For [A, B, C] with C failing, A and B are released and C's error is returned.
    QStringList done;
    for (const QString& shortcut : *list) {
      // The callback keeps its own copy of the event name, as args is gone by the time a key is
      // pressed. The shortcuts of one call share that event; the "shortcut" and "state" fields
      // tell the presses apart.
      const auto status = shortcuts->register_shortcut(
          shortcut, [emit_event, name = channel.toString()](const QString& text, services::ShortcutState state) {
            emit_event(name, QJsonObject{{QStringLiteral("shortcut"), text},
                                         {QStringLiteral("state"), services::shortcut_state_name(state)}});
          });
      if (!status.ok()) {
        // All or nothing: a half-registered set would leave keys grabbed for nobody.
        for (const QString& registered : done) shortcuts->unregister_shortcut(registered);
        return CommandOutcome::failure(status.error());
      }
      done << shortcut;
    }
    return CommandOutcome::success();
  });
  operations.add(QStringLiteral("global_shortcut:unregister"), [shortcuts](const QJsonObject& args) {
    const auto list = string_list(args.value(QStringLiteral("shortcuts")));
    if (!list)
      return bad_arg(QStringLiteral("global_shortcut:unregister"), QStringLiteral("shortcuts"),
                     QStringLiteral("a list of strings"));
    // Unlike registration, this is not undone on failure: with [A, B, C] and B failing, A stays
    // released, C is not tried and B's error is returned.
    for (const QString& shortcut : *list) {
      const auto status = shortcuts->unregister_shortcut(shortcut);
      if (!status.ok()) return CommandOutcome::failure(status.error());
    }
    return CommandOutcome::success();
  });

  // Start at login.
  services::Autostart* autostart = services.autostart.get();
  operations.add(QStringLiteral("autostart:enable"), [autostart](const QJsonObject&) {
    const auto status = autostart->enable();
    return status.ok() ? CommandOutcome::success() : CommandOutcome::failure(status.error());
  });
  operations.add(QStringLiteral("autostart:disable"), [autostart](const QJsonObject&) {
    const auto status = autostart->disable();
    return status.ok() ? CommandOutcome::success() : CommandOutcome::failure(status.error());
  });
  operations.add(QStringLiteral("autostart:is_enabled"), [autostart](const QJsonObject&) {
    // A failed query is reported as an error, not as false; the flag is read only when the result
    // is ok.
    const auto enabled = autostart->is_enabled();
    return enabled.ok() ? CommandOutcome::success(enabled.value()) : CommandOutcome::failure(enabled.error());
  });

  register_secret_operations(operations, services.secrets);
}

// Each handler holds its own shared_ptr, so a call still running on a worker keeps the store alive
// even if PlatformServices has been destroyed. The fixed name is static, which lets the lambdas
// use it without a capture.
void register_secret_operations(PlatformOperations& operations, std::shared_ptr<services::SecretStore> secrets) {
  // Only the refresh token, by a fixed name: the page cannot read or write other secrets.
  static const QString refresh_token = QStringLiteral("refreshToken");
  operations.add_background(QStringLiteral("secret:store_refresh_token"), [secrets](const QJsonObject& args) {
    const QJsonValue token = args.value(QStringLiteral("token"));
    // An empty token is refused, so storing cannot stand in for secret:clear_refresh_token.
    if (!token.isString() || token.toString().isEmpty())
      return bad_arg(QStringLiteral("secret:store_refresh_token"), QStringLiteral("token"),
                     QStringLiteral("a non-empty string"));
    const auto status = secrets->store(refresh_token, token.toString());
    return status.ok() ? CommandOutcome::success() : CommandOutcome::failure(status.error());
  });
  operations.add_background(QStringLiteral("secret:load_refresh_token"), [secrets](const QJsonObject&) {
    const auto loaded = secrets->load(refresh_token);
    // Two levels to keep apart: a failed load is an error, while a load that worked but found no
    // token gives null. The value is read only after ok has been checked.
    if (!loaded.ok()) return CommandOutcome::failure(loaded.error());
    return CommandOutcome::success(loaded.value() ? QJsonValue(*loaded.value()) : QJsonValue(QJsonValue::Null));
  });
  operations.add_background(QStringLiteral("secret:clear_refresh_token"), [secrets](const QJsonObject&) {
    const auto status = secrets->clear(refresh_token);
    return status.ok() ? CommandOutcome::success() : CommandOutcome::failure(status.error());
  });
}

}  // namespace parlint
