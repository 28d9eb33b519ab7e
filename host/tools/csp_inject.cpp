// Build tool: writes the content security policy into the client's index.html.
// usage: parlint-csp-inject IN OUT API_ORIGIN WEB_ORIGIN production|development [MEDIA_SERVER]
#include "csp.h"

#include <QFile>
#include <QSaveFile>
#include <cstdio>
#include <exception>

int main(int argc, char** argv) {
  // argc counts the program name, so 6 means the five required arguments and 7 adds the media
  // server.
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: %s IN OUT API_ORIGIN WEB_ORIGIN production|development [MEDIA_SERVER]\n", argv[0]);
    // Status 2 marks a wrong command line; status 1 marks work that was tried and failed.
    return 2;
  }
  const QString kind = QString::fromUtf8(argv[5]);
  if (kind != QStringLiteral("production") && kind != QStringLiteral("development")) {
    std::fprintf(stderr, "parlint-csp-inject: unknown policy kind %s\n", argv[5]);
    return 2;
  }
  QFile in(QString::fromLocal8Bit(argv[1]));
  if (!in.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "parlint-csp-inject: cannot read %s\n", argv[1]);
    return 1;
  }
  const parlint::ServiceOrigins origins{QString::fromUtf8(argv[3]), QString::fromUtf8(argv[4])};
  // With no sixth argument media stays a null string, and it goes to either policy builder in the
  // same way.
  const QString media = argc == 7 ? QString::fromUtf8(argv[6]) : QString();
  QString policy;
  try {
    policy = kind == QStringLiteral("production") ? parlint::production_content_security_policy(origins, media)
                                                  : parlint::development_content_security_policy(origins, media);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "parlint-csp-inject: %s\n", e.what());
    return 1;
  }
  // The policy is complete by now, so an exception from its builder has already ended the run with
  // OUT untouched.
  const auto page = parlint::insert_csp_meta(QString::fromUtf8(in.readAll()), policy);
  if (!page) {
    std::fprintf(stderr, "parlint-csp-inject: %s has no %s placeholder\n", argv[1], parlint::csp_placeholder);
    return 1;
  }
  // QSaveFile writes to a temporary file and puts it in place of OUT only in commit(), so a failed
  // write leaves an earlier OUT as it was.
  QSaveFile out(QString::fromLocal8Bit(argv[2]));
  if (!out.open(QIODevice::WriteOnly) || out.write(page->toUtf8()) < 0 || !out.commit()) {
    std::fprintf(stderr, "parlint-csp-inject: cannot write %s\n", argv[2]);
    return 1;
  }
  return 0;
}
