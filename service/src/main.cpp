/*
 * Starts the service from its command-line settings and runs the event loop until a signal ends
 * it. Bad settings exit with 2, a failed start with 1. A signal travels through a socket pair to a
 * notifier, which shuts the service down and then quits the loop.
 */
#include <QCoreApplication>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>

#include <sys/socket.h>
#include <unistd.h>
#include <csignal>

#include "core/app.h"
#include "core/event_dispatcher.h"

namespace {

int g_signalFd[2] = {-1, -1};

// Only write is called, because little else is allowed inside a signal handler.
void on_signal(int) {
  const char c = 1;
  [[maybe_unused]] const auto n = ::write(g_signalFd[0], &c, 1);
}

}  // namespace

int main(int argc, char** argv) {
  install_event_dispatcher();
  QCoreApplication app(argc, argv);
  QCoreApplication::setApplicationName("parlint-service");
  QTextStream out(stdout);
  QTextStream err(stderr);

  Settings settings;
  bool wantHelp = false;
  if (auto error = parse_settings(QCoreApplication::arguments(), settings, wantHelp)) {
    err << "parlint-service: " << *error << "\n\n" << settings_usage();
    return 2;
  }
  if (wantHelp) {
    out << settings_usage();
    return 0;
  }

  // SIGTERM/SIGINT reach the event loop through a socket pair so shutdown runs outside the handler.
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalFd) != 0) {
    err << "parlint-service: cannot set up signal handling\n";
    return 1;
  }
  std::signal(SIGTERM, on_signal);
  std::signal(SIGINT, on_signal);
  // Writing to a connection the peer has closed then returns an error instead of ending the
  // process.
  std::signal(SIGPIPE, SIG_IGN);

  Service service(settings);
  QString error;
  if (!service.start(&error)) {
    err << "parlint-service: " << error << "\n";
    return 1;
  }

  QSocketNotifier notifier(g_signalFd[1], QSocketNotifier::Read);
  QObject::connect(&notifier, &QSocketNotifier::activated, &app, [&] {
    char c;
    [[maybe_unused]] const auto n = ::read(g_signalFd[1], &c, 1);
    // Further signals no longer start a second shutdown.
    notifier.setEnabled(false);
    service.shutdown();
    // Give the close frames a moment to leave before the process ends.
    QTimer::singleShot(200, &app, &QCoreApplication::quit);
  });

  for (const auto& cred : service.seededCredentials())
    out << "demo account: " << cred.first << " " << cred.second << "\n";
  out << "listening on http://127.0.0.1:" << service.port() << "\n";
  // exec blocks from here on, so buffered lines would otherwise stay unseen.
  out.flush();
  return app.exec();
}
