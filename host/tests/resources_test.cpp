/*
 * Checks how a request path is turned into the path of a client file and how that file gets its
 * content type. The resolver asks a caller-supplied predicate whether a path exists, so a fixed
 * set of names stands in for real files.
 */
#include "resources.h"

#include <gtest/gtest.h>
#include <QSet>

using namespace parlint;

TEST(ClientFiles, RequestPathsResolveInOrderAndFallBackToThePage) {
  // "/both" exists as itself, with ".html" and as a directory index, so its case proves that the
  // exact path is tried first. "/docs" and "/guide" each have one of the other forms.
  const QSet<QString> files = {"/index.html", "/assets/index-abc.js", "/rnnoise-worklet.js",
                               "/docs.html",  "/guide/index.html",    "/both",
                               "/both.html",  "/both/index.html"};
  const auto is_file = [&](const QString& p) { return files.contains(p); };
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/index.html", "/index.html"},
      {"/assets/index-abc.js", "/assets/index-abc.js"},
      {"/rnnoise-worklet.js", "/rnnoise-worklet.js"},
      {"/docs", "/docs.html"},
      {"/guide", "/guide/index.html"},
      {"/guide/", "/guide/index.html"},
      {"/both", "/both"},                    // the path itself wins
      {"/channels/123/456", "/index.html"},  // a client route
      {"/assets/missing.js", "/index.html"},
      {"/../../etc/passwd", "/index.html"},
      {"/assets/../index.html", "/index.html"},
      {"/a\\..\\b", "/index.html"},
  };
  for (const auto& [request, expected] : cases) {
    const auto got = resolve_client_path(QString::fromLatin1(request), is_file);
    ASSERT_TRUE(got.has_value()) << request;
    EXPECT_EQ(got->toStdString(), expected) << request;
  }
  // The page is itself looked up through the predicate, so when nothing exists the result is empty
  // instead of a path that cannot be served.
  EXPECT_FALSE(resolve_client_path(QStringLiteral("/x"), [](const QString&) { return false; }).has_value());
}

TEST(ClientFiles, MimeTypesFollowTheExtension) {
  // The extension is compared without regard to case, as "/x.WOFF2" shows. A name with no dot, or
  // with only a leading one, has no known type and gets the generic binary type.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"/index.html", "text/html"},
      {"/assets/index-B9.js", "text/javascript"},
      {"/assets/index-B7.css", "text/css"},
      {"/assets/128x128-D.png", "image/png"},
      {"/favicon.svg", "image/svg+xml"},
      {"/x.wasm", "application/wasm"},
      {"/x.WOFF2", "font/woff2"},
      {"/LICENSE", "application/octet-stream"},
      {"/.hidden", "application/octet-stream"},
  };
  for (const auto& [path, mime] : cases)
    EXPECT_EQ(mime_type_for(QString::fromLatin1(path)).toStdString(), mime) << path;
}
