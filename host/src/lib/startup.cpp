#include "startup.h"
#include <algorithm>

#include "bridge.h"
#include "build_config.h"
#include "commands.h"
#include "identity.h"
#include "logging.h"
#include "main_window.h"
#include "permissions.h"
#include "platform_services.h"
#include "resources.h"
#include "single_instance.h"
#include "tray.h"
#include "window_control.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QMutex>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QPointer>
#include <QProcessEnvironment>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QThread>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineUrlScheme>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <stdexcept>

namespace parlint {
namespace {

constexpr uint config_thread_stack = 8388608;
const QString window_icon_path = QStringLiteral(":/host/icons/32x32.png");

QString read_resource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("missing resource " + path.toStdString());
  return QString::fromUtf8(file.readAll());
}

QString startup_script_source(const QString& origin, const ServiceOrigins& service, bool updater_configured) {
  const QJsonObject page_config{{QStringLiteral("apiOrigin"), service.api},
                                {QStringLiteral("webOrigin"), service.web},
                                {QStringLiteral("updaterConfigured"), updater_configured}};
  const QByteArray args_json = QJsonDocument(QJsonArray{origin, page_config}).toJson(QJsonDocument::Compact);
  return read_resource(QStringLiteral(":/qtwebchannel/qwebchannel.js")) + u'\n' +
         read_resource(QStringLiteral(":/host/bridge.js")) + u'(' +
         QString::fromUtf8(args_json.mid(1, args_json.size() - 2)) + QStringLiteral(");\n");
}

QString origin_of(const QUrl& url) {
  return url.scheme() + QStringLiteral("://") + url.host() +
         (url.port() == -1 ? QString() : QStringLiteral(":%1").arg(url.port()));
}

void register_app_operations(PlatformOperations& operations, HostBridge& bridge) {
  auto value = [](QJsonValue v) { return [v](const QJsonObject&) { return CommandOutcome::success(v); }; };
  operations.add(QStringLiteral("app:name"), value(product_name));
  operations.add(QStringLiteral("app:version"), value(product_version));
  operations.add(QStringLiteral("app:identifier"), value(bundle_identifier));
  operations.add(QStringLiteral("app:shell_version"), value(QString::fromLatin1(qVersion())));
  auto emit_from_page = [&bridge](const QJsonObject& args) {
    const QJsonValue name = args.value(QStringLiteral("event"));
    if (!name.isString() || name.toString().isEmpty())
      return CommandOutcome::failure(QStringLiteral("invalid args `event` for event:emit: expected a string"));
    bridge.emit_event(name.toString(), args.value(QStringLiteral("payload")).isUndefined()
                                           ? QJsonValue(QJsonValue::Null)
                                           : args.value(QStringLiteral("payload")));
    return CommandOutcome::success();
  };
  operations.add(QStringLiteral("event:emit"), emit_from_page);
  // The only window is "main", so every target reaches the same listeners.
  operations.add(QStringLiteral("event:emit_to"), emit_from_page);
}

// Hands events from any thread to the bridge's thread until the bridge goes away.
class EventRelay {
 public:
  explicit EventRelay(HostBridge* bridge) : bridge_(bridge) {}

  void post(const QString& name, const QJsonValue& payload) {
    const QMutexLocker lock(&mutex_);
    if (!bridge_) return;
    // Posted events of a deleted receiver are dropped by Qt.
    HostBridge* bridge = bridge_;
    QMetaObject::invokeMethod(
        bridge, [bridge, name, payload] { bridge->emit_event(name, payload); }, Qt::QueuedConnection);
  }

  struct Detach {
    std::shared_ptr<EventRelay> relay;
    ~Detach() {
      const QMutexLocker lock(&relay->mutex_);
      relay->bridge_ = nullptr;
    }
  };

 private:
  QMutex mutex_;
  HostBridge* bridge_;
};

}  // namespace

ServiceOrigins service_origins_for_run(const ServiceOrigins& built, const QProcessEnvironment& environment) {
#if PARLINT_TEST_OVERRIDES
  // Test builds only: a test run points the host at its own service on a free port. Release
  // builds compile this out, so nothing in their environment can redirect the client.
  const QString api = environment.value(QStringLiteral("PARLINT_TEST_API_ORIGIN"));
  if (!api.isEmpty()) return {api, environment.value(QStringLiteral("PARLINT_TEST_WEB_ORIGIN"), api)};
#else
  Q_UNUSED(environment);
#endif
  return built;
}

QString updater_key_for_run(const QString& built, const QProcessEnvironment& environment) {
#if PARLINT_TEST_OVERRIDES
  // Test builds only: a test run verifies the releases it signs itself with its own key.
  const QString key = environment.value(QStringLiteral("PARLINT_TEST_UPDATER_PUBKEY")).trimmed();
  if (!key.isEmpty()) return key;
#else
  Q_UNUSED(environment);
#endif
  return built;
}

std::chrono::milliseconds updater_stall_limit_for_run(const QProcessEnvironment& environment) {
  const std::chrono::milliseconds product{60000};
#if PARLINT_TEST_OVERRIDES
  // Test builds only: a stalled download can be shown without waiting a minute.
  bool ok = false;
  const qint64 ms = environment.value(QStringLiteral("PARLINT_TEST_UPDATER_STALL_MS")).trimmed().toLongLong(&ok);
  if (ok && ms > 0) return std::chrono::milliseconds(ms);
#else
  Q_UNUSED(environment);
#endif
  return product;
}

AppConfig build_configuration(const QProcessEnvironment& environment) {
  AppConfig config;
  config.built_origins = {QStringLiteral(PARLINT_API_ORIGIN), QStringLiteral(PARLINT_WEB_ORIGIN)};
  config.origins = service_origins_for_run(config.built_origins, environment);
  config.development = PARLINT_DEV_BUILD;
  const auto policy_for = [&config](const ServiceOrigins& origins) {
    const QString media = QStringLiteral(PARLINT_LIVEKIT_URL);
    return config.development ? development_content_security_policy(origins, media)
                              : production_content_security_policy(origins, media);
  };
  config.built_content_security_policy = policy_for(config.built_origins);
  // Checks the origins too: an unusable one ends start-up with its message.
  config.content_security_policy = policy_for(config.origins);
  config.start_url = config.development ? QUrl(QStringLiteral(PARLINT_DEV_SERVER_URL))
                                        : QUrl(app_origin + QStringLiteral("/index.html"));
  if (!config.start_url.isValid()) throw std::invalid_argument("the development server address is not a URL");
  config.embedded_files = embedded_client_files();
  if (!config.development && !config.embedded_files.contains(QStringLiteral("/index.html")))
    throw std::runtime_error("the embedded client has no index.html");
  config.updater_endpoint = QUrl(config.origins.web + QStringLiteral("/downloads/desktop/latest.json"));
  config.updater_public_key = updater_key_for_run(QStringLiteral(PARLINT_UPDATER_PUBKEY), environment);
  config.updater_stall_limit = updater_stall_limit_for_run(environment);
  return config;
}

std::optional<AppConfig> build_configuration_on_thread(QString& error) {
  std::optional<AppConfig> config;
  bool ran = false;
  const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  std::unique_ptr<QThread> thread(QThread::create([&] {
    ran = true;
    try {
      config = build_configuration(environment);
    } catch (const std::exception& e) { error = QString::fromUtf8(e.what()); }
  }));
  thread->setObjectName(QStringLiteral("parlint-config"));
  thread->setStackSize(config_thread_stack);
  thread->start();
  thread->wait();
  if (!ran) error = QStringLiteral("could not start the configuration thread");
  return config;
}

QString merge_chromium_flags(const QString& existing, const QString& add) {
  QStringList flags = existing.split(u' ', Qt::SkipEmptyParts);
  for (const QString& flag : add.split(u' ', Qt::SkipEmptyParts)) {
    // Chromium reads only the last of a repeated switch, so feature lists are joined into the user's one.
    const QString list = flag.section(u'=', 0, 0) + u'=';
    const bool featureList = list == u"--disable-features=" || list == u"--enable-features=";
    const auto user = std::find_if(flags.begin(), flags.end(), [&](const QString& f) { return f.startsWith(list); });
    if (featureList && user != flags.end()) {
      QStringList features = user->mid(list.size()).split(u',', Qt::SkipEmptyParts);
      for (const QString& feature : flag.mid(list.size()).split(u',', Qt::SkipEmptyParts))
        if (!features.contains(feature)) features << feature;
      *user = list + features.join(u',');
    } else if (!flags.contains(flag)) {
      flags << flag;
    }
  }
  return flags.join(u' ');
}

bool is_software_renderer(const QByteArray& renderer) {
  const QByteArray name = renderer.toLower();
  for (const char* software : {"llvmpipe", "softpipe", "swiftshader", "software rasterizer", "swrast"})
    if (name.contains(software)) return true;
  return false;
}

bool has_gpu_device(const QString& device_root) {
  // A GPU driver shows itself as a DRM node, or as the proprietary driver's control device.
  const QDir dri(device_root + QStringLiteral("/dri"));
  if (!dri.entryList({QStringLiteral("card*"), QStringLiteral("renderD*")}, QDir::Files | QDir::System).isEmpty())
    return true;
  return QFileInfo::exists(device_root + QStringLiteral("/nvidiactl"));
}

bool opengl_is_software() {
  QOpenGLContext context;
  QOffscreenSurface surface;
  surface.create();
  // No OpenGL at all leaves the engine and the window on their own software paths already.
  if (!context.create() || !context.makeCurrent(&surface)) return false;
  const auto* renderer = reinterpret_cast<const char*>(context.functions()->glGetString(GL_RENDERER));
  const bool software = renderer != nullptr && is_software_renderer(QByteArray(renderer));
  context.doneCurrent();
  return software;
}

void use_software_rendering() {
  // The engine composites in software itself, which spares the rasteriser's buffers.
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", merge_chromium_flags(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"),
                                                             QStringLiteral("--disable-gpu --disable-gpu-compositing"))
                                            .toUtf8());
  // Putting each of the page's frames on screen through an emulated OpenGL took most of a core
  // while anything on it moved (the title bar's mark always does), and starved the rest of the
  // host; the software scene graph shows the same frames for about a quarter of that, and spares
  // the emulated OpenGL's memory (tens of MB).
  if (!qEnvironmentVariableIsSet("QT_QUICK_BACKEND")) QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
}

void prepare_process() {
  QCoreApplication::setApplicationName(bundle_identifier);
  QCoreApplication::setApplicationVersion(product_version);
  QGuiApplication::setApplicationDisplayName(product_name);
  QGuiApplication::setDesktopFileName(bundle_identifier);

  // A wasm out-of-bounds access must throw in the page, not kill its renderer.
  const QString flags = merge_chromium_flags(qEnvironmentVariable("QTWEBENGINE_CHROMIUM_FLAGS"),
                                             QStringLiteral("--disable-features=WebAssemblyTrapHandler"));
  qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.toUtf8());

  QWebEngineUrlScheme scheme(app_scheme);
  scheme.setSyntax(QWebEngineUrlScheme::Syntax::Host);
  // Secure: audio worklets and media need a secure context. Not local: fetches to the
  // service must carry a real Origin.
  scheme.setFlags(QWebEngineUrlScheme::SecureScheme | QWebEngineUrlScheme::CorsEnabled);
  QWebEngineUrlScheme::registerScheme(scheme);

  QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

int run_host(int argc, char** argv) {
  trace_startup("main");
  prepare_process();

  QString error;
  const std::optional<AppConfig> config = build_configuration_on_thread(error);
  if (!config) {
    std::fprintf(stderr, "parlint: configuration failed: %s\n", qPrintable(error));
    return 101;
  }

  trace_startup("configuration built");
  // With no GPU device any OpenGL is a software rasteriser: the host draws in software from the
  // start (use_software_rendering), so the OpenGL driver (with its compiler, tens of MB) is never
  // loaded. A user's own choice of integration stands.
  const bool gpu = has_gpu_device(QStringLiteral("/dev"));
  const bool without_opengl = !gpu && !qEnvironmentVariableIsSet("QT_XCB_GL_INTEGRATION");
  if (without_opengl) qputenv("QT_XCB_GL_INTEGRATION", "none");
  QApplication app(argc, argv);
  // Read once by the application; programs the host starts (a browser, an installer) choose their own.
  if (without_opengl) qunsetenv("QT_XCB_GL_INTEGRATION");
  app.setQuitOnLastWindowClosed(false);
  trace_startup("application created");
  // The engine reads its flags when the first profile is made, and the scene graph its backend
  // with the first window, both below.
  if (!gpu || opengl_is_software()) use_software_rendering();
  trace_startup("rendering probed");
  const QStringList arguments = app.arguments();

  SingleInstance instance(SingleInstance::default_name());
  if (instance.forward(arguments)) return 0;
  if (!instance.listen()) qCWarning(parlint_host_log) << "later launches cannot reach this instance";

  const QIcon window_icon(window_icon_path);
  app.setWindowIcon(window_icon);

  // Platform services, in this order: deep links, desktop notifications, global
  // shortcuts (none registered), start at login (`--hidden`).
  const std::unique_ptr<PlatformServices> platform = PlatformServices::create(arguments);
  register_url_scheme_in_background();

  HostState state;
  CommandDispatcher dispatcher;
  PlatformOperations operations;
  HostBridge bridge(dispatcher, operations);
  // Events may come from workers: queue them to the bridge's thread, where they keep their order.
  // Workers can outlive the bridge at exit, so they reach it only through the relay.
  const auto relay = std::make_shared<EventRelay>(&bridge);
  const EventRelay::Detach detach_relay{relay};
  const EventSink emit_event = [relay](const QString& name, const QJsonValue& payload) { relay->post(name, payload); };
  const auto main_window = std::make_shared<QPointer<QWidget>>();
  state.updater_config = [web = config->origins.web, key = config->updater_public_key,
                          stall = config->updater_stall_limit] {
    services::UpdaterConfig updater = build_updater_config(web, key);
    updater.stallTimeout = stall;
    return updater;
  };
  state.emit_event = emit_event;
  // Read on the GUI thread only.
  state.choose_save_path = services::system_save_dialog([main_window]() -> QWidget* { return main_window->data(); });
  state.open_browser = default_browser_launcher();
  // Files for upload reach the host over loopback rather than the bridge; the page's policy names
  // the relay's port, so it is bound before the page is served.
  services::UploadRelay upload_relay(origin_of(config->start_url));
  QString served_policy = config->content_security_policy;
  if (upload_relay.listen()) {
    state.upload_relay = &upload_relay;
    served_policy = with_local_connect_origin(served_policy, upload_relay.origin());
  } else {
    qCWarning(parlint_host_log) << "the upload relay cannot listen; uploads will fail";
  }
  install_commands(dispatcher, state);
  register_app_operations(operations, bridge);
  register_platform_operations(operations, *platform, emit_event);
  trace_startup("platform services and commands ready");

  // A named profile keeps local storage between runs. Nothing of ours uses cookies, and a cookie
  // store on disk made the page's first cookie read wait for its database during start-up.
  QWebEngineProfile profile(QStringLiteral("parlint"));
  profile.setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
  ClientFileHandler files(client_resource_root, served_policy.toUtf8());
  // The page carries the built policy; the relay's port and a test run's origins are added as it
  // is served.
  if (served_policy != config->built_content_security_policy)
    files.replace_page_policy(csp_meta_tag(config->built_content_security_policy).toUtf8(),
                              csp_meta_tag(served_policy).toUtf8());
  profile.installUrlSchemeHandler(app_scheme, &files);
  trace_startup("profile created");
  {
    QWebEngineScript script;
    script.setName(QStringLiteral("parlint-host"));
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setWorldId(QWebEngineScript::MainWorld);
    script.setRunsOnSubFrames(false);
    try {
      script.setSourceCode(startup_script_source(origin_of(config->start_url), config->origins,
                                                 !config->updater_public_key.trimmed().isEmpty()));
    } catch (const std::exception& e) {
      std::fprintf(stderr, "parlint: %s\n", e.what());
      return 1;
    }
    profile.scripts()->insert(script);
  }
  QWebEngineSettings* settings = profile.settings();
  settings->setAttribute(QWebEngineSettings::JavascriptEnabled, true);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
  // Copy buttons write to the clipboard; the profile only ever shows the app's own origin.
  settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, true);
  settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, true);
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);

  const TrayAvailability tray_available = system_tray_availability();
  auto* page = new AppPage(&profile, config->start_url);
  trace_startup("page created");
  MainWindow window(page, tray_available, config->development);
  *main_window = &window;
  window.setWindowIcon(window_icon);
  window.set_event_sink(
      [&bridge](const QString& name, const QJsonValue& payload) { bridge.emit_event(name, payload); });
  window.register_operations(operations);

  QWebChannel channel;
  channel.registerObject(QStringLiteral("parlint"), &bridge);
  page->setWebChannel(&channel);
  bridge.set_origin_check([page] { return page->on_app_origin(); });

  window.show();
  trace_startup("window shown");
  QObject::connect(page, &QWebEnginePage::loadFinished, page, [] { trace_startup("page load finished"); });
  page->load(config->start_url);
  trace_startup("page load started");

  // Setup step: the tray, then the hidden start.
  if (window_icon.isNull()) {
    std::fprintf(stderr, "parlint: the tray cannot be built: the window icon is missing\n");
    return 1;
  }
  Tray tray(
      &window, [&bridge](const QString& name, const QJsonValue& payload) { bridge.emit_event(name, payload); },
      window_icon);
  state.tray_menu_state = tray.state();
  if (wants_hidden_start(arguments)) send_window_away(&window, tray_available());

  QObject::connect(&instance, &SingleInstance::launched, &window, [&window, &platform](const QStringList& later) {
    // A launch at login while we already run changes nothing on screen.
    if (!wants_hidden_start(later)) show_main_window(&window);
    platform->deep_links->handle_arguments(later);
  });

  trace_startup("event loop");
  const int status = app.exec();
  // Transfers have no time limit, so one stuck on a silent server must not keep Quit from
  // ending the process: give running commands a moment, then leave without waiting for them.
  if (!dispatcher.worker_pool().waitForDone(3000)) {
    std::fflush(nullptr);
    std::_Exit(status);
  }
  return status;
}

}  // namespace parlint
