/*
 * Defines the commands the page can invoke: each table entry names its arguments and their kinds,
 * the thread it runs on and a handler that turns the arguments into a CommandOutcome. Worker-pool
 * handlers hold copies of the HostState callbacks they need, so they do not touch the shared state
 * itself. The copies are made when host_commands builds the table, so HostState must be filled
 * before install_commands runs; a callback or relay set later does not reach the handlers.
 */
#include "commands.h"

#include "identity.h"

#include <QList>
#include <QPair>

namespace parlint {
namespace {

const QString kTransferId = QStringLiteral("transferId");

// Reports only whether the call worked: the result's own value is dropped, and success carries
// `value`, which is null unless given.
template <typename T>
CommandOutcome from_status(const services::Result<T>& result, QJsonValue value = QJsonValue::Null) {
  return result.ok() ? CommandOutcome::success(std::move(value)) : CommandOutcome::failure(result.error());
}

// A transfer the page follows by id: progress goes out as events, cancel_transfer stops it.
services::TransferHooks transfer_hooks(const Arguments& args, const EventSink& sink) {
  services::TransferHooks hooks;
  // Without an id the hooks stay empty: no progress is reported and there is no name to cancel by.
  if (!args.has(kTransferId)) return hooks;
  hooks.id = args.string(kTransferId);
  // The callback copies the sink and the id because it may run after args is gone. Without a sink
  // the id is still set, so the transfer can be cancelled.
  if (sink)
    hooks.progress = [sink, id = hooks.id](qint64 done, qint64 total) {
      // The byte counts travel as doubles, which hold whole numbers exactly up to 2^53.
      sink(QString::fromLatin1(services::kTransferProgressEvent),
           QJsonObject{{QStringLiteral("transferId"), id},
                       {QStringLiteral("loaded"), static_cast<double>(done)},
                       {QStringLiteral("total"), static_cast<double>(total)}});
    };
  return hooks;
}

// What every upload names: where, its form fields and file name, the file (as `file` says) and
// the page's transfer id.
std::vector<ArgSpec> upload_args(ArgSpec file) {
  return {{QStringLiteral("url"), ArgKind::String},
          {QStringLiteral("fields"), ArgKind::StringMap},
          {QStringLiteral("fileName"), ArgKind::String},
          std::move(file),
          {kTransferId, ArgKind::String, true}};
}

// The upload's form fields; their order carries no meaning.
QList<QPair<QString, QString>> form_fields(const Arguments& args) {
  QList<QPair<QString, QString>> fields;
  // QMap iterates in key order, so the fields come out sorted by name and not as the page listed
  // them.
  const QMap<QString, QString> given = args.string_map(QStringLiteral("fields"));
  for (auto it = given.begin(); it != given.end(); ++it) fields.append({it.key(), it.value()});
  return fields;
}

}  // namespace

services::UpdaterConfig build_updater_config(const QString& web_origin, const QString& build_public_key) {
  // Trimming keeps a space or line break around the key from becoming part of it.
  return services::default_updater_config(web_origin, build_public_key.trimmed(), product_version);
}

// The tray entry captures state by reference, so state must outlive the returned specs.
std::vector<CommandSpec> host_commands(HostState& state) {
  const QString url = QStringLiteral("url");
  const QString file_name = QStringLiteral("fileName");
  return {
      {QStringLiteral("sync_tray_menu_state"),
       {{QStringLiteral("isAuthenticated"), ArgKind::Boolean}, {QStringLiteral("presencePreference"), ArgKind::String}},
       Runs::MainThread,
       [&state](const Arguments& args) {
         // This handler works on the shared state directly, which is why it has to run on the main
         // thread.
         return sync_tray_menu_state(state.tray_menu_state, args.boolean(QStringLiteral("isAuthenticated")),
                                     args.string(QStringLiteral("presencePreference")));
       }},
      {QStringLiteral("check_for_app_update"),
       {},
       Runs::WorkerPool,
       [config = state.updater_config](const Arguments&) {
         // Calling an empty std::function would throw, so an unset callback becomes a failure the
         // page can show. The settings are fetched anew on each run.
         if (!config) return CommandOutcome::failure(QStringLiteral("Updater yapılandırması okunamadı."));
         const auto result = services::check_for_app_update(config());
         if (!result.ok()) return CommandOutcome::failure(result.error());
         // No update is a success with null, which the page can tell apart from a failed check.
         return CommandOutcome::success(result.value() ? QJsonValue(result.value()->toJson()) : QJsonValue::Null);
       }},
      {QStringLiteral("install_app_update"),
       {},
       Runs::WorkerPool,
       [config = state.updater_config, sink = state.emit_event](const Arguments&) {
         if (!config) return CommandOutcome::failure(QStringLiteral("Updater yapılandırması okunamadı."));
         // The progress callback refers to this handler's own copy of sink, so it must not be used
         // after the handler is gone.
         const auto result =
             services::install_app_update(config(), [&sink](const services::AppUpdateProgressPayload& p) {
               if (sink) sink(QString::fromLatin1(services::kUpdaterProgressEvent), p.toJson());
             });
         return from_status(result);
       }},
      {QStringLiteral("upload_presigned_post"), upload_args({QStringLiteral("fileBytes"), ArgKind::FileBytes}),
       Runs::WorkerPool,
       [url, file_name, sink = state.emit_event](const Arguments& args) {
         services::UploadRequest request;
         request.url = args.string(url);
         request.fields = form_fields(args);
         request.fileName = args.string(file_name);
         // Here the whole file arrives inside the call's arguments; open_upload_relay takes only
         // its size and lets the page post the bytes separately.
         request.fileBytes = args.bytes(QStringLiteral("fileBytes"));
         return from_status(services::upload_presigned_post(request, services::default_transfer_options(),
                                                            transfer_hooks(args, sink)));
       }},
      {QStringLiteral("download_attachment_to_path"),
       {{url, ArgKind::String}, {file_name, ArgKind::String}, {kTransferId, ArgKind::String, true}},
       Runs::WorkerPool,
       [url, file_name, choose = state.choose_save_path, sink = state.emit_event](const Arguments& args) {
         // Without a chooser, a substitute that returns a failure is passed, so the page gets a
         // message instead of an empty function being called.
         const auto result = services::download_attachment_to_path(
             args.string(url), args.string(file_name),
             choose ? choose
                    : services::SaveFileChooser([](const QString&) -> services::Result<std::optional<QString>> {
                        return services::Failure{QStringLiteral("Kaydetme penceresi açılamadı.")};
                      }),
             services::default_transfer_options(), transfer_hooks(args, sink));
         if (!result.ok()) return CommandOutcome::failure(result.error());
         // A saved path is returned as text; a result without a path is still a success, with
         // null.
         return CommandOutcome::success(result.value() ? QJsonValue(*result.value()) : QJsonValue::Null);
       }},
      {QStringLiteral("open_upload_relay"), upload_args({QStringLiteral("size"), ArgKind::UnsignedInteger}),
       Runs::MainThread,
       [url, file_name, relay = state.upload_relay, sink = state.emit_event](const Arguments& args) {
         // The form is prepared before the relay is checked, so an error in the page's input is
         // reported as such even when there is no relay.
         const auto form = services::prepare_upload_form(args.string(url), form_fields(args), args.string(file_name));
         if (!form.ok()) return CommandOutcome::failure(form.error());
         if (!relay)
           return CommandOutcome::failure(QStringLiteral("Dosya depolama servisine güvenli bağlantı kurulamadı."));
         // No file bytes move here. The ticket is the address the page then posts the file to, and
         // that post must have exactly the size given now.
         const auto ticket =
             relay->open_ticket(form.value(), static_cast<qint64>(args.unsigned_integer(QStringLiteral("size"))),
                                transfer_hooks(args, sink));
         return ticket.ok() ? CommandOutcome::success(ticket.value()) : CommandOutcome::failure(ticket.error());
       }},
      {QStringLiteral("cancel_transfer"),
       {{kTransferId, ArgKind::String}},
       Runs::MainThread,
       [](const Arguments& args) {
         // The returned flag is ignored: a transfer can finish just before the cancel arrives, so
         // an unknown id also counts as success.
         services::cancel_transfer(args.string(kTransferId));
         return CommandOutcome::success();
       }},
      {QStringLiteral("open_external_url"),
       {{url, ArgKind::String}},
       Runs::WorkerPool,
       [url, launch = state.open_browser](const Arguments& args) {
         return open_external_url(args.string(url), launch);
       }},
  };
}

void install_commands(CommandDispatcher& dispatcher, HostState& state) {
  // The list is a temporary that lives until the loop ends, so its specs can be moved out instead
  // of copied.
  for (CommandSpec& spec : host_commands(state)) dispatcher.add(std::move(spec));
}

}  // namespace parlint
