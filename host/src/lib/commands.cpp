#include "commands.h"

#include "identity.h"

#include <QList>
#include <QPair>

namespace parlint {
namespace {

template <typename T>
CommandOutcome from_status(const services::Result<T>& result, QJsonValue value = QJsonValue::Null) {
  return result.ok() ? CommandOutcome::success(std::move(value)) : CommandOutcome::failure(result.error());
}

}  // namespace

services::UpdaterConfig build_updater_config(const QString& web_origin, const QString& build_public_key) {
  return services::default_updater_config(web_origin, build_public_key.trimmed(), product_version);
}

std::vector<CommandSpec> host_commands(HostState& state) {
  const QString url = QStringLiteral("url");
  const QString file_name = QStringLiteral("fileName");
  return {
      {QStringLiteral("sync_tray_menu_state"),
       {{QStringLiteral("isAuthenticated"), ArgKind::Boolean}, {QStringLiteral("presencePreference"), ArgKind::String}},
       Runs::MainThread,
       [&state](const Arguments& args) {
         return sync_tray_menu_state(state.tray_menu_state, args.boolean(QStringLiteral("isAuthenticated")),
                                     args.string(QStringLiteral("presencePreference")));
       }},
      {QStringLiteral("check_for_app_update"),
       {},
       Runs::WorkerPool,
       [config = state.updater_config](const Arguments&) {
         if (!config) return CommandOutcome::failure(QStringLiteral("Updater yapılandırması okunamadı."));
         const auto result = services::check_for_app_update(config());
         if (!result.ok()) return CommandOutcome::failure(result.error());
         return CommandOutcome::success(result.value() ? QJsonValue(result.value()->toJson()) : QJsonValue::Null);
       }},
      {QStringLiteral("install_app_update"),
       {},
       Runs::WorkerPool,
       [config = state.updater_config, sink = state.emit_event](const Arguments&) {
         if (!config) return CommandOutcome::failure(QStringLiteral("Updater yapılandırması okunamadı."));
         const auto result =
             services::install_app_update(config(), [&sink](const services::AppUpdateProgressPayload& p) {
               if (sink) sink(QString::fromLatin1(services::kUpdaterProgressEvent), p.toJson());
             });
         return from_status(result);
       }},
      {QStringLiteral("upload_presigned_post"),
       {{url, ArgKind::String},
        {QStringLiteral("fields"), ArgKind::StringMap},
        {file_name, ArgKind::String},
        {QStringLiteral("fileBytes"), ArgKind::FileBytes}},
       Runs::WorkerPool,
       [url, file_name](const Arguments& args) {
         services::UploadRequest request;
         request.url = args.string(url);
         const QMap<QString, QString> fields = args.string_map(QStringLiteral("fields"));
         for (auto it = fields.begin(); it != fields.end(); ++it) request.fields.append({it.key(), it.value()});
         request.fileName = args.string(file_name);
         request.fileBytes = args.bytes(QStringLiteral("fileBytes"));
         return from_status(services::upload_presigned_post(request, services::default_transfer_options()));
       }},
      {QStringLiteral("download_attachment_to_path"),
       {{url, ArgKind::String}, {file_name, ArgKind::String}},
       Runs::WorkerPool,
       [url, file_name, choose = state.choose_save_path](const Arguments& args) {
         const auto result = services::download_attachment_to_path(
             args.string(url), args.string(file_name),
             choose ? choose
                    : services::SaveFileChooser([](const QString&) -> services::Result<std::optional<QString>> {
                        return services::Failure{QStringLiteral("Kaydetme penceresi açılamadı.")};
                      }),
             services::default_transfer_options());
         if (!result.ok()) return CommandOutcome::failure(result.error());
         return CommandOutcome::success(result.value() ? QJsonValue(*result.value()) : QJsonValue::Null);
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
  for (CommandSpec& spec : host_commands(state)) dispatcher.add(std::move(spec));
}

}  // namespace parlint
